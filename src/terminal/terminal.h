// The device seam: the only door between the reader and whatever shows its screen and gives it keys.
// Two devices implement these functions and one is chosen at link time: the ncursesw device for the
// quillmere executable, a scripted one for the tests. The device keeps no program state of its own.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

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

// What terminal_read_key gives: a character code 0-255, an extended key as terminal_extended_key
// plus its PC scan code, or terminal_break when a break (Ctrl-C, SIGINT) was requested.
constexpr int terminal_extended_key = 0x100;
constexpr int terminal_break = -1;

// Takes over the user's terminal. Called once, before anything is shown.
void terminal_start();

// Shows the cells, the cursor at (column, row), 1-based, and whether the cursor is visible.
void terminal_show(const CellScreen& cells, int cursor_column, int cursor_row, bool cursor_visible);

// The keys of the screen in front of the reader in a few words, code-page-437 text, for a newcomer.
// Shown with the next frame, dim, on the terminal's row under the 80x25 screen where it has one;
// never inside the screen. Empty shows none.
void terminal_key_hint(std::string_view hint);

// Waits for the next key; see the codes above.
int terminal_read_key();

// Sounds the bell.
void terminal_bell();

// True once a break was requested; stays true. Long work between key waits (a search through a
// huge file) calls it now and then: an end that is due meanwhile, by SIGTERM, SIGHUP or SIGQUIT or
// a terminal that has gone, ends the program here as it would at a key wait.
bool terminal_break_requested();

// Gives the user's terminal back exactly as it was found, then writes `final_lines` (already
// ended with CR LF where they end a line) on the normal screen and ends the process with `status`.
[[noreturn]] void terminal_end(int status, std::string_view final_lines);
