// SPDX-License-Identifier: MIT
// The decoder that expands a built-in picture (formats/crunched_screen.h) straight into the
// console's cells, and draw_screen, which draws a picture by name.
#pragma once

#include <cstdint>

#include "formats/crunched_screen.h"

// Expands `length` bytes of crunched code into the cells from cell number `first_cell` (0 is row 1,
// column 1). Touches neither text_attr nor the cursor; cells past the screen are discarded.
void uncrunch(const std::uint8_t* data, std::uint16_t length, int first_cell);

// MainScreen clears the screen in text_attr first (cursor to 1, 1); the other three draw over it.
void draw_screen(const CrunchedScreen& picture);
