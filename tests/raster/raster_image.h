// SPDX-License-Identifier: MIT
// Reading a rasterized screen back in the tests: a pixel's colour, and a cell's 9x16 pixels as text
// ('#' for the given colour, '.' for anything else) so that a failure shows the glyph.
#pragma once

#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "base/vga_palette.h"
#include "raster/raster.h"

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(Rgb a, Rgb b) { return a.r == b.r && a.g == b.g && a.b == b.b; }
    friend std::ostream& operator<<(std::ostream& out, Rgb c) {
        const char* digits = "0123456789ABCDEF";
        return out << '#' << digits[c.r >> 4] << digits[c.r & 15] << digits[c.g >> 4] << digits[c.g & 15]
                   << digits[c.b >> 4] << digits[c.b & 15];
    }
};

// The VGA palette's colours as pixels (its values are the base tests' to check).
inline const std::array<Rgb, 16> vga_colours = [] {
    std::array<Rgb, 16> rgb{};
    for (int c = 0; c < 16; ++c) {
        const std::uint32_t v = vga_rgb(c);
        rgb[static_cast<std::size_t>(c)] = {static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
                                            static_cast<std::uint8_t>(v)};
    }
    return rgb;
}();

// Pixel (x, y), 0-based, of an RGB image `width` pixels wide.
inline Rgb rgb_pixel(const std::uint8_t* image, int width, int x, int y) {
    const std::uint8_t* p = image + (static_cast<std::size_t>(y) * width + x) * 3;
    return {p[0], p[1], p[2]};
}

// The 16 pixel rows of cell (column, row), 1-based, with `lit` as '#'.
inline std::vector<std::string> cell_pixels(const RasterImage& image, int column, int row, Rgb lit) {
    std::vector<std::string> lines;
    for (int y = 0; y < raster_cell_height; ++y) {
        std::string line;
        for (int x = 0; x < raster_cell_width; ++x) {
            const Rgb c = rgb_pixel(image.data(), raster_width, (column - 1) * raster_cell_width + x,
                                    (row - 1) * raster_cell_height + y);
            line += c == lit ? '#' : '.';
        }
        lines.push_back(line);
    }
    return lines;
}
