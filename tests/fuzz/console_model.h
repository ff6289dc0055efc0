// SPDX-License-Identifier: MIT
// A plain model of the console's writing rules, against which the fuzz targets compare the real
// console: a glyph in the attribute at the cursor, wrap after column 80, scroll from row 25, and
// 7 (bell), 8 (back, not past column 1), 10 (down) and 13 (column 1) as controls.
#pragma once

#include <cstdint>
#include <string_view>

#include "terminal/terminal.h"

struct ModelConsole {
    static constexpr int cells = screen_columns * screen_rows;

    CellScreen screen;
    int x = 1;
    int y = 1;
    std::uint8_t attr = 7;
    int bells = 0;

    void down() {
        if (y < screen_rows) {
            ++y;
            return;
        }
        for (int i = 0; i < cells - screen_columns; ++i) screen[i] = screen[i + screen_columns];
        for (int i = cells - screen_columns; i < cells; ++i) screen[i] = Cell{' ', attr};
    }
    void write(std::uint8_t c) {
        if (c == 7) {
            ++bells;
        } else if (c == 8) {
            if (x > 1) --x;
        } else if (c == 10) {
            down();
        } else if (c == 13) {
            x = 1;
        } else {
            screen[(y - 1) * screen_columns + (x - 1)] = Cell{c, attr};
            if (++x > screen_columns) {
                x = 1;
                down();
            }
        }
    }
    void write(std::string_view s) {
        for (char c : s) write(static_cast<std::uint8_t>(c));
    }
};

// Fills the screen so that every cell differs from its neighbours and a misplaced write shows.
inline void fill_with_pattern(CellScreen& screen, unsigned seed) {
    for (int i = 0; i < ModelConsole::cells; ++i)
        screen[i] = Cell{static_cast<std::uint8_t>(i * 11 + seed), static_cast<std::uint8_t>(i / 3 + seed)};
}
