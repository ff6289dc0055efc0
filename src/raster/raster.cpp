// SPDX-License-Identifier: MIT
// The rasterizer: each cell's glyph row widened to the nine columns a VGA shows, then painted in the
// cell's two palette colours.
#include "raster/raster.h"

#include "base/vga_palette.h"
#include "raster/raster_font.h"

namespace {

struct Rgb {
    std::uint8_t r, g, b;
};

// The VGA palette as the bytes the image takes.
constexpr std::array<Rgb, 16> palette = [] {
    std::array<Rgb, 16> rgb{};
    for (int c = 0; c < 16; ++c) {
        const std::uint32_t v = vga_rgb(c);
        rgb[static_cast<std::size_t>(c)] = {static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
                                            static_cast<std::uint8_t>(v)};
    }
    return rgb;
}();

constexpr int cursor_first_row = 14;  // the underline: the cell's last two pixel rows

// A glyph row as nine columns, bit 8 the leftmost: the line-drawing characters 0xC0-0xDF carry their
// eighth column into the ninth so that their lines join; every other glyph is followed by a blank.
constexpr unsigned nine_columns(std::uint8_t ch, std::uint8_t row_bits) {
    const unsigned ninth = (ch >= 0xC0 && ch <= 0xDF) ? (row_bits & 1u) : 0u;
    return (static_cast<unsigned>(row_bits) << 1) | ninth;
}

// Pixels of `bytes` bytes: R, G, B, and for 4 an opaque alpha.
template <int bytes>
void paint_row(std::uint8_t* pixel, unsigned bits, Rgb foreground, Rgb background) {
    for (int column = 0; column < raster_cell_width; ++column, pixel += bytes) {
        const Rgb colour = (bits >> (raster_cell_width - 1 - column)) & 1u ? foreground : background;
        pixel[0] = colour.r;
        pixel[1] = colour.g;
        pixel[2] = colour.b;
        if constexpr (bytes == 4) pixel[3] = 0xFF;
    }
}

template <int bytes, std::size_t size>
void draw(const CellScreen& cells, bool blink_shown, int cursor_column, int cursor_row, bool cursor_visible,
          std::array<std::uint8_t, size>& image) {
    static_assert(size == static_cast<std::size_t>(raster_width) * raster_height * bytes);
    constexpr int row_stride = raster_width * bytes;
    const bool cursor_on_screen = cursor_visible && cursor_column >= 1 && cursor_column <= screen_columns &&
                                  cursor_row >= 1 && cursor_row <= screen_rows;
    for (int row = 0; row < screen_rows; ++row) {
        for (int column = 0; column < screen_columns; ++column) {
            const Cell cell = cells[row * screen_columns + column];
            const Rgb foreground = palette[cell.attr & 0x0F];
            const Rgb background = palette[(cell.attr >> 4) & 0x07];
            const bool glyph_hidden = (cell.attr & 0x80) != 0 && !blink_shown;
            const bool has_cursor = cursor_on_screen && column == cursor_column - 1 && row == cursor_row - 1;
            const RasterGlyph& glyph = raster_font[cell.ch];
            std::uint8_t* pixel = image.data() + row * raster_cell_height * row_stride + column * raster_cell_width * bytes;
            for (int line = 0; line < raster_cell_height; ++line, pixel += row_stride) {
                unsigned bits = glyph_hidden ? 0u : nine_columns(cell.ch, glyph[line]);
                if (has_cursor && line >= cursor_first_row) bits = 0x1FF;
                paint_row<bytes>(pixel, bits, foreground, background);
            }
        }
    }
}

}  // namespace

void raster_draw(const CellScreen& cells, bool blink_shown, int cursor_column, int cursor_row,
                 bool cursor_visible, RasterImage& image) {
    draw<3>(cells, blink_shown, cursor_column, cursor_row, cursor_visible, image);
}

void raster_draw_rgba(const CellScreen& cells, bool blink_shown, int cursor_column, int cursor_row,
                      bool cursor_visible, RasterCanvasImage& image) {
    draw<4>(cells, blink_shown, cursor_column, cursor_row, cursor_visible, image);
}
