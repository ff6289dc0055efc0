// SPDX-License-Identifier: MIT
// The 9x16 VGA font as a glyph table: for each code-page-437 byte, 16 rows of the glyph's first
// eight columns, bit 7 the leftmost. The table is generated at build time from the font file; the
// ninth column is the rasterizer's to derive.
#pragma once

#include <array>
#include <cstdint>

using RasterGlyph = std::array<std::uint8_t, 16>;
using RasterFont = std::array<RasterGlyph, 256>;

extern const RasterFont raster_font;
