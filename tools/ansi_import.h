// SPDX-License-Identifier: MIT
// The ANSI import: a piece of the scene's ANSI art (code-page-437 bytes with SGR colours, cursor
// moves, CR LF or bare LF rows and an optional SAUCE record) drawn onto a grid of cells and written out as an
// article source in the colour codes, or refused, at the art's row and column, where an article
// cannot show it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/issue_packer.h"

// One cell as the art leaves it: a code-page-437 byte on a foreground and a background of 0-15
// (a background past 7 is bright, or blinking, which no article shows).
struct AnsiCell {
    std::uint8_t ch = ' ';
    std::uint8_t foreground = 7;
    std::uint8_t background = 0;
};

// Whether a cell of this glyph shows only its background (a blank, byte 0 or byte 255); the
// article writes each of them as a blank.
bool ansi_shows_only_background(std::uint8_t ch);

// The art drawn out: its rows with the blanks on black at their ends dropped, the blank rows at its
// end dropped, and what its SAUCE record says (empty without one).
struct AnsiArt {
    std::vector<std::vector<AnsiCell>> rows;
    std::string sauce_title;   // UTF-8, trailing blanks dropped
    std::string sauce_author;
    std::vector<PackerProblem> problems;  // escape sequences it cannot follow, by row and column
};

// Draws the art's bytes, named `name` in the problems, onto 80 columns (or the width its SAUCE
// record gives), wrapping after the last column as a terminal does.
AnsiArt ansi_draw(std::string_view name, std::string_view bytes);

struct AnsiImport {
    std::string id;
    std::optional<std::string> title = std::nullopt;  // else the SAUCE record's, else empty
    std::optional<std::string> author = std::nullopt;
    bool crop = false;  // keep the first 79 columns of a wider row, with a warning, instead of refusing it
};

struct AnsiImportResult {
    std::string source;                   // the article source; empty when anything was refused
    std::vector<PackerProblem> problems;  // refusals at the art's row and column, and warnings

    bool refused() const { return packer_refused(problems); }
};

// The article source for the art: the header, then one line of colour codes and glyphs a row.
AnsiImportResult ansi_import(std::string_view name, std::string_view bytes, const AnsiImport& fields);
