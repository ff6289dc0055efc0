// SPDX-License-Identifier: MIT
// web_icon: the browser edition's icon, drawn by the rasterizer at build time: a square of 16x9
// cells (144x144 pixels) in the magazine's blue with a Q of half-block glyphs, written as PNGs of
// 144 and 576 pixels (each pixel a square of 1 and of 4) for the page's favicon and its manifest.
//   web_icon DIR    writes DIR/icon-144.png and DIR/icon-576.png
#include <png.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "raster/raster.h"

namespace {

constexpr int columns = 16, rows = 9;  // 144x144 pixels
constexpr int side = columns * raster_cell_width;
constexpr std::uint8_t background = 0x1E;  // yellow on blue

// The Q, two pixel rows a cell row: '#' the foreground. 10 wide, 14 high, from cell (4, 2).
constexpr std::array<const char*, 14> letter = {
    "..######..", ".########.", "###....###", "##......##", "##......##", "##......##", "##......##",
    "##......##", "##..##..##", "##...####.", "###...###.", ".#########", "..#####.##", "........##",
};

bool write_png(const std::string& path, const std::vector<std::uint8_t>& square, int scale) {
    const int size = side * scale;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(size) * size * 3);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            for (int c = 0; c < 3; ++c)
                pixels[(static_cast<std::size_t>(y) * size + x) * 3 + c] =
                    square[(static_cast<std::size_t>(y / scale) * side + x / scale) * 3 + c];
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(size);
    png.height = static_cast<png_uint_32>(size);
    png.format = PNG_FORMAT_RGB;
    const bool written = png_image_write_to_file(&png, path.c_str(), 0, pixels.data(), size * 3, nullptr) != 0;
    if (!written) std::fprintf(stderr, "web_icon: %s: %s\n", path.c_str(), png.message);
    png_image_free(&png);
    return written;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: web_icon DIR\n");
        return 2;
    }
    CellScreen cells{};
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column)
            cells[static_cast<std::size_t>(row * screen_columns + column)] = Cell{' ', background};
    for (int y = 0; y < static_cast<int>(letter.size()); y += 2)
        for (int x = 0; letter[static_cast<std::size_t>(y)][x] != '\0'; ++x) {
            const bool top = letter[static_cast<std::size_t>(y)][x] == '#';
            const bool bottom = letter[static_cast<std::size_t>(y) + 1][x] == '#';
            const std::uint8_t glyph = top && bottom ? 0xDB : top ? 0xDF : bottom ? 0xDC : ' ';
            cells[static_cast<std::size_t>((1 + y / 2) * screen_columns + 3 + x)] = Cell{glyph, background};
        }
    static RasterImage image;
    raster_draw(cells, true, 1, 1, false, image);
    std::vector<std::uint8_t> square(static_cast<std::size_t>(side) * side * 3);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side * 3; ++x)
            square[static_cast<std::size_t>(y) * side * 3 + x] = image[static_cast<std::size_t>(y) * raster_width * 3 + x];
    const std::string dir = argv[1];
    return write_png(dir + "/icon-144.png", square, 1) && write_png(dir + "/icon-576.png", square, 4) ? 0 : 1;
}
