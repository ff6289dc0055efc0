// SPDX-License-Identifier: MIT
// The terminal benchmark's table of the reader as a distribution builds and installs it, linked
// dynamically, beside less: the libraries each needs, the loader's relocations, start-up, end, a
// whole walk's CPU, peak memory and the proportional memory of eight at once.
#pragma once

#include <string>
#include <vector>

#include "base/cell.h"
#include "pty_walks.h"

// `installed` is the reader so linked; `before`, when not empty, another build of it measured in the
// same run, turn about, whose figures stand beside. At 80x25 on xterm-256color, the walk of `s` taken
// for that size. True when every target is met.
bool run_installed(Setup s, const std::string& installed, const std::string& before,
                   const std::vector<std::vector<Cell>>& lines, int repeats);
