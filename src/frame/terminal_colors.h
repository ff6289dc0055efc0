// SPDX-License-Identifier: MIT
// Colours and glyphs as a terminal can show them: the VGA palette, its nearest matches in the
// standard 256-colour palette, the ANSI order of the 8 and 16 colours, the rule from a VGA
// attribute to a terminal's colours and renditions, and a plain-ASCII stand-in for every
// code-page-437 glyph where the terminal's character set has no Unicode. No curses here.
#pragma once

#include <cstdint>

// 0xRRGGBB of an entry of the standard 256-colour palette (0-15 as xterm draws them by default).
std::uint32_t terminal_palette_rgb(int index);

// The entry 16-255 of the standard palette nearest to `rgb`. Entries 0-15 are left out: users
// retheme them, the cube and the grey ramp are fixed.
int terminal_nearest_palette_index(std::uint32_t rgb);

// VGA colour 0-15 as the ANSI colour 0-15 (red and blue change places).
int terminal_vga_to_ansi(int vga_color);

// A printable ASCII character (0x20-0x7E) that stands for the glyph of `byte`.
char terminal_ascii_glyph(std::uint8_t byte);

// How the 16 VGA colours reach a terminal.
enum class TerminalColorKind : std::uint8_t {
    none,     // no colours: bright as bold, a coloured background as reverse
    eight,    // 8 colours: bright foreground as bold
    sixteen,  // the terminal's own 16 colours
    palette,  // the nearest of the standard 256
    direct,   // the exact VGA RGB values
};

// The colour slot of the terminal's own foreground or background.
constexpr std::uint8_t frame_default_color = 16;

// How one VGA attribute looks on a terminal: VGA colour slots 0-15 (each kind maps them to its own
// colour numbers), or frame_default_color; and the renditions that carry colour on terminals
// with few colours.
struct FrameLook {
    std::uint8_t fg = frame_default_color;
    std::uint8_t bg = frame_default_color;
    // One byte for the three, so that a cell of the frame writer's model takes four bytes.
    bool bold : 1 = false;
    bool blink : 1 = false;
    bool reverse : 1 = false;
    friend constexpr bool operator==(FrameLook, FrameLook) = default;
};

// The look of `attr` (bits 0-3 foreground, 4-6 background, 7 blink) on a terminal of `kind`.
FrameLook terminal_look(TerminalColorKind kind, std::uint8_t attr);

// The number a terminal of `kind` gives VGA colour `vga` (0-15): the ANSI colour on 8 (of the
// colour without its bright bit) and 16 colours, the nearest entry of the standard palette, or
// the colour's 0xRRGGBB on a direct-colour terminal; -1 where it shows no colours. The palette
// search takes a while: callers keep the 16 numbers.
int terminal_color_number(TerminalColorKind kind, int vga);

// The colour pair that shows `look` on a terminal of `kind` whose pairs are laid out as
// terminal_pair_colors says; 0 where the look has no colours.
int terminal_color_pair(TerminalColorKind kind, FrameLook look);

// The foreground and background slots of pair 1 and up on a terminal of `kind`, the pairs to
// define: false past the last one. On 8 colours pair 0 is the only one that cannot be defined, so
// light grey on black takes it (made the default colours) and black on black takes pair 7.
bool terminal_pair_colors(TerminalColorKind kind, int pair, int& fg, int& bg);
