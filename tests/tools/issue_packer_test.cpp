// SPDX-License-Identifier: MIT
// The issue packer: what it refuses (at file, line and column), every problem of a source at once,
// its suggestions, its warnings against the menus, what it lets through, the article file's bytes,
// the command's all-or-nothing output, and the bundled sample issue.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "formats/issue_packer.h"
#include "issue_packer_command.h"

namespace {

// A source with the usual header (id, author, title on lines 1 to 3, "---" on line 4), so that a
// source's line n + 4 is the article's line n.
std::string source_text(const std::string& id, const std::vector<std::string>& lines, const std::string& author = "ed",
                        const std::string& title = "t") {
    // The field names fix the columns the tables below expect: the value starts at column 5 behind
    // "id: ", at column 9 behind "author: " and at column 8 behind "title: ".
    std::string text = "id: " + id + "\nauthor: " + author + "\ntitle: " + title + "\n---\n";
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

// Makes n equal lines, for the tests where only the number of lines matters.
std::vector<std::string> many(std::size_t n, const std::string& line = "x") { return std::vector<std::string>(n, line); }

// Leaves the warnings out and keeps the order in which the packer reported the rest. The text is
// empty when nothing was refused, so it also serves as the message of a failed check.
std::string refusals(const PackerResult& result) {
    std::ostringstream out;
    for (const PackerProblem& problem : result.problems)
        if (!problem.warning) out << problem << "\n";
    return out.str();
}

// Every problem of the sources, one a line, as the command shows them.
std::string problems_text(const std::vector<PackerProblem>& problems) {
    // Warnings stay in, unlike in refusals(), so comparing the whole text also shows that no
    // further warning came.
    std::ostringstream out;
    for (const PackerProblem& problem : problems) out << problem << "\n";
    return out.str();
}

// The bundled issue's sources, named by their file names.
std::vector<PackerSource> bundled_sources() {
    // The path starts from the source directory the build passes in, so the tests find the
    // articles from whatever directory they are run in.
    const std::filesystem::path dir = std::filesystem::path(QUILLMERE_SOURCE_DIR) / "issue" / "articles";
    std::vector<PackerSource> sources;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().extension() != ".txt") continue;
        std::ifstream file(entry.path(), std::ios::binary);
        sources.push_back({entry.path().filename().string(), std::string(std::istreambuf_iterator<char>(file), {})});
    }
    // A directory is listed in no particular order. Sorting by name fixes the order of the
    // sources, and with it the order of the problems that the tests compare as one text.
    std::sort(sources.begin(), sources.end(),
              [](const PackerSource& a, const PackerSource& b) { return a.name < b.name; });
    return sources;
}

TEST(IssuePackerTest, VisibleWidthLeavesOutExactlyTheCodesTheWriterActsOn) {
    struct Row {
        const char* name;
        std::string line;
        std::size_t width;
    };
    // Two rows show how a bar pairs up. In "|1|05" the first bar takes "1" and then the second bar
    // while it fails as a code, so "05" is plain text and all 5 characters show. In "|||05" the
    // first two bars are a pair of plain characters and the third opens the code "|05", which
    // leaves a width of 2.
    const Row rows[] = {
        {"plain text", "abc", 3},
        {"empty", "", 0},
        {"foreground and background codes", "|10|B2ok", 2},
        {"every foreground number", "|00|09|10|19x", 1},
        {"20 is no code: bar and digit are a pair", "|20x", 4},
        {"B8 is no code", "|B8x", 4},
        {"lower-case b is no code", "|b1x", 4},
        {"a failed code swallows the bar behind it", "|1|05", 5},
        {"a doubled bar is two characters", "||05", 4},
        {"a code right after a doubled bar", "|||05", 2},
        {"a bar at the end", "ab|", 3},
        {"a code cut short by the end", "ab|1", 4},
        {"a background code cut short", "|B", 2},
        {"CP437 bytes are one cell each", "\xDB\xDB|14\xB0", 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(issue_packer_visible_width(row.line), row.width);
    }
}

TEST(IssuePackerTest, RefusesABadSourceAtItsFileLineAndColumn) {
    // The widest line that is accepted. One more character makes the narrowest line that is
    // refused.
    const std::string cols79(79, 'x');
    // In code page 437 this letter is byte 224 (0xE0), the byte that stands between the fields of
    // a packed header line. That is why it is refused in the text, the author and the id alike.
    const std::string sep = "\xCE\xB1";  // α in UTF-8
    struct Row {
        const char* name;
        std::vector<PackerSource> sources;
        std::string where;     // the "file:line:col:" the refusal names
        std::string reason;    // a piece of its message
    };
    // Columns count the characters of the source line, codes included. With "|14" in front, the
    // 80th visible character is character 83; the 79 letters and the 5 characters of "|1|07",
    // which is no code followed by plain text, make 84 columns. Ten codes and 71 letters are 101
    // characters though only 71 show. The header line's limit covers author, title and the digits
    // of the line count: 40 + 32 + 1 and 40 + 30 + 3 are both 73, one too many.
    const std::vector<Row> rows = {
        {"a character with no CP437 form", {{"a.txt", source_text("3", {"ok", "smile \xE2\x98\x85"})}},
         "a.txt:6:7:", "has no code-page-437 form"},
        {"a tab", {{"a.txt", source_text("3", {"\tindented"})}}, "a.txt:5:1:", "tab"},
        {"malformed UTF-8", {{"a.txt", source_text("3", {"ok", "ok", "caf\xE9"})}}, "a.txt:7:4:", "not valid UTF-8"},
        {"an overlong UTF-8 form", {{"a.txt", source_text("3", {"\xC0\xAF"})}}, "a.txt:5:1:", "not valid UTF-8"},
        {"a line of 80 visible columns", {{"a.txt", source_text("3", {"ok", cols79 + "x"})}}, "a.txt:6:80:",
         "shows 80 columns"},
        {"80 columns behind colour codes", {{"a.txt", source_text("3", {"|14" + cols79 + "|1|07"})}}, "a.txt:5:83:",
         "shows 84 columns"},
        {"a line the reader would cut at 100 characters",
         {{"a.txt", source_text("3", {"|07|07|07|07|07|07|07|07|07|07" + std::string(71, 'x')})}}, "a.txt:5:101:",
         "is 101 characters"},
        {"151 lines", {{"a.txt", source_text("3", many(151))}}, "a.txt:155:1:", "at most 150"},
        {"no lines", {{"a.txt", source_text("3", {})}}, "a.txt:4:1:", "no lines"},
        {"a duplicate id", {{"a.txt", source_text("3", {"x"})}, {"b.txt", "\n" + source_text("3", {"y"})}},
         "b.txt:2:5:", "already the id of a.txt:1"},
        {"alpha inside a line", {{"a.txt", source_text("3", {"ok", "one " + sep + " two"})}}, "a.txt:6:5:",
         "byte 224"},
        {"alpha opening a line", {{"a.txt", source_text("3", {sep + sep + sep + "4" + sep})}}, "a.txt:5:1:",
         "byte 224"},
        {"alpha in the author", {{"a.txt", source_text("3", {"x"}, "a" + sep + "b")}}, "a.txt:2:10:", "byte 224"},
        {"alpha as the id", {{"a.txt", source_text(sep, {"x"})}}, "a.txt:1:5:", "byte 224"},
        {"an id of two characters", {{"a.txt", source_text("12", {"x"})}}, "a.txt:1:5:", "must be exactly one"},
        {"an empty id", {{"a.txt", source_text("", {"x"})}}, "a.txt:1:5:", "must be exactly one"},
        {"an author of 41 characters", {{"a.txt", source_text("3", {"x"}, std::string(41, 'a'))}}, "a.txt:2:49:",
         "author is 41 characters"},
        {"a title of 41 characters", {{"a.txt", source_text("3", {"x"}, "ed", std::string(41, 't'))}}, "a.txt:3:48:",
         "title is 41 characters"},
        {"fields one past the header line",
         {{"a.txt", source_text("3", {"x"}, std::string(40, 'a'), std::string(32, 't'))}}, "a.txt:3:8:",
         "take 73 characters"},
        {"a three-digit count tips the fields over",
         {{"a.txt", source_text("3", many(100), std::string(40, 'a'), std::string(30, 't'))}}, "a.txt:3:8:",
         "take 73 characters"},
        {"a note: byte 13", {{"a.txt", source_text("3", {"la \xE2\x99\xAA"})}}, "a.txt:5:4:", "byte 13"},
        {"inverse circle: byte 10", {{"a.txt", source_text("3", {"\xE2\x97\x99"})}}, "a.txt:5:1:", "byte 10"},
        {"right arrow: byte 26", {{"a.txt", source_text("3", {"go \xE2\x86\x92 there"})}}, "a.txt:5:4:", "byte 26"},
        {"bullet: byte 7 rings the bell", {{"a.txt", source_text("3", {"\xE2\x80\xA2 item"})}}, "a.txt:5:1:",
         "byte 7"},
        {"inverse bullet: byte 8 moves back", {{"a.txt", source_text("3", {"\xE2\x97\x98"})}}, "a.txt:5:1:",
         "byte 8"},
        {"a note in the title", {{"a.txt", source_text("3", {"x"}, "ed", "\xE2\x99\xAA")}}, "a.txt:3:8:", "byte 13"},
        {"no header end", {{"a.txt", "id: 3\nauthor: a\ntitle: t\nline\n"}}, "a.txt:4:1:", "no \"---\""},
        {"an empty source", {{"a.txt", ""}}, "a.txt:1:1:", "no \"---\""},
        {"no title", {{"a.txt", "id: 3\nauthor: a\n---\nx\n"}}, "a.txt:3:1:", "no \"title:\""},
        {"an unknown header field", {{"a.txt", "id: 3\nauthor: a\ntitel: t\n---\nx\n"}}, "a.txt:3:1:",
         "expected \"id:\""},
        {"a field given twice", {{"a.txt", "id: 3\nauthor: a\ntitle: t\nid: 4\n---\nx\n"}}, "a.txt:4:1:",
         "second \"id:\" line; the first is on line 1"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // All sources of a row go in together, because a duplicate id can only be seen across two
        // files.
        const PackerResult result = issue_packer_pack_sources(row.sources);
        const std::string found = refusals(result);
        EXPECT_TRUE(result.refused());
        // A single refusal leaves nothing packed, even when other sources of the same call have no
        // problem.
        EXPECT_TRUE(result.packed.empty());
        // A source may bring several refusals, so it is enough that one of them has both the
        // wanted place and the wanted reason.
        bool named = false;
        for (const PackerProblem& problem : result.problems) {
            std::ostringstream text;
            text << problem;
            // rfind with position 0 matches only at the start of the text, so the place must open
            // the message. A warning at the same place does not count.
            named = named || (!problem.warning && text.str().rfind(row.where + " ", 0) == 0 &&
                              text.str().find(row.reason) != std::string::npos);
        }
        EXPECT_TRUE(named) << "wanted " << row.where << " ... " << row.reason << "\ngot:\n" << found;
    }
}

TEST(IssuePackerTest, ReportsEveryProblemOnceAndNothingThatFollowsFromAnother) {
    const std::string star = "\xE2\x98\x85";
    struct Row {
        const char* name;
        std::vector<PackerSource> sources;
        std::string refusals;  // every refusal, in order
    };
    const std::vector<Row> rows = {
        {"every character of a line, and the width of the line as written",
         {{"a.txt", source_text("3", {"a \xE2\x80\x9Cquote\xE2\x80\x9D and a tab\there", "x" + star + "y" + star + "z",
                                      std::string(9, 'x') + star + std::string(71, 'y')})}},
         "a.txt:5:3: error: '\xE2\x80\x9C' (U+201C) has no code-page-437 form; use '\"' instead\n"
         "a.txt:5:9: error: '\xE2\x80\x9D' (U+201D) has no code-page-437 form; use '\"' instead\n"
         "a.txt:5:20: error: the control character U+0009 (a tab; use blanks) has no code-page-437 form\n"
         "a.txt:6:2: error: '" + star + "' (U+2605) has no code-page-437 form\n"
         "a.txt:6:4: error: '" + star + "' (U+2605) has no code-page-437 form\n"
         "a.txt:7:10: error: '" + star + "' (U+2605) has no code-page-437 form\n"
         "a.txt:7:80: error: the line shows 81 columns; a row of the viewer holds 79\n"},
        {"refused lines are still lines of the article",
         {{"a.txt", source_text("3", {star, "caf\xE9"})}},
         "a.txt:5:1: error: '" + star + "' (U+2605) has no code-page-437 form\n"
         "a.txt:6:4: error: not valid UTF-8 (byte 233)\n"},
        {"past 150 lines, one refusal at the first line too many",
         {{"a.txt", source_text("3", many(152))}},
         "a.txt:155:1: error: the article has 152 lines; an article holds at most 150\n"},
        {"without its end the header is refused once, at its first line that is no field",
         {{"a.txt", "id: 3\nauthor: a\ntitle: t\nfirst\nsecond: line\n"}},
         "a.txt:4:1: error: no \"---\" line ends the header\n"},
        {"a refused id takes no part in the check for duplicates",
         {{"a.txt", source_text(star, {"x"})}, {"b.txt", source_text(star, {"y"})}},
         "a.txt:1:5: error: '" + star + "' (U+2605) has no code-page-437 form\n"
         "b.txt:1:5: error: '" + star + "' (U+2605) has no code-page-437 form\n"},
        {"a field too long is measured with its refused character",
         {{"a.txt", source_text("3", {"x"}, "ed", star + std::string(40, 't'))}},
         "a.txt:3:8: error: '" + star + "' (U+2605) has no code-page-437 form\n"
         "a.txt:3:48: error: the title is 41 characters; the reader keeps 40\n"},
        {"several header faults, each on its own line",
         {{"a.txt", "id: 34\nauthor: a\nauthor: b\nsubtitle: c\n---\nx\n"}},
         "a.txt:1:5: error: the id is 2 characters; it must be exactly one\n"
         "a.txt:3:1: error: a second \"author:\" line; the first is on line 2\n"
         "a.txt:4:1: error: expected \"id:\", \"author:\", \"title:\" or the \"---\" that ends the header\n"
         "a.txt:5:1: error: the header has no \"title:\" line\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const PackerResult result = issue_packer_pack_sources(row.sources);
        EXPECT_EQ(refusals(result), row.refusals);
        EXPECT_TRUE(result.packed.empty());
    }
}

TEST(IssuePackerTest, SuggestsTheObviousReplacementForTypographicCharacters) {
    struct Row {
        const char* name;
        std::string character;
        std::string advice;  // what the message ends with
    };
    const Row rows[] = {
        {"em dash", "\xE2\x80\x94", "; use \"--\" instead"},
        {"en dash", "\xE2\x80\x93", "; use \"-\" instead"},
        {"left single quote", "\xE2\x80\x98", "; use \"'\" instead"},
        {"right single quote", "\xE2\x80\x99", "; use \"'\" instead"},
        {"low double quote", "\xE2\x80\x9E", "; use '\"' instead"},
        {"ellipsis", "\xE2\x80\xA6", "; use \"...\" instead"},
        {"narrow no-break space", "\xE2\x80\xAF", "; use \" \" instead"},
        {"no obvious replacement", "\xE2\x98\x85", "has no code-page-437 form"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const PackerResult result = issue_packer_pack_sources({{"a.txt", source_text("3", {"a" + row.character})}});
        const std::string text = refusals(result);
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(text.rfind("a.txt:5:2: error: ", 0), 0u) << text;
        EXPECT_EQ(text.substr(text.size() - row.advice.size() - 1), row.advice + "\n");
    }
    // The ordinary no-break space has a form: byte 255, shown as a blank.
    const PackerResult result = issue_packer_pack_sources({{"a.txt", source_text("3", {"a\xC2\xA0" "b"})}});
    ASSERT_FALSE(result.refused()) << refusals(result);
    EXPECT_EQ(result.articles[0].lines[0], "a\xFF" "b");
}

TEST(IssuePackerTest, WarnsOfWhatTheMenusWouldNotReachButStillPacks) {
    std::vector<PackerSource> sources = bundled_sources();
    std::erase_if(sources, [](const PackerSource& source) { return source.name == "9-comic-con.txt"; });
    sources.push_back({"extra.txt", source_text("Z", {"x"}, "ed", "Extra")});
    sources.push_back({"retitled.txt", "id: 9\nauthor: ed\ntitle:  comic con\n---\nx\n"});
    const PackerResult result = issue_packer_pack_sources(sources);
    EXPECT_FALSE(result.refused());
    EXPECT_FALSE(result.packed.empty());
    EXPECT_EQ(problems_text(result.problems),
              "extra.txt:1:5: warning: no menu opens the id Z; the reader never shows this article\n"
              "retitled.txt:3:9: warning: the title \"comic con\" is not the menu entry's \"Comic Con\"\n");

    sources.pop_back();
    EXPECT_EQ(problems_text(issue_packer_pack_sources(sources).problems),
              "extra.txt:1:5: warning: no menu opens the id Z; the reader never shows this article\n"
              "warning: no source has the id 9, which the menu entry \"Comic Con\" opens\n");
}

TEST(IssuePackerTest, LetsThroughWhatTheReaderCarriesExactly) {
    struct Row {
        const char* name;
        std::string text;
        std::size_t lines;
    };
    // Several rows stand right at a limit. Seven codes of 3 characters and 79 signs make exactly
    // 100 characters; author, title and a two-digit count take 40 + 30 + 2 = 72 characters of the
    // header line. The row with codes among its 79 letters has 88 characters, so it stays within
    // both limits.
    const Row rows[] = {
        {"79 visible columns", source_text("3", {std::string(79, 'x')}), 1},
        {"79 visible columns among colour codes", source_text("3", {"|14" + std::string(40, 'x') + "|B1" +
                                                                    std::string(39, 'y') + "|07"}),
         1},
        {"100 characters with their codes",
         source_text("3", {"|07|07|07|07|07|07|07" + std::string(79, '=')}), 1},
        {"150 lines", source_text("3", many(150)), 150},
        {"fields that fill the header line to 72",
         source_text("3", many(99), std::string(40, 'a'), std::string(30, 't')), 99},
        {"an empty author and title", "id: 3\nauthor:\ntitle:   \n---\nx\n", 1},
        {"empty lines count", source_text("3", {"", "x", "", ""}), 4},
        {"no line end after the last line", "id: 3\nauthor: a\ntitle: t\n---\nx\ny", 2},
        {"CR LF line ends", "id: 3\r\nauthor: a\r\ntitle: t\r\n---\r\nx\r\ny\r\n", 2},
        {"a byte-order mark, comments and blank lines in the header",
         "\xEF\xBB\xBF# our first piece\nid: 3\n\nauthor: a\n  \ntitle: t\n---\nx\n", 1},
        {"every block and box glyph", source_text("3", {"\xE2\x96\x91\xE2\x96\x92\xE2\x96\x93\xE2\x96\x88"
                                                        "\xE2\x96\x84\xE2\x96\x80\xE2\x95\x94\xE2\x95\x90"}),
         1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const PackerResult result = issue_packer_pack_sources({{"a.txt", row.text}});
        EXPECT_FALSE(result.refused()) << refusals(result);
        // Ends the test before articles[0] is read if the source gave no article.
        ASSERT_EQ(result.articles.size(), 1u);
        // Counting the lines shows that a last line without a line end is kept, that a final line
        // end adds no empty line, and that empty lines at the end of the article are not dropped.
        EXPECT_EQ(result.articles[0].lines.size(), row.lines);
    }
}

TEST(IssuePackerTest, WarnsOfTitlesAndAuthorsTooWideForTheViewerButPacksThem) {
    std::vector<PackerProblem> problems;
    // Reads the one source directly instead of packing it, so the title is not held against the
    // menus and the two warnings below are the complete list. Both fields are one column over the
    // width the viewer has room for, yet well within the 40 characters the reader keeps.
    const PackerArticle article = issue_packer_read_source(
        {"a.txt", source_text("3", {"x"}, std::string(31, 'a'), std::string(29, 't'))}, problems);
    // Warnings alone must not make packer_refused() true, or such an article could not be packed.
    EXPECT_FALSE(packer_refused(problems));
    EXPECT_EQ(article.lines.size(), 1u);
    EXPECT_EQ(problems_text(problems),
              "a.txt:2:9: warning: the author shows 31 columns; past 30 it runs off the screen's edge onto row 7\n"
              "a.txt:3:8: warning: the title shows 29 columns; past 28 it runs over the viewer's header picture\n");
}

TEST(IssuePackerTest, PacksHeaderLinesAndTextLinesByteForByte) {
    // Two articles: CP437 glyphs, colour codes, an empty line, an empty author.
    const std::vector<PackerSource> sources = {
        {"one.txt",
         "id: 7\nauthor: Staff\ntitle: Night Shift\n---\n|11\xE2\x96\x88 caf\xC3\xA9\n\n\xC2\xBD \xCF\x80 \xE2\x94\x80\n"},
        {"two.txt", "title: \xC3\x9C\x62\x65r\nid: B\nauthor:\n---\nlast"},
    };
    // A header line is three E0 bytes, then id, author, title and line count, each closed by one
    // more E0, so the empty author leaves two of them side by side. The count of 3 includes the
    // empty line. Every line ends in CR LF although the sources use LF, and the accented letter,
    // two bytes in UTF-8, becomes the single byte 0x82.
    const std::string expected =
        "\xE0\xE0\xE0" "7" "\xE0" "Staff" "\xE0" "Night Shift" "\xE0" "3" "\xE0" "\r\n"
        "|11\xDB caf\x82\r\n"
        "\r\n"
        "\xAB \xE3 \xC4\r\n"
        "\xE0\xE0\xE0" "B" "\xE0" "\xE0" "\x9A" "ber" "\xE0" "1" "\xE0" "\r\n"
        "last\r\n";
    const PackerResult result = issue_packer_pack_sources(sources);
    ASSERT_FALSE(result.refused()) << refusals(result);
    EXPECT_EQ(result.packed, expected);
}

// Runs the command inside the test process, with its two output streams caught in strings and its
// files in a directory made for the test. Names given to write() and read() are relative to that
// directory, while the command's arguments have to go through path().
class IssuePackerCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The test's own name is part of the directory name, which keeps the tests of this class
        // out of each other's files.
        dir_ = std::filesystem::temp_directory_path() /
               ("issue_packer_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an interrupted run may have left behind, since an old qm1.dat could make a
        // check pass or fail wrongly.
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    // Binary mode keeps the line ends as given. The stream is a temporary, so the file is closed
    // and complete at the end of the statement, before a command reads it.
    void write(const std::string& name, const std::string& text) const {
        std::ofstream(path(name), std::ios::binary) << text;
    }
    // A file that cannot be opened reads as an empty string, so a comparison with the packed bytes
    // fails if the file has vanished.
    std::string read(const std::string& name) const {
        std::ifstream file(path(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), {});
    }
    // Empties both streams first, so the checks after a call see the output of that call alone.
    // The result is the command's exit status: in the test below 0 stands for success, 1 for
    // refused sources and 2 for arguments it cannot work with.
    int run(const std::vector<std::string>& args) {
        out_.str(""), err_.str("");
        return issue_packer_run(args, out_, err_);
    }

    std::filesystem::path dir_;
    std::ostringstream out_;
    std::ostringstream err_;
};

TEST_F(IssuePackerCommandTest, WritesTheWholeIssueOrLeavesTheOldFileAlone) {
    write("good.txt", source_text("1", {"hello"}));
    write("bad.txt", source_text("2", {"one", std::string(80, 'x')}));

    ASSERT_EQ(run({"-o", path("qm1.dat"), path("good.txt")}), 0) << err_.str();
    const std::string packed = "\xE0\xE0\xE0" "1\xE0" "ed\xE0t\xE0" "1\xE0\r\nhello\r\n";
    EXPECT_EQ(read("qm1.dat"), packed);

    EXPECT_EQ(run({"-o", path("qm1.dat"), path("good.txt"), path("bad.txt")}), 1);
    EXPECT_NE(err_.str().find(path("bad.txt") + ":6:80: error: the line shows 80 columns"), std::string::npos)
        << err_.str();
    EXPECT_EQ(read("qm1.dat"), packed);
    EXPECT_FALSE(std::filesystem::exists(path("qm1.dat.part")));

    EXPECT_EQ(run({"-o", path("qm1.dat"), path("missing.txt")}), 2);
    EXPECT_NE(err_.str().find("cannot read " + path("missing.txt")), std::string::npos);
    EXPECT_EQ(run({"-o", path("qm1.dat"), dir_.string()}), 2);
    EXPECT_NE(err_.str().find("cannot read " + dir_.string()), std::string::npos);
    EXPECT_EQ(run({"-o", path("qm1.dat")}), 2);
    EXPECT_EQ(run({"--id", "3", path("good.txt")}), 2) << "an import's field without --from-ansi";
    EXPECT_EQ(run({"--from-ansi", path("good.txt"), "-o", path("qm1.dat"), "--id", "3"}), 2);
    EXPECT_EQ(run({"--bogus", path("good.txt")}), 2);
    EXPECT_NE(err_.str().find("--bogus"), std::string::npos) << err_.str();
    EXPECT_EQ(read("qm1.dat"), packed);

    EXPECT_EQ(run({path("good.txt"), path("bad.txt")}), 1);
    EXPECT_EQ(run({"--list", path("good.txt")}), 0);
    EXPECT_EQ(out_.str(), path("good.txt") + ": id 1, 1 lines, \"t\" by ed\n");
}

TEST_F(IssuePackerCommandTest, TakesOnlyRegularFilesOfASourcesSizeAndNamesThemSafely) {
    write("good.txt", source_text("1", {"hello"}));
    ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
    // A sparse file past the limit, and a name holding a terminal command.
    { std::ofstream(path("huge.txt")); }
    std::filesystem::resize_file(path("huge.txt"), packer_source_limit + 1);
    const std::string small = source_text("1", {"x"});
    write("limit.txt", small + std::string(packer_source_limit - small.size(), '\n'));
    const std::string hostile = path("no\x1b]0;HACKED\x07such");
    struct Row {
        const char* name;
        std::vector<std::string> args;
        int status;
        std::string message;  // in standard error
    };
    const Row rows[] = {
        {"a device", {"/dev/zero"}, 2, "cannot read /dev/zero: not a regular file"},
        {"a FIFO, never waited on", {path("fifo")}, 2, "cannot read " + path("fifo") + ": not a regular file"},
        {"a directory", {dir_.string()}, 2, "cannot read " + dir_.string() + ": Is a directory"},
        {"a source past the limit", {path("huge.txt")}, 2,
         "cannot read " + path("huge.txt") + ": larger than any article source can be (at most 512 KiB)"},
        {"art from a device", {"--from-ansi", "/dev/zero", "--id", "7"}, 2,
         "cannot read /dev/zero: not a regular file"},
        {"art past the limit", {"--from-ansi", path("huge.txt"), "--id", "7"}, 2,
         "cannot read " + path("huge.txt") + ": larger than any article source can be"},
        {"a name with controls", {hostile}, 2,
         "cannot read " + dir_.string() + "/no\\x1B]0;HACKED\\x07such: No such file or directory"},
        {"a source of the limit's size exactly", {path("limit.txt")}, 1, "limit.txt:"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(run(row.args), row.status);
        EXPECT_NE(err_.str().find(row.message), std::string::npos) << err_.str();
        EXPECT_EQ(err_.str().find('\x1b'), std::string::npos) << "no control byte reaches the terminal";
        EXPECT_EQ(out_.str(), "");
    }
}

TEST_F(IssuePackerCommandTest, WritesThroughNoLinkPlantedInTheDirectory) {
    write("good.txt", source_text("1", {"hello"}));
    write("victim", "precious");
    // At the names a temporary once took, and at the target itself.
    for (const char* name : {"qm1.dat.part", "qm1.dat"}) std::filesystem::create_symlink(path("victim"), path(name));
    ASSERT_EQ(run({"-o", path("qm1.dat"), path("good.txt")}), 0) << err_.str();
    EXPECT_EQ(read("victim"), "precious");
    EXPECT_FALSE(std::filesystem::is_symlink(path("qm1.dat")));
    EXPECT_EQ(read("qm1.dat"), "\xE0\xE0\xE0" "1\xE0" "ed\xE0t\xE0" "1\xE0\r\nhello\r\n");
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) left.push_back(entry.path().filename());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"good.txt", "qm1.dat", "qm1.dat.part", "victim"}));
}

TEST(IssuePackerMessagesTest, ColourCodesThatAreNoneAndHeaderEndsThatAreNoneAreNamed) {
    const std::string no_code = "\" is no colour code (|00 to |19, |B0 to |B7); the reader shows it as text\n";
    const std::string end_hint =
        "\" does not end the header: its end is a line of exactly three dashes, \"---\", with nothing before or "
        "after them\n";
    struct Row {
        const char* name;
        std::string text;
        std::string problems;
    };
    const Row rows[] = {
        {"codes the writer takes, and bars that are plainly text",
         source_text("1", {"|00|19|B0|B7 a | b |", "x|"}), ""},
        {"a letter for the second digit", source_text("1", {"ok |1Z"}), "s.txt:5:4: warning: \"|1Z" + no_code},
        {"a background past 7", source_text("1", {"|B9x"}), "s.txt:5:1: warning: \"|B9" + no_code},
        {"a number past 19", source_text("1", {"|99"}), "s.txt:5:1: warning: \"|99" + no_code},
        {"a small b", source_text("1", {"|b7"}), "s.txt:5:1: warning: \"|b7" + no_code},
        {"a code cut short by the line's end", source_text("1", {"abc|1"}), "s.txt:5:4: warning: \"|1" + no_code},
        {"a doubled bar before a code",
         source_text("1", {"||10"}),
         "s.txt:5:1: warning: \"||10\": a doubled bar is no escape; the reader shows the bars and the code's "
         "characters as text\n"},
        {"in the title, at its column", source_text("1", {"x"}, "ed", "a |B8"),
         "s.txt:3:10: warning: \"|B8" + no_code},
        {"a header end with a blank after it", "id: 1\nauthor: a\ntitle: t\n--- \nx\n",
         "s.txt:4:1: error: \"--- " + end_hint},
        {"a header end of four dashes before the real one", "id: 1\nauthor: a\n----\ntitle: t\n---\nx\n",
         "s.txt:3:1: error: \"----" + end_hint},
        {"a header end indented", "id: 1\nauthor: a\ntitle: t\n ---\nx\n", "s.txt:4:1: error: \" ---" + end_hint},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<PackerProblem> problems;
        issue_packer_read_source({"s.txt", row.text}, problems);
        EXPECT_EQ(problems_text(problems), row.problems);
    }
}

TEST_F(IssuePackerCommandTest, StrictRefusesWhatWouldOnlyBeWarnedOf) {
    write("one.txt", source_text("1", {"|1Z"}, "ed", "Editorial"));
    ASSERT_EQ(run({"-o", path("qm1.dat"), path("one.txt")}), 0);
    EXPECT_NE(err_.str().find("one.txt:5:1: warning: \"|1Z\""), std::string::npos) << err_.str();
    std::filesystem::remove(path("qm1.dat"));
    EXPECT_EQ(run({"--strict", "-o", path("qm1.dat"), path("one.txt")}), 1);
    EXPECT_NE(err_.str().find("one.txt:5:1: error: \"|1Z\""), std::string::npos) << err_.str();
    EXPECT_NE(err_.str().find("quillmere-pack: refused; nothing written (--strict: warnings refuse)"),
              std::string::npos)
        << err_.str();
    EXPECT_FALSE(std::filesystem::exists(path("qm1.dat")));

    // The bundled issue packs with no warning, so --strict takes it as it is.
    std::vector<std::string> args = {"--strict"};
    for (const auto& source : bundled_sources()) {
        write(source.name, source.text);
        args.push_back(path(source.name));
    }
    EXPECT_EQ(run(args), 0) << err_.str();
    EXPECT_EQ(err_.str(), "");
}

TEST(IssuePackerBundledIssueTest, PacksWithElevenArticlesOfTheLengthsTheViewerNeeds) {
    const PackerResult result = issue_packer_pack_sources(bundled_sources());
    // The sample issue packs with no warning: a build prints none.
    EXPECT_EQ(problems_text(result.problems), "");
    ASSERT_FALSE(result.refused());

    std::set<std::string> ids;
    std::multiset<std::size_t> lengths;
    for (const PackerArticle& article : result.articles) {
        ids.insert(article.id);
        lengths.insert(article.lines.size());
        EXPECT_FALSE(article.author.empty()) << article.file;
        EXPECT_FALSE(article.title.empty()) << article.file;
    }
    EXPECT_EQ(result.articles.size(), 11u);
    EXPECT_EQ(ids, (std::set<std::string>{"1", "2", "3", "4", "5", "6", "7", "8", "9", "A", "B"}));
    EXPECT_EQ(lengths.count(16), 1u) << "one article fills the window exactly";
    EXPECT_EQ(lengths.count(17), 1u) << "one article scrolls by a single line";
    EXPECT_EQ(lengths.count(150), 1u) << "one article fills every slot";
    EXPECT_EQ(lengths.count(40), 1u) << "one article takes two page-downs";
    EXPECT_GE(std::count_if(lengths.begin(), lengths.end(), [](std::size_t n) { return n < 16; }), 1)
        << "one article leaves the window part empty";
}

}  // namespace
