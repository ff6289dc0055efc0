// SPDX-License-Identifier: MIT
// The console as pixels: the 80x25 cells drawn into a 720x400 image as a VGA shows them. Pure: it
// reads the cells and writes the caller's image, and touches no file, device or library.
#pragma once

#include <array>
#include <cstdint>

#include "base/cell.h"

constexpr int raster_cell_width = 9, raster_cell_height = 16;
constexpr int raster_width = 720, raster_height = 400;  // 80x25 cells

// 720x400 pixels, row by row, 3 bytes (R, G, B) a pixel.
using RasterImage = std::array<std::uint8_t, raster_width * raster_height * 3>;

// Draws the cells as a VGA shows them: the 9x16 font, the ninth column repeating the eighth for
// 0xC0-0xDF and blank otherwise, the VGA palette; blinking cells (attribute bit 7) show their glyph
// when blink_shown and only their background otherwise; a visible cursor is the VGA underline on the
// two pixel rows under the glyph (rows 14 and 15 of its cell) in the cell's foreground colour.
void raster_draw(const CellScreen& cells, bool blink_shown, int cursor_column, int cursor_row,
                 bool cursor_visible, RasterImage& image);

// 720x400 pixels, row by row, 4 bytes (R, G, B, 255) a pixel, as a canvas takes them.
using RasterCanvasImage = std::array<std::uint8_t, raster_width * raster_height * 4>;

// Draws as raster_draw does, each pixel followed by an opaque alpha byte.
void raster_draw_rgba(const CellScreen& cells, bool blink_shown, int cursor_column, int cursor_row,
                      bool cursor_visible, RasterCanvasImage& image);
