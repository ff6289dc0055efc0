// SPDX-License-Identifier: MIT
// The rasterizer against hand-made cells: where each glyph lands, the ninth column, every colour,
// both phases of blink, and the cursor's underline.
#include "raster/raster.h"

#include <gtest/gtest.h>

#include <memory>

#include "raster_image.h"

namespace {

// Fills a text screen of 80 by 25 cells, has the rasterizer paint it and compares the resulting
// pixels with patterns written out by hand. The fixture owns one screen and one image: a test sets
// cells through `at`, calls `draw`, then reads single pixels or a cell as text. Changes to cells
// show only after another draw, which repaints the image. Cell positions count from 1 and pixel
// positions from 0. The last test checks the four-byte canvas image against the three-byte one.
constexpr std::uint8_t full_block = 0xDB;

class RasterTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Blanks in light grey on black, so the foreground colour should appear nowhere until a
        // test sets a cell.
        cells.fill(Cell{' ', 0x07});
        image->fill(0x42);  // a value no palette entry has, so an unwritten pixel shows
    }
    // Turns a 1-based position into an index, row by row: at(3, 2) is 1 * 80 + 2 = 82. Nothing
    // checks the range, so columns must be 1 to 80 and rows 1 to 25.
    Cell& at(int column, int row) { return cells[(row - 1) * screen_columns + (column - 1)]; }
    // The defaults show blinking glyphs and hide the cursor, so a test that names neither sees
    // just its cells.
    void draw(bool blink_shown = true, int cursor_column = 1, int cursor_row = 1, bool cursor_visible = false) {
        raster_draw(cells, blink_shown, cursor_column, cursor_row, cursor_visible, *image);
    }
    Rgb pixel(int x, int y) const { return rgb_pixel(image->data(), raster_width, x, y); }
    // Every pixel of cell (column, row) in one colour.
    void expect_cell_filled(int column, int row, Rgb colour) const {
        // Sixteen rows of nine '#'. Comparing text, not single pixels, lets a failure print the
        // cell's shape.
        const std::vector<std::string> solid(raster_cell_height, std::string(raster_cell_width, '#'));
        EXPECT_EQ(cell_pixels(*image, column, row, colour), solid) << "cell " << column << "," << row;
    }

    CellScreen cells{};
    std::unique_ptr<RasterImage> image = std::make_unique<RasterImage>();
};

TEST_F(RasterTest, BlankScreenPaintsEveryPixelInTheBackground) {
    draw();
    for (int y = 0; y < raster_height; ++y)
        for (int x = 0; x < raster_width; ++x)
            if (!(pixel(x, y) == vga_colours[0])) FAIL() << "pixel " << x << "," << y << " is " << pixel(x, y);
}

TEST_F(RasterTest, GlyphLandsInItsCellFromTheTopLeft) {
    at(3, 2) = Cell{'A', 0x1E};  // yellow on blue
    draw();
    const std::vector<std::string> letter_a = {
        ".........", ".........", "...#.....", "..###....", ".##.##...", "##...##..", "##...##..", "#######..",
        "##...##..", "##...##..", "##...##..", "##...##..", ".........", ".........", ".........", ".........",
    };
    EXPECT_EQ(cell_pixels(*image, 3, 2, vga_colours[14]), letter_a);
    // Here '#' marks the background. In a cell of exactly two colours this map is the reverse of
    // the glyph's, so equal characters at one place mean a pixel of some third colour.
    const std::vector<std::string> inverse_background = cell_pixels(*image, 3, 2, vga_colours[1]);
    for (int y = 0; y < raster_cell_height; ++y)
        for (int x = 0; x < raster_cell_width; ++x)
            EXPECT_NE(letter_a[y][x], inverse_background[y][x]) << "pixel " << x << "," << y << " is neither colour";
    // The cells around it keep the screen's black.
    expect_cell_filled(2, 2, vga_colours[0]);
    expect_cell_filled(4, 2, vga_colours[0]);
    expect_cell_filled(3, 1, vga_colours[0]);
    expect_cell_filled(3, 3, vga_colours[0]);
}

TEST_F(RasterTest, LastCellReachesTheImagesBottomRightCorner) {
    at(80, 25) = Cell{full_block, 0x0C};
    draw();
    expect_cell_filled(80, 25, vga_colours[12]);
    EXPECT_EQ(pixel(raster_width - 1, raster_height - 1), vga_colours[12]);
    // Pixel 720 - 9 - 1 = 710 is the last column of the neighbouring cell, which must stay black.
    EXPECT_EQ(pixel(raster_width - raster_cell_width - 1, raster_height - 1), vga_colours[0]);
}

TEST_F(RasterTest, NinthColumnRepeatsTheEighthOnlyForLineDrawingCharacters) {
    struct Case {
        const char* name;
        std::uint8_t ch;
        bool repeats;
    };
    // The range that repeats is 0xC0 to 0xDF. The cases take both of its ends, some characters
    // inside it and others outside on either side.
    const Case cases[] = {
        {"letter M, its eighth column lit", 'M', false},
        {"dark shade 0xB2, just below the range", 0xB2, false},
        {"corner 0xC0, first of the range", 0xC0, true},
        {"horizontal line 0xC4", 0xC4, true},
        {"double horizontal 0xCD", 0xCD, true},
        {"full block 0xDB", full_block, true},
        {"upper half 0xDF, last of the range", 0xDF, true},
        {"infinity 0xEC, past the range", 0xEC, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        at(10, 5) = Cell{c.ch, 0x0F};
        draw();
        const std::vector<std::string> lines = cell_pixels(*image, 10, 5, vga_colours[15]);
        bool eighth_lit = false;
        for (int y = 0; y < raster_cell_height; ++y) {
            SCOPED_TRACE("pixel row " + std::to_string(y) + ": " + lines[y]);
            // Counting from 0, index 7 is the eighth column and 8 the ninth. The ninth may be lit
            // only where the eighth is lit and the character repeats: a lit eighth pixel gives a
            // dark ninth for 'M' and a lit one for 0xC4.
            const bool eighth = lines[y][7] == '#';
            eighth_lit = eighth_lit || eighth;
            EXPECT_EQ(lines[y][8] == '#', c.repeats && eighth);
        }
        // A glyph with a dark eighth column would pass the row checks whether or not it repeats,
        // so such a case is refused.
        EXPECT_TRUE(eighth_lit) << "the case shows nothing: its glyph lights no pixel of the eighth column";
    }
}

TEST_F(RasterTest, LineDrawingJoinsAcrossCells) {
    for (int column = 20; column <= 22; ++column) at(column, 7) = Cell{0xC4, 0x0A};
    draw();
    const int y = 6 * raster_cell_height + 7;  // the line's pixel row in the font
    // Runs over x 171 to 197 at y 103, through the ninth columns 179, 188 and 197. A line that did
    // not repeat its eighth column would leave a gap at each of them.
    for (int x = 19 * raster_cell_width; x < 22 * raster_cell_width; ++x)
        EXPECT_EQ(pixel(x, y), vga_colours[10]) << "x " << x;
}

TEST_F(RasterTest, EveryColourAsForegroundAndBackground) {
    const char* names[16] = {"black", "blue", "green", "cyan", "red", "magenta", "brown", "light grey",
                             "dark grey", "light blue", "light green", "light cyan", "light red",
                             "light magenta", "yellow", "white"};
    for (int colour = 0; colour < 16; ++colour) {
        SCOPED_TRACE(names[colour]);
        // The block glyph hides its light grey background, so the entire cell shows the
        // foreground. With 0x70 the blink bit stays clear: colour 12 gives 0x7C.
        at(1 + colour, 1) = Cell{full_block, static_cast<std::uint8_t>(colour | 0x70)};
        // A background has only three bits, hence colours 0 to 7. Colour 3 gives 0x3F, whereas 8
        // << 4 would be 0x80, the blink bit.
        if (colour < 8) at(1 + colour, 2) = Cell{' ', static_cast<std::uint8_t>(colour << 4 | 0x0F)};
    }
    draw();
    for (int colour = 0; colour < 16; ++colour) {
        SCOPED_TRACE(names[colour]);
        expect_cell_filled(1 + colour, 1, vga_colours[colour]);
        if (colour < 8) expect_cell_filled(1 + colour, 2, vga_colours[colour]);
    }
}

TEST_F(RasterTest, BlinkShowsTheGlyphInOnePhaseAndOnlyTheBackgroundInTheOther) {
    struct Case {
        const char* name;
        bool blink_shown;
        Rgb blinking;  // what the blinking cell shows
    };
    const Case cases[] = {
        {"shown phase", true, vga_colours[15]},
        {"hidden phase", false, vga_colours[1]},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        at(5, 5) = Cell{full_block, 0x9F};  // blinking white on blue: the blink bit is no bright background
        at(6, 5) = Cell{full_block, 0x1F};  // the same without blink
        draw(c.blink_shown);
        expect_cell_filled(5, 5, c.blinking);
        // The neighbour without the blink bit must stay white in both phases, so hiding applies to
        // the blinking cell alone.
        expect_cell_filled(6, 5, vga_colours[15]);
    }
}

TEST_F(RasterTest, VisibleCursorUnderlinesItsCellInTheForeground) {
    at(40, 12) = Cell{'A', 0x4E};  // yellow on red
    draw(true, 40, 12, true);
    const std::vector<std::string> lines = cell_pixels(*image, 40, 12, vga_colours[14]);
    // The letter has no pixels in rows 12 to 15, so whatever is lit there comes from the cursor,
    // which takes the cell's yellow foreground and reaches into the ninth column.
    EXPECT_EQ(lines[13], ".........");
    EXPECT_EQ(lines[14], "#########");
    EXPECT_EQ(lines[15], "#########");
    EXPECT_EQ(lines[2], "...#.....");  // the glyph above it is untouched
}

TEST_F(RasterTest, HiddenOrOffScreenCursorDrawsNothing) {
    struct Case {
        const char* name;
        int column, row;
        bool visible;
    };
    // Each position lies one step outside the screen, whose columns end at 80 and rows at 25. A
    // cursor drawn there regardless would leave light grey pixels on the black image.
    const Case cases[] = {
        {"hidden", 1, 1, false},
        {"column 0", 0, 1, true},
        {"column 81", 81, 1, true},
        {"row 0", 1, 0, true},
        {"row 26", 1, 26, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cells.fill(Cell{' ', 0x07});
        // Filled again for each case, so that pixels painted by the case before cannot pass for
        // this one's.
        image->fill(0x42);
        draw(true, c.column, c.row, c.visible);
        for (int y = 0; y < raster_height; ++y)
            for (int x = 0; x < raster_width; ++x)
                if (!(pixel(x, y) == vga_colours[0])) FAIL() << "pixel " << x << "," << y << " is " << pixel(x, y);
    }
}

TEST_F(RasterTest, CanvasImageIsTheSamePixelsWithOpaqueAlpha) {
    // The casts keep the low byte: cell 100 gets character 700 - 512 = 188 and attribute 1300 -
    // 1280 = 20. As 7 and 13 are odd, the 2000 cells run through every character and every
    // attribute value, though not every pair.
    for (int i = 0; i < screen_columns * screen_rows; ++i)
        cells[static_cast<std::size_t>(i)] = Cell{static_cast<std::uint8_t>(i * 7), static_cast<std::uint8_t>(i * 13)};
    for (const bool blink_shown : {true, false}) {
        SCOPED_TRACE(blink_shown ? "blink shown" : "blink hidden");
        draw(blink_shown, 17, 9, true);
        const auto canvas = std::make_unique<RasterCanvasImage>();
        canvas->fill(0x42);
        raster_draw_rgba(cells, blink_shown, 17, 9, true, *canvas);
        // Pixel p starts at byte p * 3 in one image and p * 4 in the other. The 0x42 filled in
        // beforehand makes an alpha byte that was never written fail.
        for (std::size_t p = 0; p < static_cast<std::size_t>(raster_width) * raster_height; ++p) {
            const std::uint8_t* rgb = image->data() + p * 3;
            const std::uint8_t* rgba = canvas->data() + p * 4;
            if (rgb[0] != rgba[0] || rgb[1] != rgba[1] || rgb[2] != rgba[2] || rgba[3] != 0xFF)
                FAIL() << "pixel " << p % raster_width << "," << p / raster_width << " differs";
        }
    }
}

}  // namespace
