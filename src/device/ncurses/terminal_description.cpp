// SPDX-License-Identifier: MIT
// The terminal's description loaded through terminfo alone, and its size read from it.
#define NCURSES_WIDECHAR 1
#include "device/ncurses/terminal_description.h"

#include <ncursesw/curses.h>
#include <ncursesw/term.h>

bool terminal_description_size(const char* term, int fd, int& rows_out, int& columns_out) {
    int error = 0;
    if (setupterm(term, fd, &error) != OK) return false;
    rows_out = tigetnum("lines");
    columns_out = tigetnum("cols");
    del_curterm(cur_term);
    return rows_out > 0 && columns_out > 0;
}

void* terminal_description_load(const char* term, int fd) {
    int error = 0;
    return setupterm(term, fd, &error) == OK ? cur_term : nullptr;
}

void terminal_description_drop(void* description) { del_curterm(static_cast<TERMINAL*>(description)); }
