// SPDX-License-Identifier: MIT
// The floor of a step: the fewest bytes that could take the terminal from one screen to the next
// by writing only the cells that changed (one cursor move for each run of changed cells in a row,
// the glyphs in UTF-8, and an SGR sequence wherever the colours differ from the last cell written),
// or by first moving one block of rows (a scroll region set, the rows scrolled, the region reset;
// or a line delete or insert where the block reaches the bottom) with the new rows blank in the
// terminal's own colours, and then writing the cells that still differ. The cheaper of the two.
#pragma once

#include <cstddef>

#include "pty_harness.h"

// The colours the terminal is left in by the last cell the floor wrote; the floor of the next
// step starts from them.
struct FloorPen {
    PtyCell pen;  // only the colour fields count
};

// Both screens are of the same size. `back_color_erase`: the terminal fills new rows in the pen's
// background (else in its own colours).
std::size_t floor_bytes(const PtyScreen& before, const PtyScreen& after, FloorPen& pen, bool back_color_erase);

// Bytes of the shortest SGR sequence that changes the terminal's colours from `from` to `to`.
std::size_t sgr_bytes(const PtyCell& from, const PtyCell& to);
