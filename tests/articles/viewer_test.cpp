// SPDX-License-Identifier: MIT
// The article viewer on the emulated console, opened through load_article from fixture files: the
// first display, the header band and its bar, every key of the viewer, and the rows each key moves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "article_fixture.h"
#include "articles/article_file.h"
#include "articles/viewer.h"
#include "screen/pictures.h"
#include "screen_fixture.h"

namespace {

constexpr std::uint8_t bar_char = 196;
constexpr std::uint8_t line_attr = 0x0E;  // "|14" in front of every numbered line

std::string line_label(int k) {
    std::string digits = std::to_string(k);
    return "Line " + std::string(3 - std::min<std::size_t>(3, digits.size()), '0') + digits;
}

class ViewerTest : public ScreenFixture {
protected:
    // Writes the file, opens article `id` with `keys` and then Esc.
    void view(const std::string& bytes, char id, std::vector<int> keys) {
        SetUp();
        dir_.write(bytes);
        keys.push_back(key::escape);
        scripted_keys(keys);
        run([id] { load_article(id); });
        EXPECT_FALSE(ended());
        EXPECT_EQ(scripted_keys_left(), 0u);
    }
    // Rows 8 to 23 hold lines bottom - 15 to bottom, each alone on its row.
    void expect_window(int bottom) const {
        for (int row = 8; row <= 23; ++row) {
            const int k = bottom - 23 + row;
            expect_text(1, row, line_label(k), line_attr);
            expect_text(9, row, std::string(72, ' '));
        }
    }
    // The track's cells behind the bar show the picture again, whatever bar stood there before.
    void expect_bar(int cells) const {
        for (int c = 62; c < 62 + cells; ++c) expect_cell(c, 5, bar_char, 0x7F);
        const CellScreen& art = picture();
        for (int c = 62 + cells; c <= 80; ++c) {
            const Cell want = art[static_cast<std::size_t>(4 * 80 + c - 1)];
            if (want == marker) continue;
            EXPECT_TRUE(cell(c, 5) == want) << "column " << c << " is not the picture's\n" << describe_row(5);
        }
    }
    // The header picture drawn alone over cells of `marker`.
    static const CellScreen& picture() {
        static const CellScreen cells = [] {
            const Console saved = console;
            console.cells.fill(marker);
            draw_screen(ViewerHeaderScreen);
            const CellScreen drawn = console.cells;
            console = saved;
            return drawn;
        }();
        return cells;
    }
    static constexpr Cell marker{'#', 0x99};
    void expect_blank_rows(int first, int last, std::uint8_t attr) const {
        for (int row = first; row <= last; ++row) expect_text(1, row, std::string(80, ' '), attr);
    }

    ArticleDirectory dir_;
};

TEST_F(ViewerTest, FirstShowsTheHeaderBandAndLinesOneToSixteen) {
    view(numbered_article('3', "Ann Author", "Conf Confusion", 40), '3', {});
    expect_text(9, 6, "Conf Confusion", 0x2A);
    expect_text(51, 6, "Ann Author", 0x78);
    expect_bar(7);  // 16 of 40 lines: 7.2 cells
    expect_window(16);
    // The screen was cleared in attribute 0; rows outside the band and the window stay so.
    expect_blank_rows(7, 7, 0x00);
    expect_blank_rows(24, 25, 0x00);
    EXPECT_EQ(console.text_attr, 15) << "the band leaves white on black behind it";
}

TEST_F(ViewerTest, KeysMoveTheWindowWithinTheArticle) {
    struct Row {
        const char* name;
        int count;
        std::vector<int> keys;
        int bottom;
        int bar;
    };
    const int down = scripted_down, up = scripted_up, pgdn = scripted_page_down, pgup = scripted_page_up,
              home = scripted_home, end = scripted_end;
    const Row rows[] = {
        {"16 lines: the bar is full at once", 16, {}, 16, 18},
        {"16 lines: no key moves the window", 16, {down, up, pgdn, pgup, home, end, 'P', 'O'}, 16, 18},
        {"17 lines: first bar", 17, {}, 16, 17},
        {"17 lines: Down brings line 17", 17, {down}, 17, 18},
        {"17 lines: a second Down does nothing", 17, {down, down}, 17, 18},
        {"17 lines: Up brings line 1 back", 17, {down, up}, 16, 17},
        {"17 lines: End, then Home", 17, {end, home}, 16, 17},
        {"17 lines: PgDn stops at the end", 17, {pgdn}, 17, 18},
        {"40 lines: Up at the top does nothing", 40, {up}, 16, 7},
        {"40 lines: PgDn shows 17 to 32", 40, {pgdn}, 32, 14},
        {"40 lines: a second PgDn shows 25 to 40", 40, {pgdn, pgdn}, 40, 18},
        {"40 lines: a third PgDn does nothing", 40, {pgdn, pgdn, pgdn}, 40, 18},
        {"40 lines: PgUp from the end", 40, {end, pgup}, 24, 11},
        {"40 lines: PgUp stops at the top", 40, {end, pgup, pgup}, 16, 7},
        {"40 lines: Down at the end does nothing", 40, {end, down}, 40, 18},
        {"150 lines: first bar", 150, {}, 16, 2},
        {"150 lines: End shows 135 to 150", 150, {end}, 150, 18},
        {"150 lines: Home after End", 150, {end, home}, 16, 2},
        {"150 lines: End twice", 150, {end, end}, 150, 18},
        {"150 lines: PgDn", 150, {pgdn}, 32, 4},
        {"150 lines: three Downs", 150, {down, down, down}, 19, 2},
        {"150 lines: PgUp after End", 150, {end, pgup}, 134, 16},
        {"letters act like the keys: P P H", 150, {'P', 'P', 'H'}, 17, 2},
        {"letters act like the keys: Q", 150, {'Q'}, 32, 4},
        {"letters act like the keys: O then I", 150, {'O', 'I'}, 134, 16},
        {"letters act like the keys: O then G", 150, {'O', 'G'}, 16, 2},
        {"lower-case letters do nothing", 150, {'p', 'q', 'o', 'h', 'i', 'g'}, 16, 2},
        {"other keys do nothing", 150, {scripted_left, scripted_right, scripted_f1, key::enter, ' ', 0}, 16, 2},
        {"a code 0 only brings a turn", 150, {0, 0, 'P', 0}, 17, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        view(numbered_article('7', "A", "T", row.count), '7', row.keys);
        expect_window(row.bottom);
        expect_bar(row.bar);
        expect_text(9, 6, "T", 0x2A);
        expect_text(51, 6, "A", 0x78);
    }
}

TEST_F(ViewerTest, BarCellsAreThePositionRoundedHalfUp) {
    struct Row {
        int position;
        int line_count;
        int cells;
    };
    const Row rows[] = {
        {17, 36, 9}, {16, 150, 2}, {16, 17, 17}, {0, 40, 0}, {40, 40, 18}, {150, 150, 18}, {32, 40, 14}, {1, 36, 1},
        {16, 15, 18},  // shorter than the window: whole on screen, never past the track
        {16, 8, 18},
        {0, 0, 0},
        {16, 0, 18},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.position) + " of " + std::to_string(row.line_count));
        EXPECT_EQ(viewer_bar_cells(row.position, row.line_count), row.cells);
    }
}

TEST_F(ViewerTest, HomeAndEndEmptyTheWholeWindowBeforeWritingIt) {
    // Lines 16 and 150 are longer than the others, and line 16 runs on past column 80 onto the row
    // under the window: nothing of what stood on the window's rows, or under them, is left beside
    // the lines written after Home or End.
    const std::string run_on = std::string(75, 'x');  // the line's 100 bytes in all
    std::string bytes = header_line('9', "A", "T", "150") + "\r\n";
    for (int k = 1; k <= 150; ++k) {
        bytes += "|14" + line_label(k);
        if (k == 16) bytes += " tail sixteen " + run_on;
        if (k == 150) bytes += "|07 and the last";
        bytes += "\r\n";
    }
    const std::string wrapped = (" tail sixteen " + run_on).substr(72);
    struct Row {
        const char* name;
        std::vector<int> keys;
        int bottom;
    };
    const Row rows[] = {
        {"End", {scripted_end}, 150},
        {"End, then Home", {scripted_end, scripted_home}, 16},
        {"Down, then Home", {scripted_down, scripted_home}, 16},
        {"PgDn, then End", {scripted_page_down, scripted_end}, 150},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        view(bytes, '9', row.keys);
        for (int r = 8; r <= 22; ++r) expect_text(1, r, line_label(row.bottom - 23 + r) + std::string(72, ' '));
        if (row.bottom == 16) {
            expect_text(1, 23, line_label(16) + " tail sixteen " + run_on.substr(0, 58));
            expect_text(1, 24, wrapped + std::string(80 - wrapped.size(), ' '));
            expect_blank_rows(25, 25, 0x0F);
        } else {
            expect_text(1, 23, line_label(150) + " and the last" + std::string(59, ' '));
            expect_blank_rows(24, 25, 0x0F);
        }
    }
}

TEST_F(ViewerTest, OnlyHomeAndEndWaitForTheRetrace) {
    // Each extended key shows one frame at its first code; a retrace shows one more.
    auto frames = [&](std::vector<int> keys) {
        view(numbered_article('4', "A", "T", 150), '4', std::move(keys));
        return scripted_frames_shown();
    };
    const int one_key = frames({scripted_down});
    EXPECT_EQ(frames({scripted_end}), one_key + 1);
    EXPECT_EQ(frames({scripted_home}), one_key) << "Home at the top does nothing";
    EXPECT_EQ(frames({scripted_page_down}), one_key);
    const int two_keys = frames({scripted_down, scripted_up});
    EXPECT_EQ(frames({scripted_end, scripted_home}), two_keys + 2);
    EXPECT_EQ(frames({scripted_end, scripted_end}), two_keys + 1) << "End at the end does nothing";
}

TEST_F(ViewerTest, PageStepsFollowEachOtherWithNothingBetween) {
    // Every line leaves text_attr at 0x0C: within PgDn the blank rows that the deletes bring in take
    // it, where a single Down blanks its row in the 0x0F the header band left.
    std::string bytes = header_line('5', "A", "T", "40") + "\r\n";
    for (int k = 1; k <= 40; ++k) bytes += "|14" + line_label(k) + "|12\r\n";

    view(bytes, '5', {scripted_down});
    expect_window(17);
    expect_blank_rows(24, 24, 0x00);
    expect_blank_rows(25, 25, 0x0F);

    view(bytes, '5', {scripted_page_down});
    expect_window(32);
    expect_blank_rows(24, 25, 0x0C);

    // Up's two deletes on row 23 bring in blanks of the band's 0x0F; its insert on row 8 pushes the
    // old row 25 (PgDn's 0x0C) back down to row 24.
    view(bytes, '5', {scripted_page_down, scripted_up});
    expect_window(31);
    expect_blank_rows(24, 24, 0x0C);
    expect_blank_rows(25, 25, 0x0F);
}

TEST_F(ViewerTest, TheHeaderBandIsDrawnAgainBeforeEachCode) {
    // Line 17 holds line feeds: writing it at row 23 scrolls the whole screen up two rows, band
    // and all. By the next code the band stands again, with the bar for line 17, also where the
    // bar has as many cells as before the key.
    struct Row {
        const char* name;
        int lines, bar;
    };
    for (const Row& row : {Row{"the bar grows", 20, 15},  // 17 of 20 lines: 15.3 cells
                           Row{"the bar stays", 150, 2}}) {  // 2 cells at line 16 and at 17
        SCOPED_TRACE(row.name);
        std::string bytes = header_line('6', "Author", "Title", std::to_string(row.lines)) + "\r\n";
        for (int k = 1; k <= row.lines; ++k) bytes += "|14" + line_label(k) + (k == 17 ? "\n\n\n" : "") + "\r\n";
        view(bytes, '6', {'P'});
        expect_text(9, 6, "Title", 0x2A);
        expect_text(51, 6, "Author", 0x78);
        expect_bar(row.bar);
        expect_text(1, 21, line_label(17));
    }
}

TEST_F(ViewerTest, ABellInTheTitleRingsEachTimeTheBandIsDrawn) {
    // The band is drawn before every code, though nothing on it changes.
    const auto bells = [&](std::vector<int> keys) {
        view(numbered_article('7', "A", "Ti\atle", 150), '7', std::move(keys));
        return scripted_bells();
    };
    const int one_key = bells({});
    EXPECT_GT(one_key, 0);
    EXPECT_EQ(bells({scripted_end, scripted_end, scripted_end}), 4 * one_key) << "each End shows two codes";
}

TEST_F(ViewerTest, LongTitleAndAuthorRunOnAsWritten) {
    // Author, title and count take at most 72 characters of the header line together.
    const std::string title(40, 't');
    view(numbered_article('8', "Ann", title, 20), '8', {scripted_down});
    expect_text(9, 6, title, 0x2A);
    expect_text(51, 6, "Ann", 0x78);

    const std::string author = std::string(30, 'a') + "bbbbbbbbbb";
    view(numbered_article('8', author, "T", 20), '8', {scripted_down});
    expect_text(51, 6, std::string(30, 'a'), 0x78);
    expect_text(1, 7, "bbbbbbbbbb", 0x78);
}

TEST_F(ViewerTest, ArticlesShorterThanTheWindowStayPut) {
    struct Row {
        const char* name;
        std::vector<int> keys;
    };
    const Row rows[] = {
        {"first display", {}},
        {"End does nothing", {scripted_end}},
        {"every key does nothing", {scripted_down, scripted_page_down, scripted_up, scripted_page_up, scripted_home,
                                    scripted_end, 'O', 'Q'}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        view(numbered_article('2', "A", "T", 8), '2', row.keys);
        for (int row_number = 8; row_number <= 15; ++row_number) expect_text(1, row_number, line_label(row_number - 7), line_attr);
        expect_blank_rows(16, 23, 0x00);
        expect_bar(18);
        EXPECT_FALSE(cell(1, 6) == (Cell{bar_char, 0x7F})) << "the bar ran on to row 6";
    }
}

TEST_F(ViewerTest, AnArticleThatIsNotInTheFileShowsANoticeAndLeavesOnEsc) {
    for (std::vector<int> keys : {std::vector<int>{}, {scripted_end, scripted_page_down, scripted_home}}) {
        SCOPED_TRACE(keys.size());
        view(numbered_article('1', "A", "T", 20), 'B', keys);
        expect_text(1, 8, "This article is not in the article file.", 0x07);
        expect_blank_rows(9, 23, 0x00);
        expect_bar(18);
    }
}

TEST_F(ViewerTest, ACountThatIsNotANumberShowsAnEmptyWindow) {
    view(header_line('1', "Ann", "Odd", "x") + "\r\none\r\n", '1', {scripted_end, scripted_down});
    expect_text(9, 6, "Odd", 0x2A);
    expect_blank_rows(8, 23, 0x00);
}

}  // namespace
