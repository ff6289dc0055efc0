// SPDX-License-Identifier: MIT
// The size in the terminal's terminfo description, read before ncurses starts, for a terminal
// that tells no size of its own. The one file that includes term.h, whose capability macros
// would clash with names elsewhere.
#pragma once

// The size the description of `term` gives; false without one.
bool terminal_description_size(const char* term, int fd, int& rows, int& columns);
