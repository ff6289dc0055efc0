// SPDX-License-Identifier: MIT
// Compares what the emulated terminal shows with the cells the console holds: every glyph, and
// every colour as the kind of terminal can show it. For the pseudo-terminal tests of every part.
#pragma once

#include <string>
#include <string_view>

#include "pty_harness.h"
#include "terminal/terminal.h"

// How a terminal shows the 16 VGA colours, as the device draws them on it.
enum class ShownColors {
    direct,   // exact RGB
    palette,  // nearest entry 16-255 of the standard palette
    sixteen,  // ANSI 0-15
    eight,    // ANSI 0-7, bright foreground as bold
    none,     // bright foreground as bold, a coloured background as reverse
};

// The colours of the terminal types the tests use.
ShownColors shown_colors_for(std::string_view term);

struct MatchOptions {
    ShownColors colors = ShownColors::palette;
    bool ascii_glyphs = false;   // glyphs drawn in their ASCII stand-ins (a locale without UTF-8)
    bool check_colors = true;
};

// Empty when the terminal's 80x25 cells at the top left show `cells`; else a description of the
// first differences, row and column 1-based.
std::string console_mismatch(const PtyTerminal& terminal, const CellScreen& cells, const MatchOptions& options);

// On a terminal larger than the screen, empty when every cell around the 80x25 screen is blank in
// the terminal's own colours (on eight colours, which are taken to be light grey on black, black
// too: ncurses clears in it), the row right under the screen aside, which may hold key hints; else
// the first marked cell.
std::string console_surround_mismatch(const PtyTerminal& terminal, ShownColors colors);

// The one cell's difference, empty when it matches.
std::string cell_mismatch(const PtyCell& shown, Cell cell, const MatchOptions& options);
