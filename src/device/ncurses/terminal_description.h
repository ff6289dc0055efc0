// SPDX-License-Identifier: MIT
// The terminal's terminfo description loaded through terminfo alone, and the size in it, read
// before ncurses starts, for a terminal that tells no size of its own. The one file that includes
// term.h, whose capability macros would clash with names elsewhere.
#pragma once

// The size the description of `term` gives; false without one.
bool terminal_description_size(const char* term, int fd, int& rows, int& columns);

// Loads the description of `term` as terminfo's current one, for the capabilities to be read from
// (and the terminal on `fd` to be driven through it): a handle of it, or nullptr where the type is
// not known. terminal_description_drop frees it once another (ncurses' screen's) has taken its place.
void* terminal_description_load(const char* term, int fd);
void terminal_description_drop(void* description);
