// SPDX-License-Identifier: MIT
// The table of ncurses' screen's calls, looked up in ncursesw once a terminal needs its screen:
// for the reader linked dynamically, which then needs only terminfo's library and the C library
// to start. The library is found by its fixed name on the system's own path (the one its package
// installs), never through anything a user of a served reader sets.
#include "device/ncurses/terminal_curses.h"

#include <dlfcn.h>

namespace {

CursesCalls loaded{};
bool have_loaded = false;

template <typename F>
bool look_up(void* library, const char* name, F& out) {
    void* found = ::dlsym(library, name);
    out = reinterpret_cast<F>(found);
    return found != nullptr;
}

}  // namespace

const CursesCalls* terminal_curses_load(const char*& why) {
    if (have_loaded) return &loaded;
    void* library = ::dlopen("libncursesw.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* error = ::dlerror();
        why = error ? error : "libncursesw.so.6 cannot be loaded";
        return nullptr;
    }
    CursesCalls& c = loaded;
    const bool all = look_up(library, "newterm", c.newterm) && look_up(library, "cbreak", c.cbreak) &&
                     look_up(library, "noecho", c.noecho) && look_up(library, "nonl", c.nonl) &&
                     look_up(library, "typeahead", c.typeahead) && look_up(library, "idlok", c.idlok) &&
                     look_up(library, "idcok", c.idcok) && look_up(library, "scrollok", c.scrollok) &&
                     look_up(library, "leaveok", c.leaveok) && look_up(library, "clearok", c.clearok) &&
                     look_up(library, "keypad", c.keypad) && look_up(library, "def_prog_mode", c.def_prog_mode) &&
                     look_up(library, "endwin", c.endwin) && look_up(library, "curs_set", c.curs_set) &&
                     look_up(library, "beep", c.beep) && look_up(library, "resizeterm", c.resizeterm) &&
                     look_up(library, "werase", c.werase) && look_up(library, "wnoutrefresh", c.wnoutrefresh) &&
                     look_up(library, "doupdate", c.doupdate) && look_up(library, "wmove", c.wmove) &&
                     look_up(library, "wadd_wch", c.wadd_wch) && look_up(library, "waddnstr", c.waddnstr) &&
                     look_up(library, "wattrset", c.wattrset) && look_up(library, "setcchar", c.setcchar) &&
                     look_up(library, "mvcur", c.mvcur) && look_up(library, "start_color", c.start_color) &&
                     look_up(library, "assume_default_colors", c.assume_default_colors) &&
                     look_up(library, "use_default_colors", c.use_default_colors) &&
                     look_up(library, "init_extended_pair", c.init_extended_pair);
    if (!all) {
        why = "libncursesw.so.6 lacks a function the reader calls";
        return nullptr;
    }
    have_loaded = true;
    return &loaded;
}

const CursesCalls& curses() { return loaded; }
