// Colours and glyphs as a terminal can show them: the VGA palette, its nearest matches in the
// standard 256-colour palette, the ANSI order of the 8 and 16 colours, and a plain-ASCII stand-in
// for every code-page-437 glyph where the terminal's character set has no Unicode. No curses here.
#pragma once

#include <cstdint>

// 0xRRGGBB of VGA colour 0-15 (6 is brown, not dark yellow).
std::uint32_t terminal_vga_rgb(int vga_color);

// 0xRRGGBB of an entry of the standard 256-colour palette (0-15 as xterm draws them by default).
std::uint32_t terminal_palette_rgb(int index);

// The entry 16-255 of the standard palette nearest to `rgb`. Entries 0-15 are left out: users
// retheme them, the cube and the grey ramp are fixed.
int terminal_nearest_palette_index(std::uint32_t rgb);

// VGA colour 0-15 as the ANSI colour 0-15 (red and blue change places).
int terminal_vga_to_ansi(int vga_color);

// A printable ASCII character (0x20-0x7E) that stands for the glyph of `byte`.
char terminal_ascii_glyph(std::uint8_t byte);
