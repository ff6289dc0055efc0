// SPDX-License-Identifier: MIT
// The console: the program-wide record of the 80x25 text screen, its cursor, the cursor shape and
// text_attr, with the operations every part draws and reads keys through. The device is told to
// show the cells only when the program waits for a key, at wait_retrace, at the bell and at the end.
#pragma once

#include <cstdint>
#include <string_view>

#include "terminal/terminal.h"

constexpr std::uint16_t cursor_shape_hidden = 0x2000;
constexpr std::uint16_t cursor_shape_underline = 0x0607;

struct Console {
    CellScreen cells;               // the screen, row by row
    std::uint8_t cursor_x = 1;      // column of the cursor, 1 to 80
    std::uint8_t cursor_y = 1;      // row of the cursor, 1 to 25
    std::uint8_t text_attr = 7;     // attribute of every character written and every cell blanked
    std::uint16_t cursor_shape = cursor_shape_underline;
    int pending_scan_code = -1;     // second code of an extended key, given at the next read_key
};

extern Console console;

// Puts the console in its start state: blank cells in light grey, cursor at (1, 1), underline
// cursor, text_attr the attribute under the cursor with the blink bit cleared.
void console_start();

// The cell at (column, row), 1-based; the caller keeps both on the screen.
Cell& console_cell(int column, int row);

// Hands the current cells and cursor to the device.
void console_show();

void clear_screen();
// Outside the screen, nothing.
void goto_xy(int x, int y);
// Each byte at the cursor in text_attr: 7 bell, 8 back (not past column 1), 13 column 1, 10 down;
// every other byte is a glyph. Wraps after column 80 at once and scrolls from row 25.
void write_text(std::string_view text);
void write_text(char c);
void write_newline();
void delete_line();
void insert_line();
void set_text_color(std::uint8_t color);
// A character key gives its code; an extended key gives 0, then its scan code at the next call.
std::uint8_t read_key();
void hide_cursor();
void show_cursor();
// A frame boundary: the device shows the cells.
void wait_retrace();

// Writes `text` at the cursor as the runtime's own output does: cursor rules as write_text, but the
// cells keep their attributes and no break is checked. Used only by the ends of the program.
void console_write_plain(std::string_view text);
