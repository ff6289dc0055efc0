// SPDX-License-Identifier: MIT
// The colours the device picks for each kind of terminal, how each attribute looks there (colour
// slots, pair, bold, blink, reverse), and the ASCII stand-ins of the glyphs.
#include <gtest/gtest.h>

#include "base/vga_palette.h"
#include "frame/terminal_colors.h"

#include <array>
#include <string>

namespace {

TEST(TerminalColors, EachVgaColourHasItsNearestEntryOfTheStandardPalette) {
    // Worked by hand: the cube's levels are 0, 95, 135, 175, 215, 255; the grey ramp 8, 18, ... 238.
    struct Row {
        int vga;
        int index;
    };
    // Colour 6, 0xAA5500, goes to cube entry 16 + 36*3 + 6*1 + 0 = 130, which is 0xAF5F00. Colour
    // 7 has 170 in all three channels, so the ramp's 168 at entry 248 beats the cube's 175.
    const Row rows[] = {
        {0, 16},   {1, 19},   {2, 34},   {3, 37},   {4, 124},  {5, 127},  {6, 130},  {7, 248},
        {8, 240},  {9, 63},   {10, 83},  {11, 87},  {12, 203}, {13, 207}, {14, 227}, {15, 231},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.vga);
        EXPECT_EQ(terminal_nearest_palette_index(vga_rgb(row.vga)), row.index);
    }
}

TEST(TerminalColors, VgaOrderBecomesAnsiOrder) {
    // VGA keeps blue in bit 0 and red in bit 2, ANSI the other way round, so those bits swap while
    // green and bright stay: 3 becomes 6, and 12 becomes 9.
    const int ansi[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
    for (int vga = 0; vga < 16; ++vga) {
        SCOPED_TRACE(vga);
        EXPECT_EQ(terminal_vga_to_ansi(vga), ansi[vga]);
    }
}

TEST(TerminalColors, PaletteEntriesAreTheStandardOnes) {
    // These are the edges of the two ranges: the cube runs from 16 to 231, the ramp from 232 to
    // 255, where 8 + 10*23 = 238 is 0xEE.
    EXPECT_EQ(terminal_palette_rgb(16), 0x000000u);
    EXPECT_EQ(terminal_palette_rgb(130), 0xAF5F00u);
    EXPECT_EQ(terminal_palette_rgb(231), 0xFFFFFFu);
    EXPECT_EQ(terminal_palette_rgb(232), 0x080808u);
    EXPECT_EQ(terminal_palette_rgb(255), 0xEEEEEEu);
}

TEST(TerminalColors, EachKindOfTerminalShowsAnAttributeByItsOwnRule) {
    using K = TerminalColorKind;
    constexpr std::uint8_t own = frame_default_color;
    struct Row {
        const char* name;
        K kind;
        std::uint8_t attr;
        FrameLook look;
        int pair;
    };
    // The low four bits of an attribute are the foreground, the next three the background, the top
    // one blink; 0x1E is foreground 14 on background 1. With 8 colours the pair is background*8 +
    // foreground, so 6 on 1 is 14, except that 7 on 0 and 0 on 0 trade places to leave light grey
    // on black at pair 0. The larger kinds use background*16 + foreground + 1, so 14 on 1 is 31.
    const Row rows[] = {
        {"no colours: light grey on black is plain", K::none, 0x07, {own, own, false, false, false}, 0},
        {"no colours: bright is bold", K::none, 0x0F, {own, own, true, false, false}, 0},
        {"no colours: a coloured background is reverse", K::none, 0x1E, {own, own, true, false, true}, 0},
        {"no colours: blink stays blink", K::none, 0x87, {own, own, false, true, false}, 0},
        {"eight: bright foreground is bold on its dark colour", K::eight, 0x1E, {6, 1, true, false, false}, 14},
        {"eight: light grey on black is pair 0", K::eight, 0x07, {7, 0, false, false, false}, 0},
        {"eight: black on black takes pair 7", K::eight, 0x08, {0, 0, true, false, false}, 7},
        {"eight: blink on white background", K::eight, 0xF4, {4, 7, false, true, false}, 60},
        {"sixteen: bright colours as they are", K::sixteen, 0x1E, {14, 1, false, false, false}, 31},
        {"palette: light grey on black", K::palette, 0x07, {7, 0, false, false, false}, 8},
        {"direct: the last pair", K::direct, 0x7F, {15, 7, false, false, false}, 128},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const FrameLook look = terminal_look(row.kind, row.attr);
        EXPECT_EQ(look, row.look);
        EXPECT_EQ(terminal_color_pair(row.kind, look), row.pair);
    }
}

TEST(TerminalColors, EveryAttributesPairIsDefinedWithItsOwnColours) {
    // The pairs defined at start and the pair each cell asks for must agree, or cells come out in
    // another cell's colours. On 8 colours pair 0 is the terminal's default, made light grey on black.
    using K = TerminalColorKind;
    for (K kind : {K::eight, K::sixteen, K::palette, K::direct}) {
        SCOPED_TRACE(static_cast<int>(kind));
        // Marks the pairs the definition loop yields, so that the attribute loop below can tell
        // whether a cell asks for one that was never defined.
        std::array<bool, 256> defined{};
        int fg = 0, bg = 0;
        int pairs = 0;
        // The loop runs until the function refuses a pair number. The assertion inside keeps the
        // array index in range and stops a function that never refuses.
        for (int pair = 1; terminal_pair_colors(kind, pair, fg, bg); ++pair) {
            ++pairs;
            ASSERT_LT(pair, 256);
            defined[static_cast<std::size_t>(pair)] = true;
            EXPECT_EQ(terminal_color_pair(kind, FrameLook{static_cast<std::uint8_t>(fg), static_cast<std::uint8_t>(bg)}),
                      pair);
        }
        // Eight foregrounds on eight backgrounds make 64 pairs, less pair 0, which is not defined
        // here. Sixteen on eight make 128, numbered from 1.
        EXPECT_EQ(pairs, kind == K::eight ? 63 : 128);
        for (int attr = 0; attr < 256; ++attr) {
            SCOPED_TRACE(attr);
            const FrameLook look = terminal_look(kind, static_cast<std::uint8_t>(attr));
            const int pair = terminal_color_pair(kind, look);
            // The loop above starts at 1, so pair 0 is never marked as defined. It is accepted
            // only for light grey on black with 8 colours; another kind asking for it fails here.
            if (pair == 0) {
                EXPECT_EQ(kind, K::eight);
                EXPECT_EQ(look.fg, 7);
                EXPECT_EQ(look.bg, 0);
                continue;
            }
            ASSERT_TRUE(defined[static_cast<std::size_t>(pair)]);
            // Overwrites fg and bg, left over from the previous pair, with this pair's colours
            // before they are compared.
            ASSERT_TRUE(terminal_pair_colors(kind, pair, fg, bg));
            EXPECT_EQ(fg, look.fg);
            EXPECT_EQ(bg, look.bg);
        }
    }
    int fg = 0, bg = 0;
    // Without colours even the first pair is refused, so a loop like the one above would define
    // nothing.
    EXPECT_FALSE(terminal_pair_colors(K::none, 1, fg, bg));
}

TEST(TerminalColors, EachKindNumbersTheVgaColoursItsOwnWay) {
    using K = TerminalColorKind;
    struct Row {
        K kind;
        int vga, number;
    };
    // With 8 colours the bright bit is lost: 12 counts as 4, which is ANSI 1. With 16 it is kept,
    // giving 9. Direct colour takes the RGB value itself, and no colours gives -1.
    const Row rows[] = {
        {K::none, 4, -1},        {K::eight, 12, 1},       {K::eight, 1, 4},         {K::sixteen, 12, 9},
        {K::sixteen, 6, 3},      {K::palette, 6, 130},    {K::direct, 6, 0xAA5500}, {K::direct, 15, 0xFFFFFF},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(static_cast<int>(row.kind)) + " " + std::to_string(row.vga));
        EXPECT_EQ(terminal_color_number(row.kind, row.vga), row.number);
    }
}

TEST(TerminalColors, AsciiStandInsArePrintableAndKeepTheirShapes) {
    for (int b = 0; b < 256; ++b) {
        SCOPED_TRACE(b);
        const char c = terminal_ascii_glyph(static_cast<std::uint8_t>(b));
        EXPECT_TRUE(c >= 0x20 && c <= 0x7E);
        if (b >= 0x20 && b < 0x7F) {
            EXPECT_EQ(c, static_cast<char>(b));
        }
    }
    struct Row {
        std::uint8_t byte;
        char ascii;
    };
    // Single and double lines keep their direction, blocks and shades become a hash sign, and
    // accented letters lose their accent. 0x00 and 0xFF both look blank, so they become spaces.
    const Row rows[] = {{0x00, ' '}, {0xC9, '+'}, {0xCD, '='}, {0xC4, '-'}, {0xB3, '|'}, {0xBA, '|'},
                        {0xDB, '#'}, {0xB1, '#'}, {0x82, 'e'}, {0x9A, 'U'}, {0xE1, 'B'}, {0xFF, ' '}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.byte);
        EXPECT_EQ(terminal_ascii_glyph(row.byte), row.ascii);
    }
}

}  // namespace
