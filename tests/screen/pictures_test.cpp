// SPDX-License-Identifier: MIT
// The four built-in pictures: the cells each one writes, the cells other parts rely on, the rules
// of their code, and what draw_screen does around them.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/settings.h"
#include "screen/console.h"
#include "screen/pictures.h"
#include "screen_fixture.h"

namespace {

// No picture blinks, so no picture ever writes this cell: whatever still holds it was left alone.
constexpr Cell untouched{0xB1, 0x8D};

struct RowExtent {
    int least, most;  // the row is written from column 1 to a column in [least, most]; 0 = not at all
};

// One picture with what is expected of each of its rows. Tests look the rows up by screen row
// minus 1, so there must be 25 entries.
struct PictureCase {
    const char* name;
    const CrunchedScreen* picture;
    std::vector<RowExtent> rows;  // rows 1 to 25
};

// Expands pairs of a repeat count and an extent into one entry per row. For example, 23 rows of 78
// cells and 2 empty rows give 25 entries, and the counts of each picture must add up to 25.
std::vector<RowExtent> rows_of(std::initializer_list<std::pair<int, RowExtent>> spans) {
    std::vector<RowExtent> rows;
    for (const auto& [count, extent] : spans) rows.insert(rows.end(), static_cast<std::size_t>(count), extent);
    return rows;
}

// The table is built on the first call and shared by reference afterwards. It holds the addresses
// of the pictures, so a test can single one out by comparing pointers.
const std::vector<PictureCase>& pictures() {
    static const std::vector<PictureCase> cases = {
        {"MainScreen", &MainScreen, rows_of({{23, {78, 78}}, {2, {0, 0}}})},
        {"ExitScreen", &ExitScreen,
         rows_of({{1, {10, 10}}, {1, {0, 0}}, {1, {45, 45}}, {1, {79, 79}}, {1, {77, 77}}, {5, {80, 80}},
                  {1, {78, 78}}, {1, {79, 79}}, {13, {0, 0}}})},
        {"ViewerHeaderScreen", &ViewerHeaderScreen, rows_of({{6, {80, 80}}, {19, {0, 0}}})},
        {"VoteScreen", &VoteScreen,
         rows_of({{1, {27, 27}}, {22, {74, 79}}, {1, {67, 67}}, {1, {0, 0}}})},
    };
    return cases;
}

// Reads the console's own cells with one-based coordinates, so it also works after a direct
// uncrunch with no run around it. Column 1 of row 1 is index 0, and column 80 of row 25 is index
// 1999.
Cell at(int column, int row) { return console.cells[static_cast<std::size_t>((row - 1) * screen_columns + column - 1)]; }

class PicturesTest : public ScreenFixture {
protected:
    // The base class prepares a blank screen, so the marker cells have to be filled in after it.
    void SetUp() override {
        ScreenFixture::SetUp();
        console.cells.fill(untouched);
    }
    // Draws the picture over untouched cells, text_attr 0x1C and the cursor at (40, 20), and shows it.
    void draw(const CrunchedScreen& picture) {
        run([&] {
            // Filling again here lets one test draw several pictures in turn without cells of the
            // earlier one showing through.
            console.cells.fill(untouched);
            // Neither this colour nor the cursor position is a starting value, so a change or a
            // reset by draw_screen would show.
            console.text_attr = 0x1C;
            goto_xy(40, 20);
            draw_screen(picture);
        });
    }
};

TEST_F(PicturesTest, EachWritesItsRowsFromColumnOneWithoutAGap) {
    for (const PictureCase& p : pictures()) {
        SCOPED_TRACE(p.name);
        console.cells.fill(untouched);
        // The decoder is called directly, because draw_screen would clear the screen for
        // MainScreen and no marker cell would be left to measure by.
        uncrunch(p.picture->data, p.picture->length, 0);
        for (int row = 1; row <= screen_rows; ++row) {
            SCOPED_TRACE("row " + std::to_string(row));
            // Counts the unbroken stretch of written cells from column 1. An extent of {0, 0}
            // therefore demands that the row's first cell is untouched.
            int written = 0;
            while (written < screen_columns && !(at(written + 1, row) == untouched)) ++written;
            const RowExtent want = p.rows[static_cast<std::size_t>(row - 1)];
            EXPECT_GE(written, want.least);
            EXPECT_LE(written, want.most);
            // The count stopped at the first untouched cell, so a written cell further right means
            // a gap. One report per row is enough, hence the break.
            for (int column = written + 1; column <= screen_columns; ++column)
                if (!(at(column, row) == untouched)) {
                    ADD_FAILURE() << "column " << column << " is written after a gap";
                    break;
                }
        }
    }
}

// Walks a picture's code without drawing it: the opening colours, the closing new line, the codes
// a picture never uses, complete runs, and no row past column 80 or into row 25.
TEST_F(PicturesTest, EachKeepsTheRulesOfAPicturesCode) {
    for (const PictureCase& p : pictures()) {
        SCOPED_TRACE(p.name);
        const std::uint8_t* d = p.picture->data;
        const int length = p.picture->length;
        // Stops the test before the first, second and last bytes are looked at if there are too
        // few of them.
        ASSERT_GE(length, 3);
        EXPECT_LE(d[0], 15) << "the first byte is a foreground code";
        EXPECT_TRUE(d[1] >= 16 && d[1] <= 23) << "the second byte is a background code";
        EXPECT_EQ(d[length - 1], 24) << "the last byte is a new-line code";
        int row = 1, column = 1;  // where the next cell goes, within the picture's current row
        for (int i = 0; i < length;) {
            const std::uint8_t b = d[i];
            // cells is how many screen cells the code at i fills, and taken is how many bytes it
            // uses. A colour code keeps the defaults: no cells, one byte.
            int cells = 0, taken = 1;
            // Code 27 toggles blink and codes 28 to 31 do nothing, so a picture has no use for
            // them.
            if (b == 27 || (b >= 28 && b <= 31)) ADD_FAILURE() << "byte " << i << " is code " << int(b);
            if (b == 24) ++row, column = 1;
            // A blank run is the code and a count, and the count is stored one too low: 25, 2
            // stands for 3 blanks in two bytes.
            if (b == 25) cells = d[i + 1] + 1, taken = 2;
            // A character run has the character as a third byte: 26, 89, 45 stands for 90 cells of
            // character 45. Skipping all three bytes keeps the operands from being taken for
            // codes.
            if (b == 26) cells = d[i + 1] + 1, taken = 3;
            if (b >= 32) cells = 1;
            ASSERT_LE(i + taken, length) << "the run at byte " << i << " is cut short";
            if (cells > 0) {
                // The last cell of a run is column + cells - 1, so 80 cells from column 1 end
                // exactly at column 80 and pass.
                EXPECT_LE(column + cells - 1, screen_columns) << "row " << row << " runs past column 80 at byte " << i;
                EXPECT_LT(row, screen_rows) << "byte " << i << " writes into row 25";
            }
            // The column may reach 81 after a full row. That is allowed as long as a new-line code
            // comes before the next cell.
            column += cells;
            i += taken;
        }
    }
}

// The picture covers columns 1 to 78 of rows 1 to 23. The blanks in 0x1C in the two columns beside
// it and the two rows below it can only come from a clear made in text_attr.
TEST_F(PicturesTest, MainScreenClearsInTextAttrFirstAndLeavesTheCursorAtTheTop) {
    draw(MainScreen);
    expect_cursor(1, 1);
    EXPECT_EQ(console.text_attr, 0x1C);
    for (int row = 1; row <= 23; ++row) expect_text(79, row, "  ", 0x1C);
    for (int row = 24; row <= 25; ++row) expect_text(1, row, std::string(80, ' '), 0x1C);
}

TEST_F(PicturesTest, TheOtherPicturesClearNothingAndKeepCursorAndTextAttr) {
    for (const PictureCase& p : pictures()) {
        // MainScreen is the picture that clears the screen first, so its result cannot equal the
        // bare decoding.
        if (p.picture == &MainScreen) continue;
        SCOPED_TRACE(p.name);
        console.cells.fill(untouched);
        uncrunch(p.picture->data, p.picture->length, 0);
        // This must be a copy, since draw fills the same console cells again.
        const CellScreen alone = console.cells;
        draw(*p.picture);
        expect_cursor(40, 20);
        EXPECT_EQ(console.text_attr, 0x1C);
        // The whole screen is compared, marker cells included, so a clear or a single stray cell
        // makes the two differ.
        EXPECT_TRUE(frame().cells == alone) << "draw_screen draws more or less than the picture's own cells";
    }
}

TEST_F(PicturesTest, ViewerHeaderChangesRowsOneToSixOnly) {
    draw(ViewerHeaderScreen);
    // This cell is left out of the fixed texts of the header, because any of the three shade
    // characters 176 to 178 will do here.
    const Cell end_of_track = cell(80, 5);
    EXPECT_TRUE(end_of_track.ch >= 176 && end_of_track.ch <= 178 && end_of_track.attr == 0x71)
        << "a shade in 0x71 closes the progress track\n" << describe_row(5);
    for (int row = 1; row <= 25; ++row)
        for (int column = 1; column <= screen_columns; ++column)
            if ((row <= 6) == (cell(column, row) == untouched)) {
                ADD_FAILURE() << "cell (" << column << ", " << row << ")\n" << describe_row(row);
                // The break leaves the inner loop alone, so the row is pushed past 25 to end the
                // outer loop as well, after one report.
                row = 26;
                break;
            }
}

// A stretch of text on one row, starting at the given column and in a single attribute. Text in
// two colours needs two entries, such as a question and its question mark.
struct Fixed {
    int column, row;
    std::string text;
    std::uint8_t attr;
};

std::string repeat(int count, char c) { return std::string(static_cast<std::size_t>(count), c); }

// Each fixed text, and every cell of the picture's rows that is not fixed, whose attribute must be
// one of `art_attrs` (when the list is given).
struct FixedCase {
    const char* name;
    const CrunchedScreen* picture;
    std::vector<Fixed> fixed;
    std::vector<int> art_rows;
    // Captureless lambdas convert to this pointer. A null pointer skips the check of the art
    // cells.
    bool (*art_attr_ok)(std::uint8_t);
    // MainScreen sets this to 78, because columns 79 and 80 hold the blanks of the clear in 0x1C,
    // whose background 1 is not among the picture's colours.
    int art_last_column = screen_columns;
};

// Lists one or two inclusive ranges of rows. The default second range runs from 0 to -1 and so is
// empty, while 1, 10, 12, 24 gives rows 1 to 10 and 12 to 24 and skips row 11.
std::vector<int> rows_from(int first, int last, int first_again = 0, int last_again = -1) {
    std::vector<int> rows;
    for (int r = first; r <= last; ++r) rows.push_back(r);
    for (int r = first_again; r <= last_again; ++r) rows.push_back(r);
    return rows;
}

// Splits the attribute into foreground and background: 0x2A is foreground 10 on background 2. The
// shift binds tighter than the mask, and a set blink bit fails whatever the colours are.
bool attr_in_colours(std::uint8_t attr, std::set<int> foregrounds, std::set<int> backgrounds) {
    return foregrounds.count(attr & 0x0F) && backgrounds.count(attr >> 4 & 0x07) && !(attr & 0x80);
}

TEST_F(PicturesTest, EveryFixedCellHoldsItsCharacterAndAttribute) {
    // The blank stretches matter as much as the text: in these cells the art must leave plain
    // blanks in exactly this attribute.
    std::vector<Fixed> main_panel = {
        {54, 8, repeat(16, ' '), 0x07}, {55, 9, repeat(18, ' '), 0x07},  {55, 10, repeat(19, ' '), 0x07},
        {54, 11, repeat(18, ' '), 0x07}, {52, 12, repeat(20, ' '), 0x07}, {54, 13, repeat(18, ' '), 0x07},
        {56, 14, repeat(17, ' '), 0x07}, {54, 15, repeat(5, ' '), 0x07},  {60, 15, repeat(12, ' '), 0x07},
        {54, 4, " ", 0x77},              {55, 4, "quillmere issue #1", 0x7F}, {73, 4, " ", 0x7F},
        {58, 23, "  ", 0x77},            {73, 23, "    ", 0x7F},
    };
    std::vector<Fixed> exit_cells = {{1, 1, "*quillmere", 0x2A}, {69, 12, "  e m a g  ", 0x3B}};
    // One column for each of the nine letters placed on row 4. They are in 0x08, which the art
    // check of this picture would refuse, so they must be listed as fixed.
    const int letter_columns[] = {16, 19, 36, 39, 46, 58, 61, 65, 79};
    for (int k = 0; k < 9; ++k) exit_cells.push_back({letter_columns[k], 4, std::string(1, "quillmere"[k]), 0x08});
    // The line on row 5 covers columns 62 to 79. Column 80 closes it with a shade and is checked
    // in a test of its own.
    const std::vector<Fixed> header_cells = {
        {62, 4, "percent", 0x78},         {69, 4, repeat(9, ' '), 0x78},   {62, 5, repeat(18, '\xC4'), 0x71},
        {1, 6, " ", 0x21},                {2, 6, "title", 0x2A},           {7, 6, ":", 0x28},
        {8, 6, repeat(29, ' '), 0x28},    {43, 6, "author", 0x78},         {49, 6, ":", 0x7F},
        {50, 6, repeat(31, ' '), 0x7F},
    };
    // The dots fill the space between their brackets exactly: 33 to 50 is 18 cells, 28 to 56 is 29
    // and 25 to 59 is 35. A change to a field's width has to move its closing bracket too.
    std::vector<Fixed> vote_cells = {
        {43, 5, "quillmere issue ", 0x0F}, {59, 5, "#", 0x09}, {60, 5, "2", 0x07},
        {43, 6, "voting question ", 0x0F}, {59, 6, "#", 0x09}, {60, 6, "3", 0x07},
        {36, 8, "please send your vote file to any", 0x0F},
        {36, 9, "of the following", 0x0F},     {52, 9, ":", 0x09},
        {32, 14, "What is your handle", 0x0F}, {51, 14, "?", 0x09},
        {27, 16, "Would you pay cash for an ansi", 0x0F}, {57, 16, "?", 0x09},
        {24, 18, "If so what is the most you would pay", 0x0F}, {60, 18, "?", 0x09},
        {32, 15, "[", 0x0F}, {33, 15, repeat(18, '.'), 0x07}, {51, 15, "]", 0x0F},
        {27, 17, "[", 0x0F}, {28, 17, repeat(29, '.'), 0x07}, {57, 17, "]", 0x0F},
        {24, 19, "[", 0x0F}, {25, 19, repeat(35, '.'), 0x07}, {60, 19, "]", 0x0F},
        {7, 20, repeat(68, ' '), 0x07},
    };
    // These four letters stand in column 1 of rows 2, 4, 6 and 8, and the next five in column 2 of
    // rows 1, 3, 5, 7 and 9, so no row holds two of them.
    for (int k = 0; k < 4; ++k) vote_cells.push_back({1, 2 + 2 * k, std::string(1, "quil"[k]), 0x01});
    for (int k = 0; k < 5; ++k) vote_cells.push_back({2, 1 + 2 * k, std::string(1, "lmere"[k]), 0x01});
    // The expected cells are built from the setting itself, so a changed address makes this test
    // fail until the picture is redrawn to match. Letters and digits are in 0x0F and the
    // punctuation between them in 0x09.
    for (std::size_t k = 0; k < contact_address.size(); ++k) {
        const char c = contact_address[k];
        vote_cells.push_back({38 + static_cast<int>(k), 10, std::string(1, c),
                              static_cast<std::uint8_t>(std::isalnum(static_cast<unsigned char>(c)) ? 0x0F : 0x09)});
    }

    const FixedCase cases[] = {
        {"MainScreen", &MainScreen, main_panel, rows_from(1, 23),
         [](std::uint8_t a) { return attr_in_colours(a, {0, 2, 4, 6, 7, 8, 10, 12, 14, 15}, {0, 2, 4, 6, 7}); },
         78},
        {"ExitScreen", &ExitScreen, exit_cells, rows_from(3, 12),
         [](std::uint8_t a) { return a == 0x0A || a == 0x0B; }},
        {"ViewerHeaderScreen", &ViewerHeaderScreen, header_cells, rows_from(1, 5),
         [](std::uint8_t a) { return a == 0x71 || attr_in_colours(a, {0, 2, 7, 10}, {0, 2, 7}); }},
        // Row 11, the board and its number, has a test of its own.
        {"VoteScreen", &VoteScreen, vote_cells, rows_from(1, 10, 12, 24),
         [](std::uint8_t a) { return attr_in_colours(a, {1, 7, 8, 9}, {0}); }},
    };
    for (const FixedCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears away the previous picture and sets the marker cells again before the next one is
        // drawn.
        SetUp();
        draw(*c.picture);
        std::set<std::pair<int, int>> fixed_cells;
        for (const Fixed& f : c.fixed) {
            expect_text(f.column, f.row, f.text, f.attr);
            // Each cell of the text is noted one by one, so the art check below can pass over
            // exactly these.
            for (int k = 0; k < static_cast<int>(f.text.size()); ++k) fixed_cells.insert({f.column + k, f.row});
        }
        if (!c.art_attr_ok) continue;
        for (int row : c.art_rows)
            for (int column = 1; column <= c.art_last_column; ++column) {
                const Cell x = cell(column, row);
                // Fixed cells have been checked above, and a cell still holding the marker was
                // never written, so neither has an art colour to judge.
                if (fixed_cells.count({column, row}) || x == untouched) continue;
                EXPECT_TRUE(c.art_attr_ok(x.attr)) << "art cell (" << column << ", " << row << ") in 0x" << std::hex
                                                   << int(x.attr) << "\n" << describe_row(row);
            }
    }
}

TEST_F(PicturesTest, MainScreenCarriesAThirteenCharacterSignature) {
    draw(MainScreen);
    // The signature is read from the screen and then compared with itself, which leaves its
    // characters free but pins the attribute of all 13 cells. Blanks at either end would mean that
    // it is shorter than 13 or has shifted.
    const std::string signature = text_at(60, 23, 13);
    expect_text(60, 23, signature, 0x7F);
    EXPECT_NE(signature.front(), ' ');
    EXPECT_NE(signature.back(), ' ');
}

TEST_F(PicturesTest, MainScreenIsMostlyLightGreyFullBlocks) {
    draw(MainScreen);
    int blocks = 0;
    for (int row = 1; row <= 23; ++row)
        for (int column = 1; column <= 78; ++column) blocks += cell(column, row) == Cell{219, 0x07};
    // The area is 23 * 78 = 1794 cells, so more than 897 of them must be full blocks in 0x07.
    EXPECT_GT(blocks, 23 * 78 / 2);
}

TEST_F(PicturesTest, VoteScreenCarriesTheArtistsTagAndABoardWithItsNumber) {
    draw(VoteScreen);
    // The four characters may be anything but blanks; comparing them with themselves checks their
    // attribute.
    const std::string tag = text_at(8, 1, 4);
    expect_text(8, 1, tag, 0x01);
    EXPECT_EQ(tag.find(' '), std::string::npos) << tag;

    // Row 11 from column 38: a name, one blank, a number of digits and hyphens.
    const std::string line = text_at(38, 11, 40);
    // The first blank divides the name from the number, so the name itself cannot contain one.
    const std::size_t blank = line.find(' ');
    // Both assertions must hold before the slicing below: without a blank, or with an empty name,
    // the positions would mean nothing.
    ASSERT_NE(blank, std::string::npos);
    ASSERT_GT(blank, 0u);
    std::size_t end = blank + 1;
    while (end < line.size() && (std::isdigit(static_cast<unsigned char>(line[end])) || line[end] == '-')) ++end;
    // With a name of five characters, blank is 5 and the number starts at index 6, which is column
    // 44.
    const std::string number = line.substr(blank + 1, end - blank - 1);
    EXPECT_NE(number.find("555"), std::string::npos) << "a number that can never be dialled: " << number;
    // The number has to end at a blank or at the end of the 40 cells read, so no other character
    // may be attached to it.
    EXPECT_TRUE(end == line.size() || line[end] == ' ') << line;
    expect_text(38, 11, line.substr(0, blank), 0x0F);
    // The cells are checked one at a time because hyphens and digits differ in colour.
    for (std::size_t k = 0; k < number.size(); ++k)
        expect_text(38 + static_cast<int>(blank + 1 + k), 11, std::string(1, number[k]),
                    number[k] == '-' ? 0x09 : 0x07);
}

}  // namespace
