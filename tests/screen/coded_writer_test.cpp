// SPDX-License-Identifier: MIT
// The colour-code writer: which characters are written, in which attributes, and what text_attr is
// left at, for the codes that match and the ones that do not.
#include <gtest/gtest.h>

#include "screen/coded_writer.h"
#include "screen_fixture.h"

namespace {

// Runs the colour-code writer on the emulated screen and then reads back the cells, the cursor and
// the attribute it leaves in the console. Each call starts from white on black, whatever text_attr
// held before. A bar with two digits sets the whole attribute, while a bar with B and a digit lays
// a background over the last such number. The later tests cover control characters, line ends and
// the longest string the parameter can hold.
class CodedWriterTest : public ScreenFixture {};

// The size of attrs decides how many cells are compared, so it has to match the length of text.
struct Written {
    std::string text;                 // the characters on row 1 from column 1
    std::vector<std::uint8_t> attrs;  // their attributes, one each
    std::uint8_t attr_after;
};

TEST_F(CodedWriterTest, WritesTextAndActsOnItsCodes) {
    struct Row {
        const char* name;
        std::string input;
        Written expected;
    };
    const std::uint8_t W = 0x0F;
    // A background is added as 16 times its digit to the remembered number: 10 with B2 gives 10 +
    // 32 = 0x2A, and 19 with B7 gives 19 + 112 = 0x83. The remembered number survives a background
    // code, so after 08 and B7, B1 gives 8 + 16 = 0x18.
    const Row rows[] = {
        {"empty", "", {"", {}, 0x0F}},
        {"plain text in white on black", "abc", {"abc", {W, W, W}, 0x0F}},
        {"title colours", "|10|B2ok", {"ok", {0x2A, 0x2A}, 0x2A}},
        {"background before any foreground", "|B7x", {"x", {0x7F}, 0x7F}},
        {"foreground resets the background", "|B2|10x", {"x", {0x0A}, 0x0A}},
        {"16 is black on blue", "|16x", {"x", {0x10}, 0x10}},
        {"19 with B7 carries into the blink bit", "|19|B7x", {"x", {0x83}, 0x83}},
        {"background twice over the remembered number", "|08|B7x|B1y", {"xy", {0x78, 0x18}, 0x18}},
        {"a code alone writes nothing", "|07", {"", {}, 0x07}},
        {"|2 is no code", "|20x", {"|20x", {W, W, W, W}, 0x0F}},
        {"|1x fails as three", "|1x", {"|1x", {W, W, W}, 0x0F}},
        {"|B8 fails as three", "|B8x", {"|B8x", {W, W, W, W}, 0x0F}},
        {"lower-case b starts nothing", "|b7", {"|b7", {W, W, W}, 0x0F}},
        {"a doubled bar is no escape", "||10", {"||10", {W, W, W, W}, 0x0F}},
        {"a failed code swallows the next bar", "|1|05", {"|1|05", {W, W, W, W, W}, 0x0F}},
        {"bar at the end", "ab|", {"ab|", {W, W, W}, 0x0F}},
        {"bar and digit at the end", "ab|1", {"ab|1", {W, W, W, W}, 0x0F}},
        {"bar and B at the end", "ab|B", {"ab|B", {W, W, W, W}, 0x0F}},
        {"the pause prompt", "|09[|15pause|09]",
         {"[pause]", {0x09, W, W, W, W, W, 0x09}, 0x09}},
        {"a failed code keeps the attribute of the moment", "|12a|1xb", {"a|1xb", {0x0C, 0x0C, 0x0C, 0x0C, 0x0C}, 0x0C}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row needs a blank screen with the cursor at home, or the text of the row before
        // would still be there.
        SetUp();
        console.text_attr = 0x47;  // never carried into the call
        run([&] { write_coded(BoundedString<255>(row.input)); });
        expect_text(1, 1, row.expected.text);
        for (std::size_t i = 0; i < row.expected.attrs.size(); ++i)
            EXPECT_EQ(cell(1 + static_cast<int>(i), 1).attr, row.expected.attrs[i]) << "column " << i + 1;
        // The cell after the text must still be blank in the starting grey, which shows that no
        // part of a code leaked onto the screen.
        expect_cell(1 + static_cast<int>(row.expected.text.size()), 1, ' ', 0x07);
        EXPECT_EQ(console.text_attr, row.expected.attr_after);
        expect_cursor(1 + static_cast<int>(row.expected.text.size()), 1);
    }
}

// The carriage return puts X over the a and leaves the cursor in column 2. The line feed keeps
// that column, so y lands at column 2 of row 3.
TEST_F(CodedWriterTest, ControlCharactersActAsTheConsoleDefinesThem) {
    run([] {
        goto_xy(1, 2);
        write_coded(BoundedString<255>("abcd\rX\ny"));
    });
    expect_text(1, 2, "Xbcd");
    expect_text(2, 3, "y");
    expect_cursor(3, 3);
}

TEST_F(CodedWriterTest, LineEndsMoveToTheNextRowAndAFullRowLeavesOneEmpty) {
    run([] {
        goto_xy(1, 1);
        write_coded_line(BoundedString<255>("|14hi"));
        write_coded_line(BoundedString<255>(""));
        // The 80th character already wraps the cursor to row 4, and the line end then moves it to
        // row 5. That is why row 4 stays empty.
        write_coded_line(BoundedString<255>(std::string(80, 'x')));
        write_text("after");
    });
    expect_text(1, 1, "hi", 0x0E);
    expect_text(1, 3, std::string(80, 'x'), 0x0F);
    expect_text(1, 4, std::string(80, ' '));
    expect_text(1, 5, "after");
}

// 255 is 3 * 80 + 15, so three rows are full and the cursor stops at column 16 of row 4. The blank
// checked after the last q shows that nothing is written twice.
TEST_F(CodedWriterTest, AStringOf255CharactersIsWrittenOnce) {
    run([] {
        goto_xy(1, 1);
        write_coded(BoundedString<255>(std::string(255, 'q')));
    });
    for (int r = 1; r <= 3; ++r) expect_text(1, r, std::string(80, 'q'));
    expect_text(1, 4, std::string(15, 'q') + " ");
    expect_cursor(16, 4);
}

}  // namespace
