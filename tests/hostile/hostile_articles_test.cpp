// SPDX-License-Identifier: MIT
// Every hostile article file through load_article on the emulated console: the viewer comes up and
// returns at Esc, nothing is allocated while it runs, and the records and the cells hold what the
// reading rules make of the file. The files are written into a fresh directory and removed after.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "allocation_watch.h"
#include "article_fixture.h"
#include "articles/article_file.h"
#include "hostile_articles.h"
#include "screen_fixture.h"

namespace {

constexpr int window_top = 8;
constexpr std::string_view missing_notice = "This article is not in the article file.";

std::string giant_prefix(std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s.push_back(hostile_giant_char(i));
    return s;
}

std::string without_bells(std::string_view text) {
    std::string s;
    for (char c : text)
        if (c != '\a') s.push_back(c);
    return s;
}

class HostileArticleTest : public ScreenFixture {
protected:
    // Opens article `id` of the hostile file `name`, presses `keys` and Esc, and holds what every
    // file must give: the viewer returns and the program goes on, nothing is allocated, the cursor
    // stays on the screen.
    void open(std::string_view name, char id, const std::vector<int>& keys = {}) {
        SetUp();
        write_hostile_article_file(hostile_article_file(name), directory_.path() / "qm1.dat");
        std::vector<int> script = keys;
        script.push_back(key::escape);
        scripted_keys(script);
        std::size_t allocations = 0;
        run([&] {
            const AllocationWatch watch;
            load_article(id);
            allocations = watch.allocations();
        });
        EXPECT_FALSE(ended()) << "the program ended with status " << exit_status() << ": " << final_lines();
        EXPECT_EQ(scripted_keys_left(), 0u) << "the viewer returned before Esc";
        EXPECT_EQ(allocations, 0u) << "heap allocations while the article was read and shown";
        EXPECT_GE(console.cursor_x, 1);
        EXPECT_LE(console.cursor_x, 80);
        EXPECT_GE(console.cursor_y, 1);
        EXPECT_LE(console.cursor_y, 25);
    }

    void expect_blank_rows(int first, int last) const {
        for (int row = first; row <= last; ++row) expect_text(1, row, std::string(80, ' '));
    }

    ArticleDirectory directory_;
};

TEST_F(HostileArticleTest, EachFileGivesTheArticleTheReadingRulesMakeOfIt) {
    struct Slot {
        int k;
        std::string text;
    };
    struct Row {
        const char* file;
        char id;
        std::vector<int> keys;
        std::string author, title;
        int line_count;
        int numbered;             // slots 1 to this hold "Line 001" on
        std::vector<Slot> slots;  // other slots as the rules fill them; every slot not named is empty
        std::vector<Slot> rows;   // window rows (8 to 23) and the text from column 1
        int blank_from = 24;      // window rows from here to 23 are blank
        bool found = true;        // false: the file holds no header line for the id
    };
    const std::string digits = giant_prefix(100);
    const Row rows[] = {
        {"binary_garbage", '1', {}, "", "", 0, 0, {}, {{8, std::string(missing_notice)}}, 9, false},
        {"garbage_then_article", '2', {}, "After", "The garbage", 3, 3, {},
         {{8, "Line 001"}, {9, "Line 002"}, {10, "Line 003"}}, 11},
        // 100 visible characters take one row and 20 columns of the next; the lines after stand
        // one row lower.
        {"giant_line_in_article", '1', {}, "Big", "One line of 100 MB", 3, 0,
         {{1, digits}, {2, "second"}, {3, "third"}},
         {{8, digits.substr(0, 80)}, {9, digits.substr(80) + std::string(60, ' ')}, {10, "second"}, {11, "third"}},
         12},
        {"giant_line_before_article", '1', {}, "Behind", "A line of 100 MB", 2, 2, {},
         {{8, "Line 001"}, {9, "Line 002"}}, 10},
        // The whole file is one line: the header is its first 80 characters, no text line follows.
        {"no_line_ends", '1', {}, "Au", "Ti", 3, 0, {}, {}, 8},
        {"line_feeds_alone", '1', {}, "Au", "Ti", 3, 0, {}, {}, 8},
        {"carriage_returns_alone", '1', {}, "Au", "Ti", 3, 3, {}, {{8, "Line 001"}, {10, "Line 003"}}, 11},
        {"header_at_the_end", '1', {}, "End", "Last", 5, 0, {}, {}, 8},
        {"count_0", '1', {}, "Count", "count 0", 0, 0, {}, {}, 8},
        // Past 150 the article has its 150 slots, filled from the file's first 150 text lines.
        {"count_151", '1', {scripted_end}, "Count", "count 151", 150, 150, {}, {{8, "Line 135"}, {23, "Line 150"}}},
        {"count_255", '1', {scripted_end}, "Count", "count 255", 150, 150, {}, {{8, "Line 135"}, {23, "Line 150"}}},
        {"count_256", '1', {}, "Count", "count 256", 0, 0, {}, {}, 8},  // low 8 bits: 0
        {"count_minus_1", '1', {}, "Count", "count -1", 150, 150, {}, {{8, "Line 001"}, {23, "Line 016"}}},
        {"count_99999999999", '1', {}, "Count", "count 99999999999", 0, 0, {}, {}, 8},
        {"id_repeated", '5', {scripted_down, scripted_end}, "Author 0001", "Copy 0001", 1, 0, {{1, "body 0001"}},
         {{8, "body 0001"}}, 9},
        {"key_repeated_in_one_line", '5', {}, "", "", 0, 0, {}, {}, 8},
        {"cr_inside_a_field", '1', {}, "ab", "", 0, 0, {}, {}, 8},
        {"end_of_text_inside_a_field", '1', {}, "Au", "Ti", 0, 0, {}, {}, 8},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        open(row.file, row.id, row.keys);
        EXPECT_EQ(article_header.author.view(), row.author);
        EXPECT_EQ(article_header.title.view(), row.title);
        EXPECT_EQ(article_header.line_count, row.line_count);
        // Without a header line the notice of a missing article stands in slot 1.
        for (int k = row.found ? 1 : 2; k <= 150; ++k) {
            std::string expected = k <= row.numbered ? hostile_numbered_line(k) : "";
            for (const Slot& slot : row.slots)
                if (slot.k == k) expected = slot.text;
            EXPECT_EQ(article_line(k).view(), expected) << "slot " << k;
        }
        for (const Slot& shown : row.rows) expect_text(1, shown.k, shown.text);
        expect_blank_rows(row.blank_from, 23);
        // The title and author areas of the header band.
        expect_text(9, 6, row.title, 0x2A);
        expect_text(51, 6, row.author, 0x78);
    }
}

TEST_F(HostileArticleTest, AGiantLineLeavesMemoryFlat) {
    for (const char* file : {"giant_line_in_article", "giant_line_before_article"}) {
        SCOPED_TRACE(file);
        const long before = peak_resident_kilobytes();
        open(file, '1');
        // A reader that held the line would need 100 MB; a fixed buffer needs none of it.
        EXPECT_LT(peak_resident_kilobytes() - before, 16 * 1024) << "kilobytes more at the peak";
    }
}

TEST_F(HostileArticleTest, EveryByteIsAnIdAndIsShownAsItsGlyph) {
    for (int b = 0; b < 256; ++b) {
        const auto id = static_cast<std::uint8_t>(b);
        SCOPED_TRACE("id " + std::to_string(b));
        open("every_byte_as_id", static_cast<char>(id));
        if (b == 13 || b == 26) {
            // No line can begin with such a key: a 13 ends the line inside it, a 26 the text.
            EXPECT_EQ(article_header.line_count, 0);
            expect_text(1, window_top, missing_notice);
            continue;
        }
        EXPECT_EQ(article_header.author.view(), hostile_id_author(id));
        EXPECT_EQ(article_header.title.view(), hostile_id_title(id));
        ASSERT_EQ(article_header.line_count, 1);
        EXPECT_EQ(article_line(1).view(), std::string(8, static_cast<char>(id)));
        expect_text(9, 6, hostile_id_title(id), 0x2A);
        // Bell, backspace and line feed act as the console's controls; a bar is text here, since
        // no digit follows it. Every other byte is drawn as its glyph.
        if (b == 7 || b == 8 || b == 10) continue;
        expect_text(51, 6, hostile_id_author(id), 0x78);
        expect_text(1, window_top, std::string(8, static_cast<char>(id)), 0x0F);
    }
}

TEST_F(HostileArticleTest, EveryByteInEveryFieldIsKeptAndOnlyDigitsMakeACount) {
    for (int b = 0; b < 256; ++b) {
        if (b == 13 || b == 26) continue;
        const auto id = static_cast<std::uint8_t>(b);
        SCOPED_TRACE("byte " + std::to_string(b));
        open("every_byte_in_every_field", static_cast<char>(id));
        EXPECT_EQ(article_header.author.view(), hostile_field_author(id));
        EXPECT_EQ(article_header.title.view(), hostile_field_title(id));
        // "1" and a digit is ten and more; "1" and any other byte is no number at all.
        const int count = b >= '0' && b <= '9' ? 10 + (b - '0') : b == 224 ? 1 : 0;
        EXPECT_EQ(article_header.line_count, count);
        for (int k = 1; k <= 20; ++k)
            EXPECT_EQ(article_line(k).view(), k <= count ? hostile_numbered_line(k) : "") << "slot " << k;
        if (b == 7 || b == 8 || b == 10) continue;
        expect_text(9, 6, hostile_field_title(id), 0x2A);
        expect_text(51, 6, hostile_field_author(id), 0x78);
    }
}

TEST_F(HostileArticleTest, TerminalCommandsAreShownAsGlyphsAndCommandNothing) {
    open("terminal_commands", '1');
    const auto commands = hostile_terminal_commands();
    ASSERT_EQ(article_header.line_count, commands.size());
    int bells = 0;
    for (std::size_t i = 0; i < commands.size(); ++i) {
        SCOPED_TRACE("line " + std::to_string(i + 1));
        EXPECT_EQ(article_line(static_cast<int>(i) + 1).view(), commands[i]);
        expect_text(1, window_top + static_cast<int>(i), without_bells(commands[i]), 0x0F);
        bells += static_cast<int>(commands[i].size() - without_bells(commands[i]).size());
    }
    // ESC ] 0 ; owned, the bell, then "|10" makes the x light green on black.
    expect_text(9, 6, "\x1b]0;owned", 0x2A);
    expect_cell(18, 6, 'x', 0x0A);
    expect_text(51, 6, "\x1b]52;c;?\x1b[21t", 0x78);
    // The header band is drawn at the start and before the one key, with a bell in the title and
    // one in the author each time.
    EXPECT_EQ(scripted_bells(), bells + 2 * 2);
}

// Only a regular file is an article file: anything else ends at once as a failed open, with the
// article file's message and the open's report, before a read could block, take the keys or run on.
TEST_F(HostileArticleTest, AnythingButARegularFileIsAFailedOpen) {
    for (const HostileArticlePlace& place : hostile_article_places()) {
        if (place.open_error == 0) continue;
        SCOPED_TRACE(place.name);
        SetUp();
        const int held = make_hostile_article_place(place, directory_.path() / "qm1.dat");
        run([] { load_article('1'); });
        if (held >= 0) ::close(held);
        std::filesystem::remove_all(directory_.path() / "qm1.dat");
        ASSERT_TRUE(ended());
        char report[40];
        std::snprintf(report, sizeof report, "Runtime error %03d at 0001:0010.", place.open_error);
        EXPECT_EQ(exit_status(), place.open_error);
        EXPECT_EQ(final_lines(), "Quillmere Article file not found!\r\n" + std::string(report) + "\r\n");
        expect_text(1, 1, "Quillmere Article file not found!", 0x8F);
        expect_text(1, 2, report);
    }
}

TEST_F(HostileArticleTest, ASearchThroughAHugeFileEndsAtABreak) {
    make_hostile_article_place(hostile_article_place("sparse_200_gb"), directory_.path() / "qm1.dat");
    // The reader looks for a break between two buffers: a few buffers in, one comes.
    scripted_request_break_after(3);
    run([] { load_article('1'); });
    ASSERT_TRUE(ended()) << "the search ran through the whole file";
    EXPECT_EQ(exit_status(), 255);
    EXPECT_EQ(final_lines(), "^C\r\n");
}

}  // namespace
