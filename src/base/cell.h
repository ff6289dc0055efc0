// SPDX-License-Identifier: MIT
// The console's cells: one code-page-437 byte and one VGA attribute each, 80x25 of them. Every layer
// that holds or shows a screen (the console, the devices, the frame writer, the rasterizer) speaks
// of it in these types.
#pragma once

#include <array>
#include <cstdint>

constexpr int screen_columns = 80;
constexpr int screen_rows = 25;

// One character cell: a code-page-437 byte and a VGA attribute (bits 0-3 foreground, 4-6
// background, 7 blink).
struct Cell {
    std::uint8_t ch = 32;
    std::uint8_t attr = 7;
    friend constexpr bool operator==(Cell a, Cell b) { return a.ch == b.ch && a.attr == b.attr; }
};

// Row by row, 80 cells a row; cell (column c, row r), 1-based, is at (r - 1) * 80 + (c - 1).
using CellScreen = std::array<Cell, screen_columns * screen_rows>;
