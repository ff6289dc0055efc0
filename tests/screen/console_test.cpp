// SPDX-License-Identifier: MIT
// The console's operations on the emulated screen: the write rules, scrolling, the row moves, the
// cursor and colours, and the break at a write.
#include <gtest/gtest.h>

#include "screen_fixture.h"

namespace {

// Drives the console's operations inside the fixture's run and then compares the emulated screen,
// cursor and colours with what is expected. Columns and rows count from 1, and written or blanked
// cells take the console's current text_attr, which the tests change between steps to tell old
// cells from new ones. Tests that loop over cases call SetUp again, so each case begins on a blank
// screen.
class ConsoleTest : public ScreenFixture {};

TEST_F(ConsoleTest, StartsBlankInLightGreyWithTheUnderlineCursor) {
    run([] {});
    for (int r = 1; r <= 25; ++r) expect_text(1, r, std::string(80, ' '), 0x07);
    expect_cursor(1, 1);
    EXPECT_EQ(console.text_attr, 0x07);
    EXPECT_TRUE(frame().cursor_visible);
}

// Two rows traced: from column 3, "ab" ends at column 5, the line feed keeps that column, and "cd"
// fills columns 5 and 6 of row 2. From column 79, a and b fill the row and c wraps to column 1 of
// row 2.
TEST_F(ConsoleTest, WriteTextFollowsTheControlCodeRules) {
    struct Row {
        const char* name;
        int x, y;
        std::string text;
        int end_x, end_y;
        // An empty string skips the check of the row's text, as for the 80 characters that leave
        // the cursor on a row with nothing in it.
        std::string row_text;  // row end_y from column 1
        // The bells this row alone must ring; the count has to start from zero again after SetUp.
        int bells;
    };
    const Row rows[] = {
        {"plain characters", 1, 1, "abc", 4, 1, "abc ", 0},
        {"bell takes no cell", 1, 1, "a\x07" "b", 3, 1, "ab ", 1},
        {"backspace erases nothing", 1, 1, "abc\x08\x08", 2, 1, "abc", 0},
        {"backspace stops at column 1", 1, 1, "\x08\x08x", 2, 1, "x", 0},
        {"carriage return overwrites the row", 1, 1, "abc\rX", 2, 1, "Xbc", 0},
        {"line feed keeps the column", 3, 1, "ab\ncd", 7, 2, "    cd", 0},
        {"0 and 9 are glyphs", 1, 1, std::string("\0\t", 2), 3, 1, std::string("\0\t", 2), 0},
        {"wrap after column 80", 79, 1, "abc", 2, 2, "c ", 0},
        {"80 characters leave the cursor on the next row", 1, 3, std::string(80, 'x'), 1, 4, "", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetUp();
        console.text_attr = 0x1E;
        run([&] {
            goto_xy(row.x, row.y);
            write_text(row.text);
        });
        expect_cursor(row.end_x, row.end_y);
        if (!row.row_text.empty()) expect_text(1, row.end_y, row.row_text);
        EXPECT_EQ(scripted_bells(), row.bells);
    }
}

// There are two scrolls: z in the last cell causes the first and the new line on row 25 the
// second. So "xyz" climbs from row 25 to 23 and "w" from 25 to 24. Each row exposed at the bottom
// is blanked in 0x1F, which the blank after "w" also shows.
TEST_F(ConsoleTest, WritesTakeTextAttrAndNewlineFromTheLastRowScrolls) {
    run([] {
        console.text_attr = 0x4E;
        goto_xy(1, 1);
        write_text("top");
        console.text_attr = 0x1F;
        goto_xy(78, 25);
        write_text("xyz");  // the last cell of the screen: it scrolls at once
        write_text("w");
        write_newline();
    });
    expect_text(1, 1, "   ", 0x07);  // "top" scrolled away
    expect_text(78, 23, "xyz", 0x1F);
    expect_text(1, 24, "w ", 0x1F);
    expect_text(1, 25, std::string(80, ' '), 0x1F);
    expect_cursor(1, 25);
}

TEST_F(ConsoleTest, GotoOutsideTheScreenDoesNothing) {
    // The values tried are one step outside each edge, and both coordinates negative.
    for (auto [x, y] : {std::pair{0, 5}, {81, 5}, {5, 0}, {5, 26}, {-1, -1}}) {
        SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
        SetUp();
        // The init-captures copy x and y because a lambda cannot capture structured bindings by
        // plain name before C++20.
        run([x = x, y = y] {
            // A valid position away from home is set first, so a refused move differs from a jump
            // to (1, 1).
            goto_xy(10, 12);
            goto_xy(x, y);
        });
        expect_cursor(10, 12);
    }
}

// Text, colour and cursor are all disturbed first, so each of the three effects of the clear can
// be seen.
TEST_F(ConsoleTest, ClearScreenBlanksInTextAttrAndHomesTheCursor) {
    run([] {
        write_text("junk");
        console.text_attr = 0x3B;
        goto_xy(40, 20);
        clear_screen();
    });
    for (int r = 1; r <= 25; ++r) expect_text(1, r, std::string(80, ' '), 0x3B);
    expect_cursor(1, 1);
}

// Marks column 1 of each row with its own letter, A on row 1 to Y on row 25, so a moved row can be
// recognised. Writing a single character at column 1 of row 25 does not scroll the screen.
void fill_rows() {
    for (int r = 1; r <= 25; ++r) {
        goto_xy(1, r);
        write_text(static_cast<char>('A' + r - 1));
    }
}

TEST_F(ConsoleTest, DeleteLineMovesTheRowsBelowUpAndBlanksRow25) {
    run([] {
        console.text_attr = 0x07;
        fill_rows();
        console.text_attr = 0x50;
        goto_xy(7, 8);
        delete_line();
    });
    expect_text(1, 7, "G");
    expect_text(1, 8, "I");
    expect_text(1, 24, "Y");
    expect_text(1, 25, std::string(80, ' '), 0x50);
    expect_cursor(7, 8);
}

// The H moves from row 8 to row 9, X arrives on row 25 and the old last row, Y, drops off the
// screen.
TEST_F(ConsoleTest, InsertLineMovesTheRowAndThoseBelowDownAndBlanksIt) {
    run([] {
        console.text_attr = 0x07;
        fill_rows();
        console.text_attr = 0x60;
        goto_xy(3, 8);
        insert_line();
    });
    expect_text(1, 7, "G");
    expect_text(1, 8, std::string(80, ' '), 0x60);
    expect_text(1, 9, "H");
    expect_text(1, 25, "X");
    expect_cursor(3, 8);
}

// With no rows below the cursor to move, both operations come to the same result, and X on row 24
// must not shift.
TEST_F(ConsoleTest, DeleteAndInsertOnTheLastRowOnlyBlankIt) {
    for (bool insert : {false, true}) {
        SCOPED_TRACE(insert ? "insert" : "delete");
        SetUp();
        run([insert] {
            fill_rows();
            console.text_attr = 0x20;
            goto_xy(1, 25);
            insert ? insert_line() : delete_line();
        });
        expect_text(1, 24, "X");
        expect_text(1, 25, std::string(80, ' '), 0x20);
    }
}

TEST_F(ConsoleTest, SetTextColorKeepsTheBackgroundAndBlinksAbove15) {
    struct Row {
        std::uint8_t before, color, after;
    };
    // The low four bits of the colour become the foreground, the background bits stay, and blink
    // is set anew each time: 23 is 16 + 7, so 0x4E becomes 0xC7, while colour 7 clears the blink
    // of 0xCE and gives 0x47.
    for (const Row& row : {Row{0x4E, 7, 0x47}, Row{0xCE, 7, 0x47}, Row{0x4E, 23, 0xC7}, Row{0x00, 15, 0x0F},
                           Row{0x70, 255, 0xFF}}) {
        SCOPED_TRACE(int(row.color));
        console.text_attr = row.before;
        set_text_color(row.color);
        EXPECT_EQ(console.text_attr, row.after);
    }
}

TEST_F(ConsoleTest, ReadKeySplitsAnExtendedKeyIntoZeroAndItsScanCode) {
    scripted_keys({'a', scripted_up, 13});
    std::vector<int> codes;
    run([&] {
        // Three scripted keys take four reads, because the up key yields 0 first and its scan code
        // 72 on the next call.
        for (int i = 0; i < 4; ++i) codes.push_back(read_key());
    });
    EXPECT_EQ(codes, (std::vector<int>{'a', 0, 72, 13}));
}

TEST_F(ConsoleTest, CursorShapeShowsAsVisibility) {
    run(hide_cursor);
    EXPECT_FALSE(frame().cursor_visible);
    EXPECT_EQ(console.cursor_shape, 0x2000);
    // This run follows the first without a SetUp between them, so it starts with the cursor hidden
    // and must bring it back.
    run(show_cursor);
    EXPECT_TRUE(frame().cursor_visible);
    EXPECT_EQ(console.cursor_shape, 0x0607);
}

TEST_F(ConsoleTest, ABreakIsActedOnAtTheNextWrite) {
    run([] {
        goto_xy(5, 3);
        write_text("ab");
        // The request itself writes nothing. The next write shows ^C in place of "cd", moves to
        // the start of the next row and ends the program with status 255.
        scripted_request_break();
        write_text("cd");
    });
    EXPECT_TRUE(ended());
    EXPECT_EQ(exit_status(), 255);
    EXPECT_EQ(final_lines(), "^C\r\n");
    expect_text(5, 3, "ab^C");
    expect_cursor(1, 4);
}

}  // namespace
