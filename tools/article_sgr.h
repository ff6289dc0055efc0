// SPDX-License-Identifier: MIT
// An article of the article file as the reader's viewer shows its lines, turned into plain text
// with ANSI SGR colours for a general pager (`less -R`). The colours come from the reader's own
// colour-code writer: each line is written through write_coded onto the console and its cells are
// read back, so the tool and the viewer cannot disagree about a code.
#pragma once

#include <string>
#include <vector>

#include "articles/article_file.h"
#include "terminal/terminal.h"

// How the VGA colours are named to the terminal: the nearest of the standard 256 colours (for
// 256-colour terminals), the 8 ANSI colours with bold for the bright foregrounds, or no colours:
// bold for the bright foregrounds and reverse for a coloured background, as the reader shows them
// on a terminal without colours.
enum class SgrColors { palette, eight, none };

// The cells each line of article `id` leaves on a row when write_coded writes it from column 1, up
// to the last cell it wrote. Reads "qm1.dat" in the current directory; false when the article
// cannot be found or read.
bool article_cell_rows(ArticleId id, std::vector<std::vector<Cell>>& rows);

// One row as UTF-8 glyphs with SGR colours: the first cell's colours in full, then only what
// changes, and a reset at the end.
std::string sgr_line(const std::vector<Cell>& row, SgrColors colors);
