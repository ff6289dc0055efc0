// SPDX-License-Identifier: MIT
// The crunched-code decoder on hand-made byte sequences: every code, runs across rows, cut-short
// runs, cells past the screen, and the cells it must leave alone.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "screen/console.h"
#include "screen/pictures.h"
#include "screen_fixture.h"

namespace {

// A cell no decoding of these cases writes: every cell it leaves is left alone.
constexpr Cell untouched{0xB1, 0x5D};

// A count may run past column 80 and then goes on in the next row: 90 cells from column 1 of row 1
// end at column 10 of row 2.
struct Span {
    int column, row, count;
    std::uint8_t ch, attr;
};

// One byte sequence and all the cells it may change. Where spans describe a run that was partly
// overwritten, they give the final state and not the order of writing.
struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::vector<Span> written;  // every other cell stays untouched
    int length = -1;            // -1: all the bytes
    int first_cell = 0;
};

// Turns one-based coordinates into an index: column 79 of row 25 is 24 * 80 + 78 = 1998, which
// leaves room for two cells.
constexpr int cell_of(int column, int row) { return (row - 1) * screen_columns + (column - 1); }

class UncrunchTest : public ScreenFixture {
protected:
    void SetUp() override {
        ScreenFixture::SetUp();
        console.cells.fill(untouched);
        // This colour and the position below are kept unusual, so that a test can tell if the
        // decoder touches them.
        console.text_attr = 0x3C;
        goto_xy(33, 17);
    }
};

TEST_F(UncrunchTest, WritesExactlyTheCellsItsCodesSay) {
    // Colours, traced: 14 sets the foreground and 17 the background 17 - 16 = 1, giving 0x1E. With
    // blink, 27 then 20 then 2 gives 0xC2, and a second 27 takes the blink away, leaving 0x42. For
    // new lines, a run of 90 spills 10 cells into row 2, but code 24 counts from the start of the
    // line, so the next character replaces the first of them and 9 remain. A start at column 5 of
    // row 3 makes a new line go to column 5 of row 4.
    const Case cases[] = {
        {"length 0 changes nothing", {65, 66}, {}, 0},
        {"the attribute starts at 0", {65}, {{1, 1, 1, 65, 0x00}}},
        {"foreground, background, a character, a blank run, a character",
         {14, 17, 65, 25, 2, 66},
         {{1, 1, 1, 65, 0x1E}, {2, 1, 3, 32, 0x1E}, {5, 1, 1, 66, 0x1E}}},
        {"a foreground code keeps the background", {20, 9, 65}, {{1, 1, 1, 65, 0x49}}},
        {"a background code keeps the foreground", {9, 20, 23, 65}, {{1, 1, 1, 65, 0x79}}},
        {"blink is kept by background and foreground codes; a second blink code clears it",
         {27, 20, 2, 65, 27, 66},
         {{1, 1, 1, 65, 0xC2}, {2, 1, 1, 66, 0x42}}},
        {"codes 16 and 0 give black on black", {15, 23, 16, 0, 65}, {{1, 1, 1, 65, 0x00}}},
        {"a character run of 90 crosses into the next row", {26, 89, 45}, {{1, 1, 90, 45, 0x00}}},
        {"a new line goes to the row below the line start, over the run",
         {26, 89, 45, 24, 88},
         {{1, 1, 80, 45, 0x00}, {1, 2, 1, 88, 0x00}, {2, 2, 9, 45, 0x00}}},
        {"a new line after a full row leaves no empty row",
         {26, 79, 196, 24, 88},
         {{1, 1, 80, 196, 0x00}, {1, 2, 1, 88, 0x00}}},
        {"two new lines leave a row untouched", {65, 24, 24, 66}, {{1, 1, 1, 65, 0x00}, {1, 3, 1, 66, 0x00}}},
        {"a run's character is never a code", {26, 0, 24}, {{1, 1, 1, 24, 0x00}}},
        {"a run of a control character and of 255", {26, 2, 27, 26, 1, 255},
         {{1, 1, 3, 27, 0x00}, {4, 1, 2, 255, 0x00}}},
        {"codes 28 to 31 do nothing", {65, 28, 29, 30, 31, 66}, {{1, 1, 1, 65, 0x00}, {2, 1, 1, 66, 0x00}}},
        {"a count of 255 gives 256 blanks", {7, 17, 25, 255}, {{1, 1, 256, 32, 0x17}}},
        {"a count of 255 gives 256 characters", {26, 255, 219}, {{1, 1, 256, 219, 0x00}}},
        {"character bytes 32 to 255 are cells", {12, 32, 127, 128, 255},
         {{1, 1, 1, 32, 0x0C}, {2, 1, 1, 127, 0x0C}, {3, 1, 1, 128, 0x0C}, {4, 1, 1, 255, 0x0C}}},
        {"a blank run without its count draws nothing of it", {65, 25}, {{1, 1, 1, 65, 0x00}}},
        {"a character run without its character draws nothing", {26, 3}, {}},
        {"a character run without both operands draws nothing", {66, 26}, {{1, 1, 1, 66, 0x00}}},
        {"no byte past the length is read", {65, 66, 67}, {{1, 1, 1, 65, 0x00}}, 1},
        {"operands past the length end the decoding", {65, 25, 3, 66}, {{1, 1, 1, 65, 0x00}}, 2},
        {"a run past the last cell of the screen is cut there",
         {26, 9, 90},
         {{79, 25, 2, 90, 0x00}},
         -1,
         cell_of(79, 25)},
        {"new lines past the screen draw nothing and never wrap to the top",
         {65, 24, 24, 66, 25, 200},
         {{1, 24, 1, 65, 0x00}},
         -1,
         cell_of(1, 24)},
        {"a picture that begins further down keeps its line start",
         {65, 24, 66, 67},
         {{5, 3, 1, 65, 0x00}, {5, 4, 1, 66, 0x00}, {6, 4, 1, 67, 0x00}},
         -1,
         cell_of(5, 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        console.cells.fill(untouched);
        // The expected screen is built in full, so a cell written in the wrong place is found as
        // surely as one that is missing.
        CellScreen expected;
        expected.fill(untouched);
        // Steps through flat indexes and not columns, which is what carries a long span into the
        // next row.
        for (const Span& s : c.written)
            for (int i = 0; i < s.count; ++i)
                expected[static_cast<std::size_t>(cell_of(s.column, s.row) + i)] = {s.ch, s.attr};
        // A shorter length than the bytes supplied shows where decoding stops: with length 1 of
        // three bytes, one character is written and the others are ignored.
        const auto length = static_cast<std::uint16_t>(c.length < 0 ? c.bytes.size() : c.length);
        uncrunch(c.bytes.data(), length, c.first_cell);
        for (int i = 0; i < screen_columns * screen_rows; ++i) {
            const Cell got = console.cells[static_cast<std::size_t>(i)];
            const Cell want = expected[static_cast<std::size_t>(i)];
            if (!(got == want)) {
                ADD_FAILURE() << "cell (" << i % screen_columns + 1 << ", " << i / screen_columns + 1 << ") holds "
                              << int(got.ch) << " in 0x" << std::hex << int(got.attr) << ", expected " << std::dec
                              << int(want.ch) << " in 0x" << std::hex << int(want.attr);
                // One wrong cell is enough to report; a shifted run would otherwise give hundreds
                // of failures.
                break;
            }
        }
    }
}

TEST_F(UncrunchTest, LeavesTheCursorAndTextAttrAlone) {
    // The mix has colours, blink, new lines and two long runs of 201 and 256 cells, so there is
    // ample output that could have moved the cursor or changed the colour.
    const std::uint8_t bytes[] = {14, 17, 25, 200, 24, 27, 65, 24, 26, 255, 66};
    uncrunch(bytes, sizeof bytes, 0);
    EXPECT_EQ(console.text_attr, 0x3C);
    EXPECT_EQ(console.cursor_x, 33);
    EXPECT_EQ(console.cursor_y, 17);
}

TEST_F(UncrunchTest, EachCallStartsAgainFromBlackOnBlack) {
    const std::uint8_t first[] = {14, 17, 65};
    const std::uint8_t second[] = {66};
    uncrunch(first, sizeof first, 0);
    // The first call ends in 0x1E. If the decoder kept its attribute between calls, this character
    // would appear in 0x1E and not in 0x00.
    uncrunch(second, sizeof second, 0);
    EXPECT_EQ(console.cells[0], (Cell{66, 0x00}));
}

}  // namespace
