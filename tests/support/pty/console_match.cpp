// SPDX-License-Identifier: MIT
// The comparison of the emulated terminal's cells with the console's.
#include "console_match.h"

#include <array>
#include <cstdio>

#include "base/cp437.h"
#include "base/vga_palette.h"
#include "frame/terminal_colors.h"

namespace {

// Judges whether the emulated terminal shows what the VGA cells ask for, and puts each difference
// into words for a test's failure message. cell_mismatch decides one cell: a solid block drawn as
// a coloured blank passes first, then the glyph is compared, then the attribute. color_is holds
// the rule for how a VGA colour must appear on each kind of terminal. console_mismatch runs
// cell_mismatch over the screen, while console_surround_mismatch looks at the cells outside it. An
// empty string means a match throughout.
std::string describe_color(const PtyColor& c) {
    char text[64];
    if (c.is_default) return "default";
    if (c.is_indexed) std::snprintf(text, sizeof text, "index %d", c.index);
    else std::snprintf(text, sizeof text, "#%02X%02X%02X", c.red, c.green, c.blue);
    return text;
}

// Tells whether `shown` is what VGA colour `vga` must become on this kind of terminal. Except in
// the direct mode the palette index is compared, so a direct colour of the same RGB value does not
// pass.
bool color_is(const PtyColor& shown, int vga, ShownColors colors) {
    switch (colors) {
    case ShownColors::direct: {
        // The value is packed as 0xRRGGBB: 0xAA5500 is compared as red 0xAA, green 0x55 and blue
        // 0x00.
        const std::uint32_t rgb = vga_rgb(vga);
        return !shown.is_default && shown.red == (rgb >> 16) && shown.green == ((rgb >> 8) & 0xFF) &&
               shown.blue == (rgb & 0xFF);
    }
    case ShownColors::palette: {
        // Worked out once, on the first call, since the nearest-colour search gives the same 16
        // answers for the whole run.
        static const auto nearest = [] {
            std::array<int, 16> table{};
            for (int c = 0; c < 16; ++c) table[c] = terminal_nearest_palette_index(vga_rgb(c));
            return table;
        }();
        return shown.is_indexed && shown.index == nearest[vga & 15];
    }
    case ShownColors::sixteen:
        return shown.is_indexed && shown.index == terminal_vga_to_ansi(vga);
    case ShownColors::eight:
        // The bright bit is dropped, so colour 12 is looked for as colour 4; cell_mismatch checks
        // the brightness as bold.
        return shown.is_indexed && shown.index == terminal_vga_to_ansi(vga & 7);
    case ShownColors::none:
        return true;
    }
    return false;
}

// A full block that does not blink looks exactly like a blank on its foreground colour, and the
// device sends it so where that colour can stand behind a cell (not as bold, not by reverse).
bool solid_block_as_blank(const PtyCell& shown, Cell cell, const MatchOptions& options) {
    const int fg = cell.attr & 0x0F;
    if (cell.ch != 0xDB || (cell.attr & 0x80) != 0 || shown.glyph != U' ' || shown.glyph_count > 1 || shown.blink)
        return false;
    // Colours 8 to 15 cannot be a background on eight colours, and without colours there is none
    // to fill the cell with, so there the block has to appear as its glyph.
    if (options.colors == ShownColors::none || (options.colors == ShownColors::eight && fg >= 8)) return false;
    return !options.check_colors || color_is(shown.shown_bg(), fg, options.colors);
}

}  // namespace

ShownColors shown_colors_for(std::string_view term) {
    // Matched by substring, so "xterm-256color" gives the palette. A name that fits no test counts
    // as eight colours.
    if (term.find("direct") != std::string_view::npos) return ShownColors::direct;
    if (term.find("256color") != std::string_view::npos) return ShownColors::palette;
    if (term.find("16color") != std::string_view::npos) return ShownColors::sixteen;
    if (term == "vt220" || term == "vt100" || term == "dumb") return ShownColors::none;
    return ShownColors::eight;
}

std::string cell_mismatch(const PtyCell& shown, Cell cell, const MatchOptions& options) {
    std::string out;
    // Has to come before the glyph comparison, which would report the blank as a wrong glyph.
    if (solid_block_as_blank(shown, cell, options)) return out;
    const char32_t glyph =
        options.ascii_glyphs ? static_cast<char32_t>(terminal_ascii_glyph(cell.ch)) : cp437_glyph(cell.ch);
    char text[160];
    if (shown.glyph != glyph || shown.glyph_count > 1) {
        std::snprintf(text, sizeof text, "glyph U+%04X, not U+%04X of byte 0x%02X; ",
                      static_cast<unsigned>(shown.glyph), static_cast<unsigned>(glyph), cell.ch);
        out += text;
    }
    if (!options.check_colors) return out;
    const int fg = cell.attr & 0x0F;
    // Bits 4 to 6 are the background and bit 7 is blink: 0x9E is foreground 14 on background 1,
    // blinking.
    const int bg = (cell.attr >> 4) & 0x07;
    const bool blink = (cell.attr & 0x80) != 0;
    bool right = shown.blink == blink;
    // A blank shows no foreground: ncurses may leave one it finds on the same background.
    const bool blank = glyph == U' ';
    switch (options.colors) {
    case ShownColors::none:
        // With no colours, 0x1F (15 on 1) must be bold and reversed, and 0x07 neither.
        right = right && (blank || shown.bold == ((fg & 8) != 0)) && shown.reverse == (bg != 0);
        break;
    case ShownColors::eight:
        right = right && (blank || (shown.bold == ((fg & 8) != 0) && color_is(shown.shown_fg(), fg, options.colors))) &&
                color_is(shown.shown_bg(), bg, options.colors);
        break;
    // These kinds have a value of their own for the bright colours, so bold on a visible glyph is
    // a mismatch.
    default:
        right = right && (blank || (!shown.bold && color_is(shown.shown_fg(), fg, options.colors))) &&
                color_is(shown.shown_bg(), bg, options.colors);
        break;
    }
    if (!right) {
        std::snprintf(text, sizeof text, "attribute 0x%02X shown as fg %s bg %s%s%s%s; ", cell.attr,
                      describe_color(shown.fg).c_str(), describe_color(shown.bg).c_str(),
                      shown.bold ? " bold" : "", shown.blink ? " blink" : "", shown.reverse ? " reverse" : "");
        out += text;
    }
    return out;
}

std::string console_mismatch(const PtyTerminal& terminal, const CellScreen& cells, const MatchOptions& options) {
    std::string out;
    int shown_differences = 0;
    for (int row = 1; row <= screen_rows; ++row)
        for (int column = 1; column <= screen_columns; ++column) {
            // The cells lie row by row from 0, the positions count from 1: column 1 of row 2 is
            // index 80.
            const Cell cell = cells[(row - 1) * screen_columns + (column - 1)];
            const std::string difference = cell_mismatch(terminal.cell(column, row), cell, options);
            if (difference.empty()) continue;
            // The first eight differences are written out and the others just counted, so a wholly
            // wrong screen still gives a readable message.
            if (++shown_differences <= 8)
                out.append("(").append(std::to_string(column)).append(", ").append(std::to_string(row))
                    .append("): ").append(difference).append("\n");
        }
    if (shown_differences > 8) out += std::to_string(shown_differences - 8) + " more cells differ\n";
    return out;
}

std::string console_surround_mismatch(const PtyTerminal& terminal, ShownColors colors) {
    for (int row = 1; row <= terminal.rows(); ++row) {
        if (row == screen_rows + 1) continue;
        // Beside the screen the check starts at column 81; below it the whole row is outside, so
        // it starts at column 1.
        for (int column = row <= screen_rows ? screen_columns + 1 : 1; column <= terminal.columns(); ++column) {
            const PtyCell cell = terminal.cell(column, row);
            const bool own_background =
                cell.bg.is_default || (colors == ShownColors::eight && cell.bg.is_indexed && cell.bg.index == 0);
            // The foreground is not looked at, because a blank does not show it.
            if ((cell.glyph != U' ' && cell.glyph != 0) || !own_background || cell.reverse)
                return "cell (" + std::to_string(column) + ", " + std::to_string(row) + ") around the screen is marked";
        }
    }
    return {};
}
