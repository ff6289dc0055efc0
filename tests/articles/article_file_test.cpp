// SPDX-License-Identifier: MIT
// The article file: its reading rules, the search for a header line, the header parse, the count
// conversion, load_article's records, and the ends when the file cannot be read.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "article_fixture.h"
#include "articles/article_file.h"
#include "base/settings.h"
#include "screen_fixture.h"

namespace {

// These tests hold the article file reader to exact bytes, from single lines up to the records
// that load_article fills. The file tests write their bytes as qm1.dat in a temporary directory
// that is the current one, so the ArticleDirectory must exist before the file is opened. A search
// leaves its header line in header_buffer, the parse splits that buffer into article_header and
// count_text, and the checks read these shared objects straight after the call that set them.
// PlainReader is a second, simple version of the same rules, against which the search is compared
// on random files.
constexpr std::size_t B = article_file_buffer_size;

// The buffer is made at full capacity and then cut to the length the reader returns, so a line
// that holds NUL bytes still compares whole.
std::string read_line(std::size_t capacity) {
    std::string out(capacity, '\0');
    out.resize(article_file_read_line(out.data(), capacity));
    return out;
}

// The reading rules spelled out plainly over the whole text, as the search must behave.
struct PlainReader {
    // Holds just the bytes before the first 26. With the text cut once here, the other methods
    // need no end mark of their own.
    std::string text;
    std::size_t pos = 0;
    explicit PlainReader(std::string bytes) : text(std::move(bytes)) {
        // Without a 26, find gives npos and substr keeps the whole text.
        text = text.substr(0, text.find('\x1A'));
    }
    bool at_end() const { return pos >= text.size(); }
    // Takes one line and always moves past its whole length, keeping at most `capacity`
    // characters: with capacity 5, "abcdefgh\r\nij" gives "abcde" and the next call gives "ij". An
    // LF met before the CR is kept like any other character.
    std::string read(std::size_t capacity) {
        std::string line;
        while (pos < text.size() && text[pos] != '\r') {
            if (line.size() < capacity) line += text[pos];
            ++pos;
        }
        if (pos < text.size()) {
            ++pos;
            // Just one LF belongs to the CR before it. In "ab\r\n\ncd" the second LF therefore
            // becomes the first character of the next line.
            if (pos < text.size() && text[pos] == '\n') ++pos;
        }
        return line;
    }
    // The search line by line from the first line: found, the header line, the line after it.
    std::tuple<bool, std::string, std::string> find(char id) {
        // The key is five bytes with the id as the fourth. An id of 13 can never match, since a
        // line never contains a CR.
        const std::string key = alpha + alpha + alpha + id + alpha;
        while (!at_end()) {
            // The key is compared with the start of a line as cut to 80 characters, so a key
            // further inside a line is passed over. The line after the header is then read with
            // capacity 100 from where this read stopped.
            const std::string line = read(80);
            if (line.size() >= 5 && line.compare(0, 5, key) == 0) return {true, line, read(100)};
        }
        // An empty header is part of the result: header_buffer must be empty too after a search
        // that fails.
        return {false, "", ""};
    }
};

TEST(ArticleFileReading, FollowsTheTextRules) {
    struct Row {
        const char* name;
        std::string bytes;
        std::size_t capacity;
        std::vector<std::string> lines;
    };
    // One byte short of a full buffer, so the next byte appended is the buffer's last and the one
    // after it arrives only with the refill. In filler + "\r\n" the CR and its LF are split that
    // way.
    const std::string filler(B - 1, 'x');
    // Some literals are split after \x1A because a hex escape takes in every hex digit that
    // follows: "\x1Aef" would be a single escape. The row with a NUL passes its length, since the
    // string would otherwise end at the NUL.
    const Row rows[] = {
        {"CR LF ends a line", "ab\r\ncd\r\n", 80, {"ab", "cd"}},
        {"CR alone ends a line", "ab\rcd\r", 80, {"ab", "cd"}},
        {"LF alone is a character", "ab\ncd\n", 80, {"ab\ncd\n"}},
        {"an LF after CR LF begins the next line", "ab\r\n\ncd\r\n", 80, {"ab", "\ncd"}},
        {"empty lines", "\r\n\r\r\n", 80, {"", "", ""}},
        {"the last line without an end", "ab\r\ncd", 80, {"ab", "cd"}},
        {"26 ends the text mid-line", "ab\r\ncd\x1A" "ef\r\ngh\r\n", 80, {"ab", "cd"}},
        {"26 at the start", "\x1A" "abc\r\n", 80, {}},
        {"26 right after CR: the LF behind it is never read", "ab\r\x1A\ncd", 80, {"ab"}},
        {"a longer line is cut and its rest skipped", "abcdefgh\r\nij\r\n", 5, {"abcde", "ij"}},
        {"a line of exactly the capacity", "abcde\r\nf", 5, {"abcde", "f"}},
        {"an LF in the skipped rest is skipped too", "abc\nd\r\ne", 2, {"ab", "e"}},
        {"the empty file", "", 80, {}},
        {"NUL and 255 are characters", std::string("a\0b\xFF\r\n", 6), 80, {std::string("a\0b\xFF", 4)}},
        {"CR at the buffer's last byte, LF behind it", filler + "\r\nnext\r\n", 100,
         {std::string(100, 'x'), "next"}},
        {"a line across the buffer's end", filler + "yy\r\nnext", B + 10, {filler + "yy", "next"}},
        {"26 as the first byte after a full buffer", filler + "y\x1A" "more\r\n", B, {filler + "y"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ArticleDirectory dir;
        dir.write(row.bytes);
        // The open returns 0 on success. A failure leaves the test here, and the directory's
        // destructor still restores the previous current directory.
        ASSERT_EQ(article_file_open(), 0);
        for (const std::string& expected : row.lines) {
            // An empty line and a read past the end both give "", so this check is what tells them
            // apart. "\r\n\r\r\n" must report three lines before the end: CR LF, CR, CR LF.
            EXPECT_FALSE(article_file_at_end());
            EXPECT_EQ(read_line(row.capacity), expected);
        }
        // Rows with no expected lines come straight here, so a file that is empty or starts with
        // 26 must be at its end before anything is read.
        EXPECT_TRUE(article_file_at_end());
        EXPECT_EQ(read_line(row.capacity), "") << "reading past the end gives an empty line";
        EXPECT_TRUE(article_file_at_end());
        article_file_close();
    }
}

TEST(ArticleFileSearch, FindsTheFirstLineThatBeginsWithTheKey) {
    struct Row {
        const char* name;
        std::string bytes;
        char id;
        bool found;
        std::string header;  // header_buffer after the search
        std::string next;    // the line read after it
    };
    const std::string h3 = header_line('3', "Ann", "Conf", "2");
    const std::string h3b = header_line('3', "Bob", "Other", "1");
    // 89 characters: 5 for the key, 40 for the author, a separator, 40 for the title, a separator,
    // the count and the last separator. The kept 80 stop after 34 characters of the title.
    const std::string long_header = header_line('3', std::string(40, 'a'), std::string(40, 't'), "1");
    std::string dense_lines;
    // Each line has the three separators that begin a key at nearly every position, but another
    // 224 where the id should be. The search has to reject these near matches and still find the
    // header behind them.
    for (int i = 0; i < 8; ++i) dense_lines += std::string(79, alpha[0]) + "\r\n";
    // In a file with LF ends alone the whole text is one line. h3 has 16 characters, so h3 +
    // "\none\ntwo\n" comes to 25, fits in the 80 that are kept, and leaves nothing to read after
    // it.
    const Row rows[] = {
        {"at the start of the file", h3 + "\r\none\r\ntwo\r\n", '3', true, h3, "one"},
        {"after other lines", "junk\r\n\r\n" + h3 + "\r\none\r\n", '3', true, h3, "one"},
        {"the first of two with the same id", h3 + "\r\nfirst\r\n" + h3b + "\r\nsecond\r\n", '3', true, h3, "first"},
        {"another id is passed over", header_line('2', "x", "y", "1") + "\r\nz\r\n" + h3 + "\r\none\r\n", '3', true,
         h3, "one"},
        {"the key inside a line is no header", "xx" + h3 + "\r\none\r\n", '3', false, "", ""},
        {"a line shorter than five never matches", alpha + alpha + alpha + "3\r\n" + alpha + alpha + alpha + "3", '3',
         false, "", ""},
        {"a text line with the key before the header is taken", header_line('2', "x", "y", "1") + "\r\n" + alpha +
             alpha + alpha + "3" + alpha + "quoted\r\n" + h3 + "\r\none\r\n",
         '3', true, alpha + alpha + alpha + "3" + alpha + "quoted", h3},
        {"LF line ends make one line: only its first 80 characters count", h3 + "\n" + header_line('4', "a", "b", "1") +
             "\nx\n",
         '4', false, "", ""},
        {"LF line ends: the first header still begins the one line", h3 + "\none\ntwo\n", '3', true,
         (h3 + "\none\ntwo\n").substr(0, 80), ""},
        {"behind a 26 nothing is found", "ab\r\n\x1A" + h3 + "\r\none\r\n", '3', false, "", ""},
        {"a key behind CR LF LF stands after an LF character", "ab\r\n\n" + h3 + "\r\n", '3', false, "", ""},
        {"a key behind CR CR LF begins a line", "ab\r\r\n" + h3 + "\r\none\r\n", '3', true, h3, "one"},
        {"a key behind a CR alone begins a line", "ab\r" + h3 + "\rone\r", '3', true, h3, "one"},
        {"a 26 inside the header line ends it", alpha + alpha + alpha + "3" + alpha + "Au\x1A" "thor", '3', true,
         alpha + alpha + alpha + "3" + alpha + "Au", ""},
        {"ids are compared exactly", header_line('a', "x", "y", "1") + "\r\n", 'A', false, "", ""},
        {"a header past 80 characters keeps 80 and skips the rest", long_header + "\r\none\r\n", '3', true,
         long_header.substr(0, 80), "one"},
        {"the header as the last line", "x\r\n" + h3, '3', true, h3, ""},
        {"an id of 13 ends the line inside the key", alpha + alpha + alpha + "\r" + alpha + "x\r\n", '\r', false, "",
         ""},
        {"the empty file", "", '3', false, "", ""},
        {"behind lines of 224 alone", dense_lines + h3 + "\r\none\r\n", '3', true, h3, "one"},
        {"behind lines of 224 and a 26 nothing is found", dense_lines + "\x1A" + h3 + "\r\none\r\n", '3', false, "",
         ""},
        {"a 26 far behind the header still ends the text", h3 + "\r\none" + "\x1A" + dense_lines, '3', true, h3,
         "one"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ArticleDirectory dir;
        dir.write(row.bytes);
        ASSERT_EQ(article_file_open(), 0);
        EXPECT_EQ(article_file_find(row.id), row.found);
        EXPECT_EQ(header_buffer.view(), row.header);
        // Reading goes on from where the search stopped. After a hit that is the line behind the
        // header, even when the header was cut at 80; after a miss the search has used up the
        // text, so the line is empty.
        EXPECT_EQ(read_line(100), row.next);
        article_file_close();
    }
}

TEST(ArticleFileSearch, FindsKeysAndLineEndsOnEitherSideOfABufferRefill) {
    // The header stands at every offset around the end of the first buffer, behind each kind of
    // line end, so that its key, or the line end before it, is cut by a refill.
    const std::string header = header_line('B', "Ann", "Late", "1");
    // At B - 9 the whole key lies in the first buffer, from B - 4 to B - 1 the refill cuts through
    // it, and at B the key opens the second buffer. At B + 1 a CR LF before the header is itself
    // split.
    for (std::size_t offset = B - 9; offset <= B + 3; ++offset) {
        for (std::string end : {"\r\n", "\r", "\n"}) {
            SCOPED_TRACE("header at " + std::to_string(offset) + (end == "\n" ? " behind LF" : " behind CR"));
            // The length of the line end is taken off the filler, so the header starts exactly at
            // `offset` behind any of the three ends.
            std::string filler(offset - end.size(), 'x');
            // Decoys: a key of another id and a partial key close to the header.
            filler.replace(filler.size() - 30, 6, alpha + alpha + alpha + "A" + alpha + alpha);
            ArticleDirectory dir;
            dir.write(filler + end + header + "\r\nfirst\r\n");
            ASSERT_EQ(article_file_open(), 0);
            const bool found = article_file_find('B');
            // An LF ends no line, so behind it the header is still inside the filler's line and
            // must not be found.
            EXPECT_EQ(found, end != "\n");
            if (found) {
                EXPECT_EQ(header_buffer.view(), header);
                EXPECT_EQ(read_line(100), "first");
            }
            article_file_close();
        }
    }
}

// The fixed seed gives the same files on every run, so a round number in a failure report is
// enough to reproduce it.
TEST(ArticleFileSearch, AgreesWithTheLineByLineSearchOnRandomFiles) {
    // Small files from an alphabet of separators, ids and line ends, and a few large ones that
    // cross buffer refills: the search must find exactly what reading line by line finds.
    std::mt19937 random(20261222);
    // Of the 14 characters five are the separator and two are '3', so that whole keys turn up by
    // chance even in files of under 40 bytes. The CRs and LFs come in pairs to make mixed and
    // doubled line ends common.
    const std::string alphabet = alpha + alpha + alpha + alpha + alpha + "33" + "4" + "\r\r\n\n" + "a" + "\x1A";
    for (int round = 0; round < 3000; ++round) {
        const bool large = round % 300 == 0;
        // Ten of the 3000 rounds are large, with B to 2B - 1 random bytes; the others have 0 to
        // 39.
        const std::size_t length = large ? B + random() % B : random() % 40;
        std::string bytes;
        for (std::size_t i = 0; i < length; ++i) {
            // In a large file about seven bytes in eight are plain filler with a CR at every 60th
            // place, and the rest come from the alphabet.
            if (large && random() % 8 != 0) {
                bytes += (i % 60 == 59) ? '\r' : 'x';
                continue;
            }
            char c = alphabet[random() % alphabet.size()];
            // A 26 would end the text early, and the header appended below, past the first refill,
            // would never be reached.
            if (large && c == '\x1A') c = 'a';
            bytes += c;
        }
        // The CR LF in front makes this header begin a line whatever byte came before it, so a
        // large file always has a match for '3', though an earlier one may be found first.
        if (large) bytes += "\r\n" + header_line('3', "end", "end", "1") + "\r\nlast\r\n";
        SCOPED_TRACE("round " + std::to_string(round));
        ArticleDirectory dir;
        dir.write(bytes);
        for (char id : {'3', '4'}) {
            // The file is reopened and a new PlainReader made for each id, because both searches
            // run on from the current position and would otherwise miss what the first id had
            // passed.
            auto [found, header, next] = PlainReader(bytes).find(id);
            ASSERT_EQ(article_file_open(), 0);
            ASSERT_EQ(article_file_find(id), found);
            EXPECT_EQ(header_buffer.view(), header);
            if (found) {
                EXPECT_EQ(read_line(100), next);
            }
            article_file_close();
        }
    }
}

TEST(ArticleHeaderParse, ReadsTheThreeFieldsBetweenTheirSeparators) {
    struct Row {
        const char* name;
        std::string line;
        std::string author;
        std::string title;
        std::string count;
        // Whether a separator follows the count, which is what the parse returns. The fields found
        // up to that point are filled in either case.
        bool closed;
    };
    const std::string a45(45, 'a');
    const Row rows[] = {
        {"all fields", header_line('7', "Staff", "Night Shift", "42"), "Staff", "Night Shift", "42", true},
        {"empty author and title", alpha + alpha + alpha + "7" + alpha + alpha + alpha + "42" + alpha, "", "", "42",
         true},
        {"an author of 45 keeps 40 and the title is still found", header_line('7', a45, "T", "3"), a45.substr(0, 40),
         "T", "3", true},
        {"a title of 45 keeps 40", header_line('7', "A", a45, "3"), "A", a45.substr(0, 40), "3", true},
        {"what follows the count is ignored", header_line('7', "A", "T", "3") + "tail" + alpha, "A", "T", "3", true},
        {"colour codes are plain characters here", header_line('7', "|14A", "|B2T", " 3"), "|14A", "|B2T", " 3", true},
        {"the count not closed", alpha + alpha + alpha + "7" + alpha + "A" + alpha + "T" + alpha + "42", "A", "T", "42",
         false},
        {"the title not closed", alpha + alpha + alpha + "7" + alpha + "A" + alpha + "Title", "A", "Title", "", false},
        {"only the key", alpha + alpha + alpha + "7" + alpha, "", "", "", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The parse takes its input from header_buffer, so the line is put there directly and no
        // file is needed.
        header_buffer.assign(row.line);
        EXPECT_EQ(article_header_parse(), row.closed);
        EXPECT_EQ(article_header.author.view(), row.author);
        EXPECT_EQ(article_header.title.view(), row.title);
        // The count is still text here, with its blanks: " 3" stays " 3". An unclosed count is
        // kept as well, and only the false result tells it from a complete one.
        EXPECT_EQ(count_text.view(), row.count);
    }
}

// Leading spaces, one sign and then an optional $ for hexadecimal are accepted in that order, and
// the digits must run to the end of the text. Anything else gives 0, so a result of 0 does not
// tell a zero from a bad count.
TEST(ArticleCountValue, ConvertsTheWholeText) {
    struct Row {
        const char* text;
        std::uint32_t value;
    };
    // "$96" is 9 * 16 + 6 = 150. Negative values wrap in 32 bits, so "-$10" is 2^32 - 16 =
    // 0xFFFFFFF0, while "$-10" has its sign in the wrong place and gives 0. 4294967295 is the
    // largest value that fits; one more gives 0.
    const Row rows[] = {
        {"42", 42},          {"  42", 42},         {"0042", 42},       {"+7", 7},
        {"$2A", 42},         {"$2a", 42},          {"$96", 150},       {"42 ", 0},
        {"", 0},             {"   ", 0},           {"+", 0},           {"-", 0},
        {"$", 0},            {"-1", 0xFFFFFFFFu},  {"-$10", 0xFFFFFFF0u}, {"$-10", 0},
        {"\t42", 0},         {"4 2", 0},           {"12a", 0},         {"$2G", 0},
        {"1e2", 0},          {"4294967295", 0xFFFFFFFFu}, {"4294967296", 0}, {"$FFFFFFFF", 0xFFFFFFFFu},
        {"$100000000", 0},   {"00000000000000000042", 42}, {"+-1", 0}, {"- 1", 0},
    };
    for (const Row& row : rows) {
        // The quotes make leading and trailing blanks visible in a failure report.
        SCOPED_TRACE(std::string("\"") + row.text + "\"");
        EXPECT_EQ(article_count_value(row.text), row.value);
    }
}

class LoadArticleTest : public ScreenFixture {
protected:
    // Opens the article and leaves the viewer at once.
    void load(char id) {
        scripted_keys({27});
        run([id] { load_article(id); });
        // load_article must have returned rather than ended the program. A test that expects the
        // program to end calls run itself instead of this helper.
        EXPECT_FALSE(ended());
    }
    // Checks all 150 slots and not just the first `count`: a slot beyond `lines` must be empty,
    // which exposes text left over from an earlier load. Slots are numbered from 1, the vector
    // from 0.
    void expect_records(std::string_view author, std::string_view title, int count,
                        const std::vector<std::string>& lines) {
        EXPECT_EQ(article_header.author.view(), author);
        EXPECT_EQ(article_header.title.view(), title);
        EXPECT_EQ(article_header.line_count, count);
        for (int k = 1; k <= 150; ++k) {
            const std::string expected = k <= static_cast<int>(lines.size()) ? lines[static_cast<std::size_t>(k - 1)] : "";
            if (article_line(k).view() != expected) {
                // Reports the first wrong slot and stops, since one shifted line would otherwise
                // bring up to 150 failures.
                ADD_FAILURE() << "slot " << k << " holds \"" << article_line(k).view() << "\", expected \"" << expected
                              << "\"";
                return;
            }
        }
    }
};

// The same text that numbered_article writes, without the line ends: numbered_lines(1, 2) gives
// "|14Line 001" and "|14Line 002".
std::vector<std::string> numbered_lines(int from, int to) {
    std::vector<std::string> lines;
    for (int k = from; k <= to; ++k) {
        char line[32];
        std::snprintf(line, sizeof line, "|14Line %03d", k);
        lines.emplace_back(line);
    }
    return lines;
}

TEST_F(LoadArticleTest, FillsTheRecordsFromTheHeaderAndTheLinesAfterIt) {
    struct Row {
        const char* name;
        std::string bytes;
        char id;
        std::string author;
        std::string title;
        int count;
        std::vector<std::string> lines;
    };
    const std::string h = header_line('5', "Ann", "Fight", "3");
    // The first 100 characters are all 'a', so a single 'b' in any slot shows that the line was
    // cut too late or its rest ran on into the next slot.
    const std::string long_line = std::string(100, 'a') + std::string(20, 'b');
    // 260 lines are more than the 150 slots, so a row that expects fewer lines gets them from its
    // count and not from the end of the file.
    const std::string many = [] {
        std::string text;
        for (int k = 1; k <= 260; ++k) text += "|14Line " + std::string(k < 10 ? "00" : k < 100 ? "0" : "") + std::to_string(k) + "\r\n";
        return text;
    }();
    // The count is cut to its low 8 bits first and limited to 150 afterwards: 300 becomes 300 -
    // 256 = 44, 200 becomes 150, and -106 becomes 256 - 106 = 150. The notice for an unknown id
    // stands in slot 1 although the line count is 0.
    const Row rows[] = {
        {"an article among others", numbered_article('4', "Bob", "Press", 20) + h + "\r\none\r\ntwo\r\nthree\r\nfour\r\n",
         '5', "Ann", "Fight", 3, {"one", "two", "three"}},
        {"the first of two with the same id", h + "\r\nfirst\r\n\r\n\r\n" + header_line('5', "B", "T", "1") + "\r\nx\r\n",
         '5', "Ann", "Fight", 3, {"first", "", ""}},
        {"fewer lines than the count", h + "\r\none\r\n", '5', "Ann", "Fight", 3, {"one"}},
        {"the header as the last line", "x\r\n" + h, '5', "Ann", "Fight", 3, {}},
        {"a 26 in the text ends the line and all after it", h + "\r\none\r\ntw\x1A" "o\r\nthree\r\n", '5', "Ann", "Fight", 3,
         {"one", "tw"}},
        {"a line of 120 keeps 100 and the next slot the next line", h + "\r\n" + long_line + "\r\nnext\r\nlast\r\n", '5',
         "Ann", "Fight", 3, {long_line.substr(0, 100), "next", "last"}},
        {"a hexadecimal count", header_line('5', "A", "T", "$2") + "\r\none\r\ntwo\r\nthree\r\n", '5', "A", "T", 2,
         {"one", "two"}},
        {"a count that is not a number gives no lines", header_line('5', "A", "T", "2 ") + "\r\none\r\n", '5', "A", "T",
         0, {}},
        {"a count of 300 keeps its low 8 bits, 44", header_line('5', "A", "T", "300") + "\r\n" + many, '5', "A", "T", 44,
         numbered_lines(1, 44)},
        {"a count of 256 keeps its low 8 bits, 0", header_line('5', "A", "T", "256") + "\r\n" + many, '5', "A", "T", 0,
         {}},
        {"a count above 150 fills the 150 slots", header_line('5', "A", "T", "200") + "\r\n" + many, '5', "A", "T", 150,
         numbered_lines(1, 150)},
        {"a negative count keeps its low 8 bits: -106 is 150", header_line('5', "A", "T", "-106") + "\r\n" + many, '5',
         "A", "T", 150, numbered_lines(1, 150)},
        {"a count cut off by the line's end gives no lines",
         alpha + alpha + alpha + "5" + alpha + "A" + alpha + "T" + alpha + "2\r\none\r\ntwo\r\n", '5', "A", "T", 0, {}},
        {"an id with no header line shows a notice", numbered_article('4', "Bob", "Press", 2), '5', "", "", 0,
         {"|07This article is not in the article file."}},
        {"the empty file shows the notice too", "", '5', "", "", 0, {"|07This article is not in the article file."}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // GoogleTest calls SetUp once before the test body, so the loop calls it again to give
        // each row the fixture's own start.
        SetUp();
        ArticleDirectory dir;
        dir.write(row.bytes);
        load(row.id);
        expect_records(row.author, row.title, row.count, row.lines);
    }
}

// The same id is loaded three times from a changed file, each time with less in it. "Long title",
// "b" or "c" showing up later would mean that a record was not emptied or the file not read again.
TEST_F(LoadArticleTest, ReadsTheFileAfreshEveryTimeAndEmptiesTheRecordsFirst) {
    ArticleDirectory dir;
    dir.write(header_line('2', "Ann", "Long title", "3") + "\r\na\r\nb\r\nc\r\n");
    load('2');
    expect_records("Ann", "Long title", 3, {"a", "b", "c"});

    dir.write(header_line('2', "Bo", "T", "1") + "\r\nz\r\n");
    SetUp();
    load('2');
    expect_records("Bo", "T", 1, {"z"});

    dir.write("");
    SetUp();
    load('2');
    expect_records("", "", 0, {"|07This article is not in the article file."});
}

TEST_F(LoadArticleTest, ClosesTheFileOnceTheLinesAreRead) {
    // Counts the entries of /proc/self/fd, which Linux keeps for the process's open descriptors.
    // The listing's own descriptor is counted too, but equally in every call, so the totals can be
    // compared.
    auto open_files = [] {
        return std::distance(std::filesystem::directory_iterator("/proc/self/fd"), std::filesystem::directory_iterator{});
    };
    ArticleDirectory dir;
    dir.write(numbered_article('1', "A", "T", 20));
    const auto before = open_files();
    // '1' is in the file and '9' is not: the descriptor must be closed after a failed search as
    // well.
    for (char id : {'1', '9'}) {
        SCOPED_TRACE(id);
        SetUp();
        load(id);
        EXPECT_EQ(open_files(), before);
    }
}

TEST_F(LoadArticleTest, AMissingFileEndsWithTheMessageTheReportAndStatus2) {
    // Nothing is written into the directory, so there is no qm1.dat to open.
    ArticleDirectory dir;
    run([] {
        // An unusual attribute and a cursor away from the corner, so the checks below can tell
        // that the screen was cleared in this attribute and the message put at (1, 1) in its own.
        console.text_attr = 0x1F;
        goto_xy(30, 12);
        load_article('3');
    });
    ASSERT_TRUE(ended());
    EXPECT_EQ(exit_status(), 2);
    const std::string message = "Quillmere Article file not found!";
    const std::string report = "Runtime error 002 at 0001:0010.";
    expect_text(1, 1, message, 0x8F);
    // The message has 33 characters, so the 47 cells from column 34 on must still have the
    // attribute of the cleared screen.
    expect_text(1 + static_cast<int>(message.size()), 1, std::string(80 - message.size(), ' '), 0x1F);
    expect_text(1, 2, report);
    // The screen was cleared in the attribute that stood before.
    expect_text(1, 3, std::string(80, ' '), 0x1F);
    expect_cursor(1, 3);
    EXPECT_EQ(final_lines(), message + "\r\n" + report + "\r\n");
}

TEST_F(LoadArticleTest, ReadsTheFileTheSettingsNameInsteadOfTheOneHere) {
    // Both files have an article with id '3' but different authors and titles, so the records show
    // which file was read.
    ArticleDirectory dir;
    dir.write(numbered_article('3', "Here", "The one here", 2));
    std::filesystem::create_directory(dir.path() / "other");
    std::ofstream(dir.path() / "other/issue.dat", std::ios::binary) << numbered_article('3', "There", "Named", 3);
    // The installed settings outlast the test. The destructor puts the defaults back even when an
    // ASSERT returns early; otherwise later tests in this process would look for other/issue.dat.
    struct Restore {
        ~Restore() { settings_install(Settings{}); }
    } restore;
    Settings chosen;
    // The name is relative and so is looked up from the temporary directory. The assert stops the
    // test if the name was not accepted.
    ASSERT_TRUE(chosen.issue.assign("other/issue.dat"));
    settings_install(chosen);
    load('3');
    expect_records("There", "Named", 3, numbered_lines(1, 3));

    ASSERT_TRUE(chosen.issue.assign("other/missing.dat"));
    settings_install(chosen);
    run([] { load_article('3'); });
    ASSERT_TRUE(ended()) << "a named file that is missing ends as a missing qm1.dat does";
    EXPECT_EQ(exit_status(), 2);
    EXPECT_EQ(final_lines(), "Quillmere Article file not found!\r\nRuntime error 002 at 0001:0010.\r\n");
}

}  // namespace
