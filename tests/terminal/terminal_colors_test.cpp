// The colours the device picks for each kind of terminal, and the ASCII stand-ins of the glyphs.
#include <gtest/gtest.h>

#include "terminal/terminal_colors.h"

namespace {

TEST(TerminalColors, EachVgaColourHasItsNearestEntryOfTheStandardPalette) {
    // Worked by hand: the cube's levels are 0, 95, 135, 175, 215, 255; the grey ramp 8, 18, ... 238.
    struct Row {
        int vga;
        int index;
    };
    const Row rows[] = {
        {0, 16},   {1, 19},   {2, 34},   {3, 37},   {4, 124},  {5, 127},  {6, 130},  {7, 248},
        {8, 240},  {9, 63},   {10, 83},  {11, 87},  {12, 203}, {13, 207}, {14, 227}, {15, 231},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.vga);
        EXPECT_EQ(terminal_nearest_palette_index(terminal_vga_rgb(row.vga)), row.index);
    }
}

TEST(TerminalColors, VgaOrderBecomesAnsiOrder) {
    const int ansi[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
    for (int vga = 0; vga < 16; ++vga) {
        SCOPED_TRACE(vga);
        EXPECT_EQ(terminal_vga_to_ansi(vga), ansi[vga]);
    }
}

TEST(TerminalColors, PaletteEntriesAreTheStandardOnes) {
    EXPECT_EQ(terminal_palette_rgb(16), 0x000000u);
    EXPECT_EQ(terminal_palette_rgb(130), 0xAF5F00u);
    EXPECT_EQ(terminal_palette_rgb(231), 0xFFFFFFu);
    EXPECT_EQ(terminal_palette_rgb(232), 0x080808u);
    EXPECT_EQ(terminal_palette_rgb(255), 0xEEEEEEu);
    EXPECT_EQ(terminal_vga_rgb(6), 0xAA5500u);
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
    const Row rows[] = {{0x00, ' '}, {0xC9, '+'}, {0xCD, '='}, {0xC4, '-'}, {0xB3, '|'}, {0xBA, '|'},
                        {0xDB, '#'}, {0xB1, '#'}, {0x82, 'e'}, {0x9A, 'U'}, {0xE1, 'B'}, {0xFF, ' '}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.byte);
        EXPECT_EQ(terminal_ascii_glyph(row.byte), row.ascii);
    }
}

}  // namespace
