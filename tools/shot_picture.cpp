// Enlarging the rasterized screen and writing it through libpng's simplified interface.
#include "shot_picture.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include <unistd.h>

// Enlarges the image in memory by repeating pixels, encodes it into a temporary file and renames
// that onto the path. The whole enlarged picture is held at once, three bytes a pixel. A failure
// to open, write or rename comes back as text, and once the temporary file is open such a failure
// also removes it.
std::string shot_write_png(const std::string& path, const RasterImage& image, int scale) {
    if (scale < 1 || scale > shot_max_scale) return "the scale must be 1 to " + std::to_string(shot_max_scale);
    const int width = raster_width * scale;
    const int height = raster_height * scale;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        // Integer division repeats the source rows, and below the columns: at scale 3, output rows
        // 0 to 2 read row 0 and row 3 reads row 1.
        const std::uint8_t* from = image.data() + static_cast<std::size_t>(y / scale) * raster_width * 3;
        std::uint8_t* to = pixels.data() + static_cast<std::size_t>(y) * width * 3;
        for (int x = 0; x < width; ++x) std::memcpy(to + x * 3, from + (x / scale) * 3, 3);
    }

    const std::string temporary = path + ".part-" + std::to_string(::getpid());
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file) return path + ": " + std::strerror(errno);
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(width);
    png.height = static_cast<png_uint_32>(height);
    png.format = PNG_FORMAT_RGB;
    const bool written = png_image_write_to_stdio(&png, file, 0, pixels.data(), width * 3, nullptr) != 0;
    const std::string png_message = png.message;
    png_image_free(&png);
    // Flushing before the close shows a late write error, and its errno is saved because fclose
    // may overwrite it.
    const bool flushed = std::fflush(file) == 0;
    const int flush_error = errno;
    const bool closed = std::fclose(file) == 0;
    std::string error;
    if (!written)
        error = path + ": " + png_message;
    else if (!flushed || !closed)
        error = path + ": " + std::strerror(flushed ? errno : flush_error);
    else if (std::rename(temporary.c_str(), path.c_str()) != 0)
        error = path + ": " + std::strerror(errno);
    if (!error.empty()) std::remove(temporary.c_str());
    return error;
}
