// SPDX-License-Identifier: MIT
// article_sgr: an article's lines as SGR text carry the colours the reader's writer gives them, on
// either kind of terminal, and the article is found in an article file as the reader finds it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "article_sgr.h"

namespace {

// Gives every character the same attribute. The cast keeps a byte above 127, such as the \xB0
// below, at its unsigned value where char is signed.
std::vector<Cell> cells(const std::string& text, std::uint8_t attr) {
    std::vector<Cell> row;
    for (char c : text) row.push_back(Cell{static_cast<std::uint8_t>(c), attr});
    return row;
}

// Takes the left row by value and appends to that copy, so a row in several colours can be written
// as a sum of cells() calls.
std::vector<Cell> operator+(std::vector<Cell> a, const std::vector<Cell>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(ArticleSgrTest, ARowIsItsGlyphsWithTheFirstColoursInFullThenOnlyWhatChanges) {
    struct Row {
        const char* name;
        std::vector<Cell> row;
        SgrColors colors;
        std::string sgr;
    };
    // An attribute holds the background in its high half and the foreground in its low half. From
    // 0x0A to 0x2A the foreground stays 10, so only "48;5;34" stands between the two glyphs.
    const Row rows[] = {
        {"an empty row is nothing", {}, SgrColors::palette, ""},
        {"light grey on black, 256 colours", cells("ab", 0x07), SgrColors::palette, "\x1b[38;5;248;48;5;16;25mab\x1b[m"},
        {"a change of foreground only", cells("a", 0x07) + cells("b", 0x0F), SgrColors::palette,
         "\x1b[38;5;248;48;5;16;25ma\x1b[38;5;231mb\x1b[m"},
        {"a change of background only", cells("a", 0x0A) + cells("b", 0x2A), SgrColors::palette,
         "\x1b[38;5;83;48;5;16;25ma\x1b[48;5;34mb\x1b[m"},
        {"blink on", cells("a", 0x03) + cells("b", 0x83), SgrColors::palette, "\x1b[38;5;37;48;5;16;25ma\x1b[5mb\x1b[m"},
        {"8 colours: bright is bold, red and blue change places", cells("a", 0x0C) + cells("b", 0x01),
         SgrColors::eight, "\x1b[1;31;40;25ma\x1b[22;34mb\x1b[m"},
        {"a glyph in UTF-8", cells("\xB0", 0x07), SgrColors::eight, "\x1b[22;37;40;25m\xE2\x96\x91\x1b[m"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(sgr_line(row.row, row.colors), row.sgr);
    }
}

TEST(ArticleSgrTest, TheArticlesLinesAreTheCellsTheColourCodesLeave) {
    const auto dir = std::filesystem::temp_directory_path() / ("article_sgr_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    {
        std::ofstream file(dir / "qm1.dat", std::ios::binary);
        // The literals are split because a hex escape takes in every hex digit behind it: "\xE0"
        // directly before "ed" or "1" would be read as one longer number.
        file << "\xE0\xE0\xE0" "1\xE0" "ed\xE0" "t\xE0" "1\xE0\r\nnot this\r\n"
             << "\xE0\xE0\xE0" "2\xE0" "ed\xE0" "t\xE0" "3\xE0\r\n"
             << "|14Hi |07there\r\n\r\n|B1|15x|1y\r\n";
    }
    // article_cell_rows takes no path, so the test steps into its own directory to have qm1.dat
    // found. It steps back and cleans up before the first assertion, because a failing ASSERT
    // leaves the test at once.
    const auto here = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    std::vector<std::vector<Cell>> rows;
    const bool found = article_cell_rows('2', rows);
    std::vector<std::vector<Cell>> missing;
    const bool found_missing = article_cell_rows('9', missing);
    std::filesystem::current_path(here);
    std::filesystem::remove_all(dir);

    ASSERT_TRUE(found);
    EXPECT_FALSE(found_missing);
    // The header announces three lines, and the empty one in the middle counts as one of them.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], cells("Hi ", 0x0E) + cells("there", 0x07));
    EXPECT_TRUE(rows[1].empty());
    // "|B1" gives white on blue, but "|15" then sets the whole attribute again; "|1y" is no code and
    // is written as it stands.
    EXPECT_EQ(rows[2], cells("x|1y", 0x0F));
}

}  // namespace
