// SPDX-License-Identifier: MIT
// The ncursesw device's locale and glyphs: which character set the terminal is taken to speak,
// and what each code-page-437 byte is drawn as in it. Reads the environment and the C library's
// locale only; no curses.
#pragma once

#include <array>
#include <cstdint>

#include "base/bounded_string.h"

// What each byte is drawn as: its own glyph, or the ASCII stand-in where the locale lacks it.
using TerminalGlyphs = std::array<wchar_t, 256>;

// Sets the character-set category of the locale from the environment (a UTF-8 one where none is
// named, or only C or POSIX).
void terminal_locale_choose();

// Each byte's glyph in the locale chosen.
TerminalGlyphs terminal_glyphs_choose();

// Each glyph's bytes in the locale chosen; false where one does not fit in four.
bool terminal_glyphs_encode(const TerminalGlyphs& glyphs, std::array<BoundedString<4>, 256>& bytes);
