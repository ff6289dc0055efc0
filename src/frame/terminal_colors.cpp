// SPDX-License-Identifier: MIT
// The colour tables, the looks of the attributes and the ASCII stand-ins of the glyphs, computed
// without the terminal.
#include "frame/terminal_colors.h"

#include <array>
#include <string_view>

#include "base/vga_palette.h"

namespace {

constexpr std::array<std::uint32_t, 16> xterm_system = {
    0x000000, 0xCD0000, 0x00CD00, 0xCDCD00, 0x0000EE, 0xCD00CD, 0x00CDCD, 0xE5E5E5,
    0x7F7F7F, 0xFF0000, 0x00FF00, 0xFFFF00, 0x5C5CFF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
};

constexpr std::array<int, 8> ansi_of_vga = {0, 4, 2, 6, 1, 5, 3, 7};

// Each glyph's look in plain ASCII: faces and suits, arrows, accented letters without their
// accents, every line of the box drawings as + - | =, shades and blocks as #.
constexpr std::string_view ascii_glyphs =
    " @@****.#o#mfdd*"
    "><|!PS-|^v><L-^v"
    " !\"#$%&'()*+,-./"
    "0123456789:;<=>?"
    "@ABCDEFGHIJKLMNO"
    "PQRSTUVWXYZ[\\]^_"
    "`abcdefghijklmno"
    "pqrstuvwxyz{|}~^"
    "CueaaaaceeeiiiAA"
    "EaAooouuyOUcLYPf"
    "aiounNao?--%%!<>"
    "###|++++++|+++++"
    "++++-++++++++=++"
    "+++++++++++#####"
    "aBGpSsmtFTOd8pen"
    "=+><()/~o..Vn2# ";
static_assert(ascii_glyphs.size() == 256);

constexpr int distance(std::uint32_t a, std::uint32_t b) {
    const int dr = static_cast<int>((a >> 16) & 0xFF) - static_cast<int>((b >> 16) & 0xFF);
    const int dg = static_cast<int>((a >> 8) & 0xFF) - static_cast<int>((b >> 8) & 0xFF);
    const int db = static_cast<int>(a & 0xFF) - static_cast<int>(b & 0xFF);
    return dr * dr + dg * dg + db * db;
}

}  // namespace

namespace {

constexpr std::uint32_t palette_rgb(int index) {
    if (index < 16) return xterm_system[static_cast<std::size_t>(index & 15)];
    if (index < 232) {
        constexpr std::array<std::uint32_t, 6> level = {0, 95, 135, 175, 215, 255};
        const int i = index - 16;
        return level[static_cast<std::size_t>(i / 36)] << 16 | level[static_cast<std::size_t>(i / 6 % 6)] << 8 |
               level[static_cast<std::size_t>(i % 6)];
    }
    const std::uint32_t grey = static_cast<std::uint32_t>(8 + 10 * (index - 232));
    return grey << 16 | grey << 8 | grey;
}

constexpr int nearest_palette_index(std::uint32_t rgb) {
    int best = 16;
    for (int i = 17; i < 256; ++i)
        if (distance(palette_rgb(i), rgb) < distance(palette_rgb(best), rgb)) best = i;
    return best;
}

// Each VGA colour's nearest entry, worked out by the compiler: the search over the palette would
// take a tenth of the reader's instructions up to its first frame.
constexpr std::array<int, 16> palette_of_vga = [] {
    std::array<int, 16> table{};
    for (std::size_t c = 0; c < table.size(); ++c) table[c] = nearest_palette_index(vga_rgb(static_cast<int>(c)));
    return table;
}();

}  // namespace

std::uint32_t terminal_palette_rgb(int index) { return palette_rgb(index); }

int terminal_nearest_palette_index(std::uint32_t rgb) { return nearest_palette_index(rgb); }

int terminal_vga_to_ansi(int vga_color) { return (vga_color & 8) | ansi_of_vga[vga_color & 7]; }

char terminal_ascii_glyph(std::uint8_t byte) { return ascii_glyphs[byte]; }

FrameLook terminal_look(TerminalColorKind kind, std::uint8_t attr) {
    const auto fg = static_cast<std::uint8_t>(attr & 0x0F);
    const auto bg = static_cast<std::uint8_t>((attr >> 4) & 0x07);
    FrameLook look;
    look.blink = (attr & 0x80) != 0;
    switch (kind) {
    case TerminalColorKind::none:
        look.bold = (fg & 8) != 0;
        look.reverse = bg != 0;
        break;
    case TerminalColorKind::eight:
        look.bold = (fg & 8) != 0;
        look.fg = static_cast<std::uint8_t>(fg & 7);
        look.bg = bg;
        break;
    default:
        look.fg = fg;
        look.bg = bg;
        break;
    }
    return look;
}

namespace {

// On 8 colours: fg + 8 * bg, with light grey on black and black on black changing places.
int eight_color_pair(int fg, int bg) {
    const int n = fg + 8 * bg;
    return n == 7 ? 0 : n == 0 ? 7 : n;
}

}  // namespace

int terminal_color_pair(TerminalColorKind kind, FrameLook look) {
    switch (kind) {
    case TerminalColorKind::none: return 0;
    case TerminalColorKind::eight: return eight_color_pair(look.fg, look.bg);
    default: return 1 + look.fg + 16 * look.bg;
    }
}

bool terminal_pair_colors(TerminalColorKind kind, int pair, int& fg, int& bg) {
    switch (kind) {
    case TerminalColorKind::none: return false;
    case TerminalColorKind::eight:
        if (pair < 1 || pair > 63) return false;
        fg = (pair == 7 ? 0 : pair) % 8;
        bg = (pair == 7 ? 0 : pair) / 8;
        return true;
    default:
        if (pair < 1 || pair > 16 * 8) return false;
        fg = (pair - 1) % 16;
        bg = (pair - 1) / 16;
        return true;
    }
}

int terminal_color_number(TerminalColorKind kind, int vga) {
    switch (kind) {
    case TerminalColorKind::none: return -1;
    case TerminalColorKind::eight: return terminal_vga_to_ansi(vga & 7);
    case TerminalColorKind::sixteen: return terminal_vga_to_ansi(vga);
    case TerminalColorKind::palette: return palette_of_vga[static_cast<std::size_t>(vga & 15)];
    case TerminalColorKind::direct: return static_cast<int>(vga_rgb(vga));
    }
    return -1;
}
