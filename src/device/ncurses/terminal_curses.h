// SPDX-License-Identifier: MIT
// The calls of ncurses' screen the device makes, through one table. Only a terminal that the
// device cannot drive through terminfo alone needs ncurses' screen (see terminal_draw_start): where
// the reader is linked dynamically, ncursesw is loaded only then (terminal_curses_loaded.cpp), so
// that no other start loads, relocates or maps it; where it is linked with the archives or under
// the sanitizers, the table holds ncursesw's own functions (terminal_curses_linked.cpp). Each
// program that holds the device links one of the two.
#pragma once

#define NCURSES_WIDECHAR 1
#define NCURSES_NOMACROS 1
#include <ncursesw/curses.h>

struct CursesCalls {
    decltype(&::newterm) newterm;
    decltype(&::cbreak) cbreak;
    decltype(&::noecho) noecho;
    decltype(&::nonl) nonl;
    decltype(&::typeahead) typeahead;
    decltype(&::idlok) idlok;
    decltype(&::idcok) idcok;
    decltype(&::scrollok) scrollok;
    decltype(&::leaveok) leaveok;
    decltype(&::clearok) clearok;
    decltype(&::keypad) keypad;
    decltype(&::def_prog_mode) def_prog_mode;
    decltype(&::endwin) endwin;
    decltype(&::curs_set) curs_set;
    decltype(&::beep) beep;
    decltype(&::resizeterm) resizeterm;
    decltype(&::werase) werase;
    decltype(&::wnoutrefresh) wnoutrefresh;
    decltype(&::doupdate) doupdate;
    decltype(&::wmove) wmove;
    decltype(&::wadd_wch) wadd_wch;
    decltype(&::waddnstr) waddnstr;
    decltype(&::wattrset) wattrset;
    decltype(&::setcchar) setcchar;
    decltype(&::mvcur) mvcur;
    decltype(&::start_color) start_color;
    decltype(&::assume_default_colors) assume_default_colors;
    decltype(&::use_default_colors) use_default_colors;
    decltype(&::init_extended_pair) init_extended_pair;
};

// The table, loading ncursesw the first time where it is not linked in; nullptr where it cannot be
// loaded, with the loader's reason in `why` (a static string, or one the loader keeps).
const CursesCalls* terminal_curses_load(const char*& why);

// The table once terminal_curses_load gave one; the device calls it only after that.
const CursesCalls& curses();
