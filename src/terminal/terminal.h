// SPDX-License-Identifier: MIT
// The device seam: the only door between the reader and whatever shows its screen and gives it keys.
// Each device implements these functions and one is chosen at link time: the ncursesw device for the
// quillmere executable, the browser device for the page, a scripted one for the tests and the shot. The device keeps no program state of its own.
#pragma once

#include <string_view>

#include "base/cell.h"
#include "base/pc_keys.h"


// Takes over the user's terminal. Called once, before anything is shown.
void terminal_start();

// Shows the cells, the cursor at (column, row), 1-based, and whether the cursor is visible.
void terminal_show(const CellScreen& cells, int cursor_column, int cursor_row, bool cursor_visible);

// Where a pointer acts on the screen in front of the reader, for a device that has one (a click, a
// tap, the wheel): a menu's entries, `count` rows of `width` cells from (column, first_row), the
// one at `selected` (1-based) highlighted; and whether Up and Down scroll the screen (the viewer).
// A device without a pointer ignores it.
struct PointerTargets {
    int column = 0, first_row = 0, width = 0, count = 0, selected = 0;
    bool scrolls = false;
};

// The keys of the screen in front of the reader in a few words, code-page-437 text, for a newcomer,
// and where a pointer acts on it. Shown with the next frame, dim, on the terminal's row under the
// 80x25 screen where it has one; never inside the screen. Empty shows none. Every screen gives its
// hint before it waits, so the targets stand until the next screen's hint.
void terminal_key_hint(std::string_view hint, const PointerTargets& targets = {});

// Waits for the next key: a character code, terminal_extended_key | a scan code, or terminal_break
// (base/pc_keys.h).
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
