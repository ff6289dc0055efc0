// SPDX-License-Identifier: MIT
// Enlarging the rasterized screen, made a PNG in memory through libpng's simplified interface and
// written whole.
#include "shot_picture.h"

#include "tool_output.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>


std::string shot_write_png(const std::string& path, const RasterImage& image, int scale) {
    if (scale < 1 || scale > shot_max_scale) return "the scale must be 1 to " + std::to_string(shot_max_scale);
    const int width = raster_width * scale;
    const int height = raster_height * scale;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* from = image.data() + static_cast<std::size_t>(y / scale) * raster_width * 3;
        std::uint8_t* to = pixels.data() + static_cast<std::size_t>(y) * width * 3;
        for (int x = 0; x < width; ++x) std::memcpy(to + x * 3, from + (x / scale) * 3, 3);
    }

    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(width);
    png.height = static_cast<png_uint_32>(height);
    png.format = PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    std::vector<char> bytes;
    bool made = png_image_write_to_memory(&png, nullptr, &size, 0, pixels.data(), width * 3, nullptr) != 0;
    if (made) {
        bytes.resize(size);
        made = png_image_write_to_memory(&png, bytes.data(), &size, 0, pixels.data(), width * 3, nullptr) != 0;
    }
    const std::string png_message = png.message;
    png_image_free(&png);
    if (!made) return path + ": " + png_message;
    // Written as the vote file is: beside its place, never through a planted link, then renamed.
    const std::string error = tool_write_file(path, std::string_view(bytes.data(), size));
    return error.empty() ? error : path + ": " + error;
}
