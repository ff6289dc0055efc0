// SPDX-License-Identifier: MIT
// The console record and its operations. Only this file moves the cursor and scrolls; pictures
// write cells directly through console_cell. Nothing here touches the terminal but through the seam.
#include "screen/console.h"

#include <algorithm>
#include <cassert>

#include "screen/program_end.h"

// Keeps the text screen in one global record and does its output in memory: cells, cursor and
// text_attr change here, and the terminal sees them when console_show hands them over. write_text
// lays runs of glyphs straight into a row and leaves control bytes and the last column to
// write_byte, which moves on through put_glyph, line_down and scroll_up. read_key shows the frame
// before it waits, so callers need no show of their own. Both write_text and read_key first end
// the program if a break was requested.
Console console;

namespace {

constexpr int row_cells = screen_columns;

Cell* row_start(int row) { return &console.cells[(row - 1) * row_cells]; }

// Both rows are 1-based and included. The blanks take the current text_attr, so the colour set
// before a clear, a scroll or a line deletion decides the background of the new rows.
void blank_rows(int first_row, int last_row) {
    std::fill(row_start(first_row), row_start(last_row) + row_cells, Cell{32, console.text_attr});
}

void scroll_up() {
    std::copy(row_start(2), row_start(screen_rows) + row_cells, row_start(1));
    blank_rows(screen_rows, screen_rows);
}

void line_down() {
    if (console.cursor_y == screen_rows)
        scroll_up();
    else
        ++console.cursor_y;
}

// A glyph at (80, 25) is stored first and then scrolled, so it ends in row 24 and the cursor
// stands at (1, 25).
void put_glyph(std::uint8_t byte, bool keep_attr) {
    Cell& cell = console_cell(console.cursor_x, console.cursor_y);
    cell.ch = byte;
    if (!keep_attr) cell.attr = console.text_attr;
    if (console.cursor_x == screen_columns) {
        console.cursor_x = 1;
        line_down();
    } else {
        ++console.cursor_x;
    }
}

void write_byte(std::uint8_t byte, bool keep_attr) {
    switch (byte) {
    case 7:
        console_show();
        terminal_bell();
        break;
    case 8:
        if (console.cursor_x > 1) --console.cursor_x;
        break;
    case 10:
        line_down();
        break;
    case 13:
        console.cursor_x = 1;
        break;
    default:
        put_glyph(byte, keep_attr);
        break;
    }
}

void check_break() {
    if (terminal_break_requested()) program_break();
}

}  // namespace

void console_start() {
    console.cells.fill(Cell{32, 7});
    console.cursor_x = 1;
    console.cursor_y = 1;
    console.cursor_shape = cursor_shape_underline;
    console.pending_scan_code = -1;
    console.text_attr = console_cell(1, 1).attr & 0x7F;
}

Cell& console_cell(int column, int row) {
    assert(column >= 1 && column <= screen_columns && row >= 1 && row <= screen_rows);
    return console.cells[(row - 1) * row_cells + (column - 1)];
}

void console_show() {
    terminal_show(console.cells, console.cursor_x, console.cursor_y,
                  console.cursor_shape != cursor_shape_hidden);
}

void clear_screen() {
    blank_rows(1, screen_rows);
    console.cursor_x = 1;
    console.cursor_y = 1;
}

void goto_xy(int x, int y) {
    // Tested before the casts, which would turn column 257 into 1.
    if (x < 1 || x > screen_columns || y < 1 || y > screen_rows) return;
    console.cursor_x = static_cast<std::uint8_t>(x);
    console.cursor_y = static_cast<std::uint8_t>(y);
}

void write_text(std::string_view text) {
    check_break();
    const std::size_t length = text.size();
    std::size_t i = 0;
    while (i < length) {
        // The glyphs that stay on the cursor's row go in as one run; a control byte, or the glyph
        // in the last column that wraps, goes the byte's own way.
        Cell* const row = row_start(console.cursor_y);
        int x = console.cursor_x;
        const std::uint8_t attr = console.text_attr;
        for (; i < length && x < screen_columns; ++i, ++x) {
            const auto byte = static_cast<std::uint8_t>(text[i]);
            if (byte == 7 || byte == 8 || byte == 10 || byte == 13) break;
            row[x - 1] = Cell{byte, attr};
        }
        console.cursor_x = static_cast<std::uint8_t>(x);
        // Takes one byte in every pass that has text left, so the loop ends even when the cursor
        // starts in column 80 and the run above is empty.
        if (i < length) write_byte(static_cast<std::uint8_t>(text[i++]), false);
    }
}

void write_text(char c) { write_text(std::string_view(&c, 1)); }

void write_newline() { write_text("\r\n"); }

void delete_line() {
    const int row = console.cursor_y;
    if (row < screen_rows) std::copy(row_start(row + 1), row_start(screen_rows) + row_cells, row_start(row));
    blank_rows(screen_rows, screen_rows);
}

void insert_line() {
    // Rows move down onto rows not yet read, so the copy below runs from the end; the old row 25
    // is lost.
    const int row = console.cursor_y;
    if (row < screen_rows)
        std::copy_backward(row_start(row), row_start(screen_rows), row_start(screen_rows) + row_cells);
    blank_rows(row, row);
}

void set_text_color(std::uint8_t color) {
    // Keeps the background but drops the old blink bit: colour 20 over 0x17 gives 0x10 | 0x04 |
    // 0x80 = 0x94.
    const std::uint8_t background = console.text_attr & 0x70;
    if (color < 16)
        console.text_attr = background | color;
    else
        console.text_attr = background | (color & 0x0F) | 0x80;
}

std::uint8_t read_key() {
    check_break();
    if (console.pending_scan_code >= 0) {
        const auto code = static_cast<std::uint8_t>(console.pending_scan_code);
        console.pending_scan_code = -1;
        return code;
    }
    console_show();
    const int key = terminal_read_key();
    if (key == terminal_break || terminal_break_requested()) program_break();
    if (key >= terminal_extended_key) {
        console.pending_scan_code = key & 0xFF;
        return 0;
    }
    return static_cast<std::uint8_t>(key);
}

void hide_cursor() { console.cursor_shape = cursor_shape_hidden; }

void show_cursor() { console.cursor_shape = cursor_shape_underline; }

void wait_retrace() { console_show(); }

void console_write_plain(std::string_view text) {
    // Goes byte by byte through write_byte because program_break itself writes through here:
    // write_text would check for the break again and could call program_break without end.
    for (char c : text) write_byte(static_cast<std::uint8_t>(c), true);
}
