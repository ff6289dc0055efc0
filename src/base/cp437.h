// SPDX-License-Identifier: MIT
// Code page 437: the glyph each byte shows as, and the byte a Unicode character comes from.
// Shared by the terminal device (drawing and typed characters) and the build-time tools.
#pragma once

#include <cstdint>

// The Unicode character that shows `byte`; never a control character.
char32_t cp437_glyph(std::uint8_t byte);

// The byte whose glyph is `code_point`, or -1 when code page 437 has none. Printable ASCII maps to
// itself; a blank maps to 0x20.
int cp437_from_unicode(char32_t code_point);

// Writes the glyph of `byte` as UTF-8 into `out` and returns its length (1 to 3).
int cp437_glyph_utf8(std::uint8_t byte, char out[4]);
