// The real device over ncursesw (first cut: glyphs and plain keys, no colour yet).
#include <clocale>
#include <cstdio>
#include <cstdlib>

#define NCURSES_WIDECHAR 1
#include <ncursesw/curses.h>

#include "base/cp437.h"
#include "terminal/terminal.h"

void terminal_start() {
    std::setlocale(LC_ALL, "");
    initscr();
    cbreak();
    noecho();
    keypad(stdscr, TRUE);
    set_escdelay(25);
}

void terminal_show(const CellScreen& cells, int cursor_column, int cursor_row, bool cursor_visible) {
    for (int r = 0; r < screen_rows; ++r)
        for (int c = 0; c < screen_columns; ++c) {
            wchar_t w[2] = {static_cast<wchar_t>(cp437_glyph(cells[r * screen_columns + c].ch)), 0};
            mvaddwstr(r, c, w);
        }
    curs_set(cursor_visible ? 1 : 0);
    move(cursor_row - 1, cursor_column - 1);
    refresh();
}

int terminal_read_key() {
    int k = getch();
    switch (k) {
    case KEY_UP: return terminal_extended_key | 72;
    case KEY_DOWN: return terminal_extended_key | 80;
    case '\n': return 13;
    default: return k & 0xFF;
    }
}

void terminal_bell() { beep(); }

bool terminal_break_requested() { return false; }

void terminal_end(int status, std::string_view final_lines) {
    endwin();
    std::fwrite(final_lines.data(), 1, final_lines.size(), stdout);
    std::fflush(stdout);
    std::exit(status);
}
