// SPDX-License-Identifier: MIT
// The line input field on the emulated console: what each key sequence leaves in the text and on
// the screen. The field's row is drawn first as a picture would draw it, fill characters in 0x08,
// and text_attr starts as 0x1F so that the field's colour shows which cells it wrote.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screen_fixture.h"
#include "voting/line_field.h"

namespace {

// Feeds scripted keys to read_field through the screen fixture and compares what comes back and
// what stays on the console. The table test covers single key sequences: text, cells, cursor,
// bells and the attribute left behind. The other tests cover how colours combine, two calls in a
// row, and the longest field. Within a table row the order matters: SetUp clears the console, then
// the starting attribute and keys are set, and only then does run call the field.
class LineFieldTest : public ScreenFixture {};

constexpr int field_column = 10;
constexpr int field_row = 5;
constexpr std::uint8_t picture_attr = 0x08;

// Cells of one row from a column: the characters, and per cell 'e' for the field's echo
// attribute or '-' for the attribute that was there before.
struct RowExpect {
    int column;
    int row;
    // A row expecting a 0 byte needs the s suffix on its literal, because a plain literal would
    // end the string at that byte.
    std::string chars;
    // Read by index alongside chars: "eee---" from column 10 means columns 10 to 12 were written
    // by the field and 13 to 15 were left alone.
    std::string attrs;
};

struct Case {
    const char* name;
    // Also the number of fill cells the test draws before the call, so with 0 the row stays blank.
    std::uint8_t max_length;
    std::uint8_t color;
    std::vector<int> keys;
    // The returned text, without the Enter. It can differ from the cells: a 7 is kept here but
    // draws nothing.
    std::string text;
    std::vector<RowExpect> rows;
    // Where the cursor rests after Enter: three characters typed from column 10 leave it at 13,
    // and a full field of 5 leaves it at 15, one past the last cell.
    int cursor_column;
    int cursor_row;
    int bells;
};

using namespace std::string_literals;

const int up = scripted_up;  // gives 0, then 72 ("H")

// Text and screen are checked separately because they can drift apart. After a, b, 7 and Backspace
// the text loses the 7 and stays "ab", while the cursor steps from column 12 back to 11 and the b
// there becomes a fill character. An erased cell keeps the field's colour, hence 'e' under a '.'.
const Case cases[] = {
    {"Enter first returns nothing and draws nothing", 18, 7, {key::enter}, "",
     {{field_column, field_row, std::string(18, '.'), std::string(18, '-')}}, field_column, field_row, 0},
    {"Backspace on an empty field does nothing", 18, 7, {key::backspace, key::backspace, key::enter}, "",
     {{field_column, field_row, std::string(18, '.'), std::string(18, '-')}}, field_column, field_row, 0},
    {"typed characters are echoed in the field's colour", 18, 7, {'a', 'b', 'c', key::enter}, "abc",
     {{field_column, field_row, "abc...", "eee---"}}, 13, field_row, 0},
    {"a full field drops further keys without echo", 5, 7, {'a', 'b', 'c', 'd', 'e', 'f', 'g', key::enter}, "abcde",
     {{field_column, field_row, "abcde ", "eeeee-"}}, 15, field_row, 0},
    {"Backspace on a full field shows the fill in the field's colour", 5, 7, {'a', 'b', 'c', 'd', 'e', 'f', key::backspace, key::enter},
     "abcd", {{field_column, field_row, "abcd. ", "eeeee-"}}, 14, field_row, 0},
    {"after Backspace on a full field one more character is taken", 5, 7,
     {'a', 'b', 'c', 'd', 'e', key::backspace, 'Z', 'Y', key::enter}, "abcdZ", {{field_column, field_row, "abcdZ ", "eeeee-"}}, 15,
     field_row, 0},
    {"Backspace steps over what was typed, one cell each", 18, 7, {'a', 'b', 'c', key::backspace, key::backspace, 'x', key::enter}, "ax",
     {{field_column, field_row, "ax....", "eee---"}}, 12, field_row, 0},
    {"an extended key takes two places and draws two cells", 18, 7, {'a', up, key::enter}, "a\0H"s,
     {{field_column, field_row, "a\0H..."s, "eee---"}}, 13, field_row, 0},
    {"an extended key with one place left keeps only its 0", 3, 7, {'a', 'b', up, key::enter}, "ab\0"s,
     {{field_column, field_row, "ab\0 "s, "eee-"}}, 13, field_row, 0},
    {"7 is kept in the text, rings and takes no cell", 18, 7, {'a', 7, 'b', key::enter}, "a\ab",
     {{field_column, field_row, "ab....", "ee----"}}, 12, field_row, 1},
    {"Backspace after 7 removes the 7 but erases the last visible cell", 18, 7, {'a', 'b', 7, key::backspace, key::enter}, "ab",
     {{field_column, field_row, "a.....", "ee----"}}, 11, field_row, 1},
    {"10 is kept in the text and moves the echo one row down", 18, 7, {'a', 'b', 10, 'c', key::enter}, "ab\nc",
     {{field_column, field_row, "ab....", "ee----"}, {field_column, field_row + 1, "  c ", "--e-"}}, 13,
     field_row + 1, 0},
    {"maximum length 0 takes nothing", 0, 7, {'a', up, key::escape, key::backspace, key::enter}, "",
     {{field_column, field_row, "    ", "----"}}, field_column, field_row, 0},
    {"Esc is an ordinary character", 18, 7, {key::escape, 'x', key::enter}, "\x1bx",
     {{field_column, field_row, "\x1bx..", "ee--"}}, 12, field_row, 0},
    {"tab and 255 are drawn as characters", 18, 7, {key::tab, 255, key::enter}, "\t\xff",
     {{field_column, field_row, "\t\xff..", "ee--"}}, 12, field_row, 0},
};

TEST_F(LineFieldTest, KeySequencesLeaveTheirTextAndCells) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The framework calls SetUp once per test, not per table row, so without this call cells
        // and cursor from the previous row would carry over.
        SetUp();
        for (int i = 0; i < c.max_length; ++i) console_cell(field_column + i, field_row) = Cell{'.', picture_attr};
        console.text_attr = 0x1F;
        scripted_keys(c.keys);
        BoundedString<255> text;
        run([&] { text = read_field(field_column, field_row, c.max_length, c.color, '.'); });
        EXPECT_EQ(std::string(text.view()), c.text);
        // Shows that the field read on to Enter, including keys it dropped because it was full.
        EXPECT_EQ(scripted_keys_left(), 0u);
        // set_text_color(7) over 0x1F keeps the blue background.
        const std::uint8_t echo_attr = 0x17;
        // Holds for rows that echo nothing too, so the colour must be set even when Enter is the
        // first key.
        EXPECT_EQ(console.text_attr, echo_attr);
        for (const RowExpect& r : c.rows) {
            expect_text(r.column, r.row, r.chars);
            for (std::size_t i = 0; i < r.attrs.size(); ++i) {
                const int column = r.column + static_cast<int>(i);
                const Cell x = cell(column, r.row);
                const bool echoed = r.attrs[i] == 'e';
                // No lower bound is needed on the column, since each expected row starts at
                // field_column.
                const bool in_field = r.row == field_row && column < field_column + c.max_length;
                // Cells past the field's end or on the row below were never painted with fill, so
                // they still have the blank screen's 0x07. With a length of 5 that begins at
                // column 15.
                const std::uint8_t before = in_field ? picture_attr : 0x07;
                // The casts make a failure print numbers, as a std::uint8_t would be shown as a
                // character.
                EXPECT_EQ(int(x.attr), int(echoed ? echo_attr : before))
                    << "attribute of (" << column << ", " << r.row << ")\n" << describe_row(r.row);
            }
        }
        expect_cursor(c.cursor_column, c.cursor_row);
        EXPECT_EQ(scripted_bells(), c.bells);
    }
}

TEST_F(LineFieldTest, ColourKeepsTheBackgroundAndBlinksAbove15) {
    struct Row {
        const char* name;
        std::uint8_t start_attr;
        std::uint8_t color;
        std::uint8_t echo_attr;
    };
    // The background bits stay and the rest is replaced. For 20 over 0x2F: 20 mod 16 is 4, the
    // background gives 0x20 and blink adds 0x80, which makes 0xA4.
    const Row rows[] = {
        {"light grey on blue", 0x1F, 7, 0x17},
        {"blink was set and is cleared", 0x9F, 14, 0x1E},
        {"above 15: foreground mod 16 and blink", 0x2F, 20, 0xA4},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetUp();
        console.text_attr = row.start_attr;
        scripted_keys({'q', key::enter});
        run([&] { read_field(3, 4, 10, row.color, '_'); });
        expect_cell(3, 4, 'q', row.echo_attr);
        EXPECT_EQ(console.text_attr, row.echo_attr);
    }
}

TEST_F(LineFieldTest, EachCallStartsEmptyWhereverTheCursorWas) {
    goto_xy(70, 20);
    // One queue serves both calls: the first must stop at its Enter and leave the c for the
    // second.
    scripted_keys({'a', 'b', key::enter, 'c', key::enter});
    BoundedString<255> first, second;
    run([&] {
        first = read_field(field_column, field_row, 18, 7, '.');
        second = read_field(field_column, field_row + 2, 18, 7, '.');
    });
    EXPECT_EQ(first, "ab");
    EXPECT_EQ(second, "c");
    expect_text(field_column, field_row, "ab");
    expect_text(field_column, field_row + 2, "c");
    expect_cursor(field_column + 1, field_row + 2);
}

TEST_F(LineFieldTest, LongestFieldTakes254Characters) {
    struct Row {
        const char* name;
        std::uint8_t max_length;
    };
    const Row rows[] = {{"254, the longest there is", 254}, {"255 is taken as 254", 255}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetUp();
        // More keys than any field can take, so the length limit ends the text and not the Enter;
        // 46 of the 300 are dropped.
        scripted_keys(std::vector<int>(300, 'k'));
        // Relies on this call adding to the queued keys; if it replaced them, the text would come
        // back empty.
        scripted_keys({key::enter});
        BoundedString<255> text;
        run([&] { text = read_field(1, 1, row.max_length, 7, '.'); });
        EXPECT_EQ(std::string(text.view()), std::string(254, 'k'));
        // 254 cells from (1, 1): three full rows and 14 cells of the fourth.
        expect_cursor(15, 4);
    }
}

}  // namespace
