// SPDX-License-Identifier: MIT
// The table of ncurses' screen's calls, ncursesw's own functions: for a program linked with it.
#include "device/ncurses/terminal_curses.h"

namespace {

constexpr CursesCalls linked{
    ::newterm,      ::cbreak,    ::noecho,     ::nonl,        ::typeahead,   ::idlok,     ::idcok,
    ::scrollok,     ::leaveok,   ::clearok,    ::keypad,      ::def_prog_mode, ::endwin,  ::curs_set,
    ::beep,         ::resizeterm, ::werase,    ::wnoutrefresh, ::doupdate,   ::wmove,     ::wadd_wch,
    ::waddnstr,     ::wattrset,  ::setcchar,   ::mvcur,       ::start_color, ::assume_default_colors,
    ::use_default_colors, ::init_extended_pair,
};

}  // namespace

const CursesCalls* terminal_curses_load(const char*&) { return &linked; }

const CursesCalls& curses() { return linked; }
