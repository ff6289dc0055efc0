// SPDX-License-Identifier: MIT
// The ANSI import: the art drawn onto cells (colours, bold as bright, cursor moves, rows, wrapping,
// the end of the art and its SAUCE record), its refusals at row and column, and the article source
// it writes, which the packer takes and the colour-code writer turns back into the art's cells.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "ansi_import.h"
#include "issue_packer_command.h"
#include "base/cp437.h"
#include "screen/coded_writer.h"
#include "screen/console.h"

namespace {

std::string art_file(const std::string& name) {
    std::ifstream file(std::filesystem::path(QUILLMERE_SOURCE_DIR) / "issue" / "art" / name,
                       std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// A SAUCE record for character art of `width` columns, with `comments` lines of comment before it.
std::string sauce(const std::string& title, const std::string& author, int width, int comments = 0) {
    // The fields add up to the record's 128 bytes: 7 + 35 + 20 + 20 + 8 + 4 + 2 + 2 + 6 + 1 + 1 +
    // 22. Title and author may hold at most 35 and 20 characters; with a longer one the unsigned
    // subtraction for the padding would wrap and the string constructor throw.
    std::string record = "SAUCE00";
    record += title + std::string(35 - title.size(), ' ');
    record += author + std::string(20 - author.size(), ' ');
    record += std::string(20, ' ') + "20261224";
    record += std::string(4, '\0') + "\x01\x01";
    // Low byte first: 40 is 28 00 in hex, and 300 would be 2C 01.
    record += static_cast<char>(width & 0xFF), record += static_cast<char>(width >> 8);
    record += std::string(6, '\0');
    record += static_cast<char>(comments), record += '\0';
    record += std::string(22, '\0');
    std::string block;
    // A comment line takes 64 bytes, so two make a block of 5 + 128 = 133 bytes.
    if (comments) block = "COMNT" + std::string(64 * static_cast<std::size_t>(comments), 'c');
    // Byte 26 ends the art, so what follows it is not drawn.
    return "\x1A" + block + record;
}

// A row's glyphs as text, and its cells' attributes (16 * background + foreground) in hex.
std::string glyphs(const std::vector<AnsiCell>& cells) {
    std::string text;
    for (const AnsiCell& cell : cells) text += static_cast<char>(cell.ch);
    return text;
}

std::string attributes(const std::vector<AnsiCell>& cells) {
    std::string text;
    char hex[8];
    for (const AnsiCell& cell : cells) {
        std::snprintf(hex, sizeof hex, "%02X", (16 * cell.background + cell.foreground) & 0xFF);
        if (!text.empty()) text += ' ';
        text += hex;
    }
    return text;
}

std::string problems_text(const std::vector<PackerProblem>& problems) {
    std::ostringstream out;
    for (const PackerProblem& problem : problems) out << problem << "\n";
    return out.str();
}

// In the row of cursor moves, two columns back from the end of abc puts z over b, and restore
// returns to column 3, where q replaces c. After p in column 3 of row 2, two backspaces put o in
// column 2, before it.
TEST(AnsiDrawTest, DrawsTheArtAsATerminalOfItsWidthWould) {
    struct Row {
        const char* name;
        std::string art;
        std::vector<std::string> glyphs;
        // Rows beyond the end of this list have their glyphs checked but not their colours.
        std::vector<std::string> attributes;  // for each row, when given
    };
    const std::string x80(80, 'x');
    // The first row in steps: 31 is 04, bold makes it 0C, 22;42 drops bold and sets a green
    // background, 24, 0 returns to 07, 94 is 09, 1;30 is 08, and 39 restores the default
    // foreground with bold still on, 0F. A blue blank at a row's end is kept because its
    // background shows. A glyph in column 80 does not wrap by itself, the next glyph does, so CR
    // LF after a full row leaves no empty row.
    const std::vector<Row> rows = {
        {"colours in the PC's order, bold as bright, reset",
         "\x1B[31mr\x1B[1mR\x1B[22;42mg\x1B[0mw\x1B[94mb\x1B[1;30mk\x1B[39mw", {"rRgwbkw"},
         {"04 0C 24 07 09 08 0F"}},
        {"cursor forward passes over black blanks, whatever the colours",
         "a\x1B[3Cb\x1B[44m\x1B[2Cc\x1B[Cd", {"a   b  c d"}, {"07 07 07 07 07 07 07 17 07 17"}},
        {"CR LF rows, an empty row kept inside the art", "ab\r\ncd\r\n\r\ne", {"ab", "cd", "", "e"}, {}},
        {"blanks on black at a row's end and blank rows at the art's end are dropped",
         "ab  \x1B[44m \x1B[0m  \r\n   \r\nz\r\n\x1B[44m\x1B[0m\r\n\r\n", {"ab   ", "", "z"},
         {"07 07 07 07 17", "", "07"}},
        {"a full row ended by CR LF takes one row", x80 + "\r\ny", {x80, "y"}, {}},
        {"a glyph past the last column wraps", x80 + "yz", {x80, "yz"}, {}},
        {"byte 26 ends the art", "ab\x1A" "cd", {"ab"}, {}},
        {"back, save, restore and position", "abc\x1B[2Dz\x1B[s\r\n\x1B[uq\x1B[2;3Hp\x08\x08o",
         {"azq", " op"}, {}},
        {"erase to the row's end", "abcd\x1B[3D\x1B[K", {"a"}, {}},
        {"reverse swaps the colours; bold stays with the foreground", "\x1B[1;7;34mR\x1B[27mr", {"Rr"},
         {"18 09"}},
        {"blink and the bright backgrounds give backgrounds past 7",
         "\x1B[5;31mk\x1B[0;104mb\x1B[25;49mn", {"kbn"}, {"84 97 07"}},
        {"the bell shows nothing; other control bytes are glyphs", "a\x07" "b\x01\x09", {"ab\x01\x09"}, {}},
        {"a SAUCE record with comments is not drawn, and sets the width",
         std::string(41, 'x') + sauce("Lantern", "tam", 40, 2), {std::string(40, 'x'), "x"}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const AnsiArt art = ansi_draw("art.ans", row.art);
        EXPECT_EQ(problems_text(art.problems), "");
        // Ends the test on a mismatch, since the loop reads row.glyphs by the index of the drawn
        // row.
        ASSERT_EQ(art.rows.size(), row.glyphs.size());
        for (std::size_t r = 0; r < art.rows.size(); ++r) {
            EXPECT_EQ(glyphs(art.rows[r]), row.glyphs[r]) << "row " << r + 1;
            if (r < row.attributes.size()) {
                EXPECT_EQ(attributes(art.rows[r]), row.attributes[r]) << "row " << r + 1;
            }
        }
    }
}

TEST(AnsiDrawTest, TakesTitleAndAuthorFromTheSauceRecord) {
    // The padding is stripped and code page 437 becomes UTF-8: byte 0x9A is Ü, C3 9C. The literal
    // is split because b is a hex digit and would join the escape.
    const AnsiArt art = ansi_draw("art.ans", "hi\r\n" + sauce("Night \x9A" "ber", "Cinder", 80, 1));
    EXPECT_EQ(art.sauce_title, "Night \xC3\x9C" "ber");
    EXPECT_EQ(art.sauce_author, "Cinder");
    ASSERT_EQ(art.rows.size(), 1u);
    EXPECT_EQ(glyphs(art.rows[0]), "hi");

    // The text begins like a record but is too short to be one, so it is drawn as art and no title
    // is taken.
    const AnsiArt plain = ansi_draw("art.ans", "SAUCE00 is only text here");
    EXPECT_EQ(plain.sauce_title, "");
    EXPECT_EQ(glyphs(plain.rows[0]), "SAUCE00 is only text here");
}

TEST(AnsiImportTest, RefusesWhatAnArticleCannotShowAtItsRowAndColumn) {
    struct Row {
        const char* name;
        std::string art;
        AnsiImport fields;
        std::string refusals;  // every refusal, in order
    };
    std::string rainbow;
    for (int k = 0; k < 40; ++k) rainbow += k % 2 ? "\x1B[31mx" : "\x1B[32mx";
    std::string tall;
    for (int k = 0; k < 151; ++k) tall += "x\r\n";
    const std::vector<Row> rows = {
        {"a row to column 80", std::string(80, 'x'), {"7"},
         "art.ans:1:80: error: the row shows to column 80; a row of the viewer holds 79 (--crop keeps the first 79)\n"},
        {"a bright background from blink", "ok\x1B[5m  \x1B[0m", {"7"},
         "art.ans:1:3: error: a bright background (or blinking), which an article cannot show\n"},
        {"a bright background colour", "\r\n\x1B[104mx", {"7"},
         "art.ans:2:1: error: a bright background (or blinking), which an article cannot show\n"},
        {"151 rows", tall, {"7"},
         "art.ans:151:1: error: the art has more than 150 rows; an article holds at most 150\n"},
        {"a control sequence it cannot follow", "ab\x1B[1;2;3tc", {"7"},
         "art.ans:1:3: error: the control sequence \"ESC [1;2;3t\", which the import cannot follow\n"},
        {"an escape that starts no sequence", "a\x1Bxb", {"7"},
         "art.ans:1:2: error: an escape character that starts no control sequence (\"ESC [\")\n"},
        {"alpha", "a\xE0", {"7"},
         "art.ans:1:2: error: the cell \xCE\xB1 is byte 224, which marks the header lines of the article file\n"},
        {"a bar and two cells that read as a colour code", "a|05 |B7", {"7"},
         "art.ans:1:2: error: the cells \"|05\" read as a colour code; an article cannot show them\n"
         "art.ans:1:6: error: the cells \"|B7\" read as a colour code; an article cannot show them\n"},
        {"a change of colour right after a bar", "|\x1B[31mx|0\x1B[32my", {"7"},
         "art.ans:1:2: error: the cell after a \"|\" takes the colours of the \"|\" in an article; no colour code can "
         "stand between them\n"
         "art.ans:1:5: error: the cell after a \"|\" takes the colours of the \"|\" in an article; no colour code can "
         "stand between them\n"},
        {"a row of more than 100 characters with its colour codes", rainbow, {"7"},
         "art.ans:1:26: error: the row takes 160 characters with its colour codes; the reader keeps 100\n"},
        {"nothing to show", "\x1B[2J   \r\n", {"7"},
         "art.ans: error: the art shows nothing; an article needs at least one line\n"},
        {"an id of two characters", "x", {"12"}, "art.ans: error: the id is 2 characters; it must be exactly one\n"},
        {"a title with a line end", "x", {"7", "two\nlines"}, "art.ans: error: the title holds a line end\n"},
        {"a title too long for the reader", "x", {"7", std::string(41, 't')},
         "art.ans: error: the title is 41 characters; the reader keeps 40\n"},
        {"every fault of the piece", "\x1B[45;5mx\r\n\x1B[0m\xE0" + std::string(79, 'y'), {"7"},
         "art.ans:1:1: error: a bright background (or blinking), which an article cannot show\n"
         "art.ans:2:1: error: the cell \xCE\xB1 is byte 224, which marks the header lines of the article file\n"
         "art.ans:2:80: error: the row shows to column 80; a row of the viewer holds 79 (--crop keeps the first 79)\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const AnsiImportResult result = ansi_import("art.ans", row.art, row.fields);
        std::vector<PackerProblem> refusals;
        for (const PackerProblem& problem : result.problems)
            if (!problem.warning) refusals.push_back(problem);
        EXPECT_EQ(problems_text(refusals), row.refusals);
        EXPECT_EQ(result.source, "");
    }
}

// Writes each line of the packed article with the colour-code writer and compares the cells with
// the art's: the glyph and both colours of every cell that shows a glyph, the background of a
// blank, and nothing shown past the row's end.
void expect_lines_show_the_art(const PackerArticle& article, const AnsiArt& art) {
    // The loop indexes both lists together, so their lengths must agree first. A failed assertion
    // leaves only this helper, not the test that called it.
    ASSERT_EQ(article.lines.size(), art.rows.size());
    for (std::size_t r = 0; r < art.rows.size(); ++r) {
        SCOPED_TRACE("row " + std::to_string(r + 1) + ": " + article.lines[r]);
        // Each line is written from column 1 of a console started and cleared anew, which keeps
        // one line's text out of the next comparison.
        console_start();
        clear_screen();
        goto_xy(1, 1);
        write_coded(BoundedString<255>(std::string_view(article.lines[r])));
        const std::vector<AnsiCell>& cells = art.rows[r];
        // Writing n cells from column 1 leaves the cursor at n + 1. A colour code shown as text,
        // or a lost glyph, would leave it elsewhere.
        EXPECT_EQ(console.cursor_x, cells.size() + 1);
        for (std::size_t k = 0; k < cells.size(); ++k) {
            const Cell shown = console_cell(static_cast<int>(k) + 1, 1);
            // A blank shows no foreground, so the import may give it another one than the art has;
            // comparing it would fail lines that look right.
            const bool blank = ansi_shows_only_background(cells[k].ch);
            // The shift keeps the blink bit too, so a blinking cell would read as background 8 or
            // more and fail.
            EXPECT_EQ(shown.attr >> 4, cells[k].background) << "column " << k + 1;
            if (blank) {
                EXPECT_EQ(shown.ch, ' ') << "column " << k + 1;
            } else {
                EXPECT_EQ(shown.ch, cells[k].ch) << "column " << k + 1;
                EXPECT_EQ(shown.attr & 15, cells[k].foreground) << "column " << k + 1;
            }
        }
    }
}

TEST(AnsiImportTest, WritesASourceThePackerTakesAndTheWriterShowsAsTheArt) {
    struct Row {
        const char* name;
        std::string art;
        AnsiImport fields;
        std::string header;  // the source's first lines
    };
    std::string every_colour;
    for (int bg = 0; bg < 8; ++bg) {
        // Foregrounds past 7 are written as bold with the base colour: 13 on background 3 is ESC
        // [0;1;35;43m. The leading 0 clears the bold of the cell before. Every third cell is a
        // blank and the others are full blocks, so both kinds stand on each background.
        for (int fg = 0; fg < 16; ++fg)
            every_colour += "\x1B[0;" + std::string(fg > 7 ? "1;" : "") + std::to_string(30 + fg % 8) + ";" +
                            std::to_string(40 + bg) + "m" + (fg % 3 ? "\xDB" : " ");
        every_colour += "\x1B[0m\r\n";
    }
    // A bar passes when what follows cannot be read as a code: the row's end, a single digit, or
    // B8, as backgrounds stop at 7. In the last bar row the colour changes on the third cell after
    // the bar, just beyond the two where it would be refused.
    const std::vector<Row> rows = {
        {"the lantern, with its SAUCE title and author", art_file("lantern.ans"), {"7"},
         "id: 7\nauthor: tamBrel\ntitle: Lantern\n---\n"},
        {"the banner, whose bars stand beside digits and colour changes", art_file("banner.ans"),
         {"A", "The Banner", "ed"}, "id: A\nauthor: ed\ntitle: The Banner\n---\n"},
        {"every foreground on every background", every_colour, {"3"}, "id: 3\nauthor: \ntitle: \n---\n"},
        {"bars of every kind that the writer shows as text",
         "|\r\n||x\r\n|0a\r\n|B8\r\n| 1\r\n\x1B[44m|0 \x1B[0mz\r\n", {"1"}, "id: 1\nauthor: \ntitle: \n---\n"},
        {"glyphs that are control codes elsewhere", "\x01\x09\x0B\x0C\x0E\x1F\x7F\xFF" "a", {"1"},
         "id: 1\nauthor: \ntitle: \n---\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const AnsiImportResult result = ansi_import("art.ans", row.art, row.fields);
        ASSERT_FALSE(result.refused()) << problems_text(result.problems);
        EXPECT_EQ(result.source.substr(0, row.header.size()), row.header);

        std::vector<PackerProblem> problems;
        // The source goes through the packer's own reader, and the article is then compared with a
        // fresh drawing of the same art, so a fault in writing or in reading the source shows.
        const PackerArticle article = issue_packer_read_source({"art.txt", result.source}, problems);
        ASSERT_FALSE(packer_refused(problems)) << problems_text(problems);
        expect_lines_show_the_art(article, ansi_draw("art.ans", row.art));
    }
}

TEST(AnsiImportTest, UsesTheFewestCodesAndDropsTrailingBlanks) {
    struct Row {
        const char* name;
        std::string art;
        std::string line;
    };
    // The writer starts at white on black, so bright white needs no code. |19 sets both colours,
    // 16 * 1 + 3 for cyan on blue, while |B1 sets the background alone. In the fourth row the
    // blank's foreground is unseen, so red is set once before it and serves the r as well.
    const Row rows[] = {
        {"white on black needs no code", "\x1B[1;37mhi   ", "hi"},
        {"a background change keeps the foreground", "\x1B[1;37mA\x1B[44mB", "A|B1B"},
        {"colours 0-3 on blue are one code", "\x1B[36;44mc", "|19c"},
        {"a blank takes the foreground of the glyph after it", "\x1B[42m \x1B[31mr", "|04|B2 r"},
        {"a foreground change on black", "\x1B[32mg\x1B[33my", "|02g|06y"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const AnsiImportResult result = ansi_import("art.ans", row.art, {"1"});
        ASSERT_FALSE(result.refused()) << problems_text(result.problems);
        EXPECT_EQ(result.source, "id: 1\nauthor: \ntitle: \n---\n" + row.line + "\n");
    }
}

TEST(AnsiImportTest, TakesArtAsTheSceneSavesIt) {
    const std::string full(80, '#');
    const std::string kept = "|07" + std::string(79, '#');  // the art's grey, as a code
    struct Row {
        const char* name;
        std::string art;
        bool crop;
        std::string lines;     // the source after its header
        std::string problems;  // warnings
    };
    const Row rows[] = {
        {"bare LF ends as CR LF ones", "ab\ncd\n\n  e", false, "|07ab\n|07cd\n\n  |07e\n", ""},
        {"CR LF ends", "ab\r\ncd\r\n\r\n  e", false, "|07ab\n|07cd\n\n  |07e\n", ""},
        {"80 columns cropped, each row ended by CR LF", full + "\r\n" + full + "\r\nshort\r\n", true,
         kept + "\n" + kept + "\n|07short\n",
         "art.ans:1:80: warning: --crop drops the cells past column 79 of 2 rows, the first this one\n"},
        {"80 columns cropped, bare LF ends", full + "\n" + "x" + std::string(78, ' ') + "y\nz\n", true,
         kept + "\n|07x\n|07z\n",
         "art.ans:1:80: warning: --crop drops the cells past column 79 of 2 rows, the first this one\n"},
        {"a row wrapped past 80 columns is two rows", full + "ab\r\n", true, kept + "\n|07ab\n",
         "art.ans:1:80: warning: --crop drops the cells past column 79 of 1 row, the first this one\n"},
        {"--crop with nothing to cut says nothing", "narrow\r\n", true, "|07narrow\n", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        AnsiImport fields{"1"};
        fields.crop = row.crop;
        const AnsiImportResult result = ansi_import("art.ans", row.art, fields);
        ASSERT_FALSE(result.refused()) << problems_text(result.problems);
        EXPECT_EQ(result.source, "id: 1\nauthor: \ntitle: \n---\n" + row.lines);
        EXPECT_EQ(problems_text(result.problems), row.problems);
    }
}

TEST(AnsiImportTest, TheCommandPrintsTheSourceOrRefusesWithNothingPrinted) {
    const std::filesystem::path art = std::filesystem::path(QUILLMERE_SOURCE_DIR) / "issue" / "art";
    std::ostringstream out, err;
    EXPECT_EQ(issue_packer_run({"--from-ansi", (art / "lantern.ans").string(), "--id", "7", "--title", "Lamp"}, out,
                               err),
              0)
        << err.str();
    EXPECT_EQ(out.str().substr(0, 44), "id: 7\nauthor: tamBrel\ntitle: Lamp\n---\n      ");

    const std::string missing = (art / "missing.ans").string();
    out.str(""), err.str("");
    EXPECT_EQ(issue_packer_run({"--from-ansi", missing, "--id", "7"}, out, err), 2);
    EXPECT_NE(err.str().find("cannot read " + missing), std::string::npos) << err.str();
    EXPECT_EQ(issue_packer_run({"--from-ansi", (art / "lantern.ans").string()}, out, err), 2) << "no --id";

    const std::string seed = std::to_string(::testing::UnitTest::GetInstance()->random_seed());
    const std::filesystem::path wide = std::filesystem::temp_directory_path() / ("ansi_import_test_" + seed + ".ans");
    std::ofstream(wide, std::ios::binary) << std::string(80, '#');
    out.str(""), err.str("");
    EXPECT_EQ(issue_packer_run({"--from-ansi", wide.string(), "--id", "7"}, out, err), 1);
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(err.str(), wide.string() +
                             ":1:80: error: the row shows to column 80; a row of the viewer holds 79 (--crop keeps "
                             "the first 79)\n");
    std::filesystem::remove(wide);
}

}  // namespace
