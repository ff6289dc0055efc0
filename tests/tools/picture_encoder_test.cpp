// SPDX-License-Identifier: MIT
// The picture encoder: how it reads source art, what it refuses, the code it writes for hand-made
// pictures, and that each of the four pictures' art comes back whole from its crunched code.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/settings.h"
#include "picture_encoder.h"
#include "screen/console.h"
#include "screen/pictures.h"

namespace {

// Gives each byte of the string its own cell, all in one attribute. Nothing is decoded here,
// unlike in parse_art, so a glyph outside ASCII would turn into several cells.
std::vector<ArtCell> cells_of(std::string_view chars, std::uint8_t attr) {
    std::vector<ArtCell> cells;
    // The cast is needed because a plain char may be signed, and braces refuse a narrowing
    // conversion.
    for (char c : chars) cells.push_back({static_cast<std::uint8_t>(c), attr});
    return cells;
}

TEST(PictureEncoderTest, ReadsBothLayersIntoCells) {
    // The second key line ends in CR LF on purpose: the carriage return must not become part of
    // the value 7F.
    const Art art = parse_art(
        "# a comment\n"
        "picture Sample\n"
        "key . 07\n"
        "key W 7F\r\n"
        "glyphs\n"
        "|█▀ ☺|\n"
        "-\n"
        "|a|b|\n"
        "attributes\n"
        "|..WW|\n"
        "-\n"
        "|W.W|\n",
        "sample");
    EXPECT_EQ(art.name, "Sample");
    ASSERT_EQ(art.rows.size(), 3u);
    // The glyphs arrive as code-page-437 bytes, so █ is 219, ▀ is 223 and ☺ is 1. The keys "..WW"
    // pair the first two with 07 and the last two with 7F.
    const std::vector<ArtCell> first = {{219, 0x07}, {223, 0x07}, {32, 0x7F}, {1, 0x7F}};
    EXPECT_EQ(*art.rows[0], first);
    // A lone "-" in both layers stands for a row that is not written. It keeps its place as an
    // empty optional, so later rows hold their numbers.
    EXPECT_FALSE(art.rows[1].has_value());
    // Only the outermost bars delimit a row: "|a|b|" is three cells, the middle one a bar.
    const std::vector<ArtCell> third = {{'a', 0x7F}, {'|', 0x07}, {'b', 0x7F}};
    EXPECT_EQ(*art.rows[2], third);
}

TEST(PictureEncoderTest, WritesABuiltInValueIntoTheCellsKeptForIt) {
    // One spare cell on each side of the value shows that the insertion stays within columns 2 to
    // size + 1. The row, first column, width and two keys follow the name on the insert line.
    const std::string blanks(contact_address.size() + 2, ' ');
    const std::string keys(contact_address.size() + 2, '.');
    const Art art = parse_art("picture Sample\nkey . 07\nkey f 0F\nkey p 09\n"
                              "insert contact_address 1 2 " + std::to_string(contact_address.size()) + " f p\n"
                              "glyphs\n|" + blanks + "|\nattributes\n|" + keys + "|\n",
                              "sample");
    const std::vector<ArtCell>& row = *art.rows[0];
    EXPECT_EQ(row.front(), (ArtCell{32, 0x07}));
    EXPECT_EQ(row.back(), (ArtCell{32, 0x07}));
    for (std::size_t k = 0; k < contact_address.size(); ++k) {
        const char c = contact_address[k];
        // Letters and digits take the first key, f (0F), everything else the second, p (09).
        // isalnum is undefined for negative values other than EOF, hence the cast.
        const bool alnum = std::isalnum(static_cast<unsigned char>(c));
        // Column 2 is index 1, so character k sits at k + 1, while the failure message counts
        // columns from one and prints k + 2.
        EXPECT_EQ(row[k + 1], (ArtCell{static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(alnum ? 0x0F : 0x09)}))
            << "cell " << k + 2;
    }
}

TEST(PictureEncoderTest, RefusesFaultyArtAndSaysWhere) {
    const std::string row81 = "|" + std::string(81, '#') + "|";
    const std::string keys81 = "|" + std::string(81, '.') + "|";
    std::string rows26_glyphs, rows26_keys;
    for (int i = 0; i < 26; ++i) rows26_glyphs += "|x|\n", rows26_keys += "|.|\n";
    struct Case {
        const char* name;
        std::string text;
        std::string message;
    };
    const std::string head = "picture P\nkey . 07\n";
    // Some cases also pin the order of the checks. The address is wider than 3 cells, as one case
    // shows, yet with 3 cells from column 2 of a three-cell row the complaint must be about
    // running past the row. Likewise an unwritten row is reported ahead of the width.
    const Case cases[] = {
        {"a glyph with no code-page-437 byte", head + "glyphs\n|a€|\nattributes\n|..|\n", ":4: row 1 column 2: U+20AC"},
        {"text that is not UTF-8", head + "glyphs\n|a\xE2\x96|\nattributes\n|...|\n", ":4: row 1: not UTF-8"},
        {"a row past column 80", head + "glyphs\n" + row81 + "\nattributes\n" + keys81 + "\n", "past 80"},
        {"more than 25 rows", head + "glyphs\n" + rows26_glyphs + "attributes\n" + rows26_keys, "more than 25 rows"},
        {"layers of different heights", head + "glyphs\n|a|\n|b|\nattributes\n|.|\n", "2 rows, the attribute layer 1"},
        {"a row written in one layer only", head + "glyphs\n|a|\n-\nattributes\n|.|\n|.|\n",
         "row 2 is written in one layer"},
        {"rows of different lengths", head + "glyphs\n|ab|\nattributes\n|.|\n", "1 attribute cells for 2 glyphs"},
        {"a key never given", head + "glyphs\n|ab|\nattributes\n|.x|\n", "row 1 column 2: no key \"x\""},
        {"a blinking attribute", "picture P\nkey . 87\nglyphs\n|a|\nattributes\n|.|\n", "never blinks"},
        {"a key given twice", head + "key . 0F\nglyphs\n|a|\nattributes\n|.|\n", "given twice"},
        {"no name", "key . 07\nglyphs\n|a|\nattributes\n|.|\n", "no \"picture NAME\""},
        {"no attribute layer", head + "glyphs\n|a|\n", "both layers"},
        {"a row with no cells", head + "glyphs\n||\nattributes\n||\n", "between two bars"},
        {"a picture that writes nothing", head + "glyphs\n-\nattributes\n-\n", "writes no row"},
        {"an unknown line", head + "colour 7\nglyphs\n|a|\nattributes\n|.|\n", "unknown line"},
        {"an unknown built-in value", head + "insert phone 1 1 1 . .\nglyphs\n|a|\nattributes\n|.|\n",
         "no built-in value \"phone\""},
        {"a value wider than its cells", head + "insert contact_address 1 1 3 . .\nglyphs\n|abc|\nattributes\n|...|\n",
         "wider than 3 cells"},
        {"cells kept past the row", head + "insert contact_address 1 2 3 . .\nglyphs\n|abc|\nattributes\n|...|\n",
         "run past the row"},
        {"a value on a row not written", head + "insert contact_address 2 1 1 . .\nglyphs\n|a|\n-\nattributes\n|.|\n-\n",
         "row 2 is not written"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            parse_art(c.text, "art.txt");
            ADD_FAILURE() << "accepted";
        } catch (const ArtError& error) {
            // A substring is enough, so the wording around it may change; the next check demands
            // that the message begin with the name handed to parse_art.
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
            EXPECT_EQ(std::string(error.what()).rfind("art.txt:", 0), 0u) << error.what();
        }
    }
}

TEST(PictureEncoderTest, CrunchesWithRunsAndOnlyTheColourCodesThatChange) {
    struct Case {
        const char* name;
        Art art;
        std::vector<std::uint8_t> bytes;
    };
    // Codes 0 to 15 set the foreground, 16 to 23 the background, and 24 ends a row. 25 n writes n
    // + 1 blanks, and 26 n c writes c n + 1 times. So 0x1E opens with 14 and 17, and five A's
    // become 26, 4, 65. A character run takes three bytes and pays from four equal characters on;
    // a blank run takes two and pays from three. Characters below 32 would read as codes, so even
    // a single one goes as 26, 0, c.
    const Case cases[] = {
        {"a character run, a row not written, a blank run",
         {"P", {cells_of("AAAAA", 0x1E), std::nullopt, cells_of("   ", 0x07)}},
         {14, 17, 26, 4, 65, 24, 24, 7, 16, 25, 2, 24}},
        {"only the colour that changes is coded",
         {"P", {std::vector<ArtCell>{{'A', 0x1E}, {'B', 0x1F}, {'C', 0x7F}, {'D', 0x0F}}}},
         {14, 17, 'A', 15, 'B', 23, 'C', 16, 'D', 24}},
        {"three equal characters and a lone blank stay plain", {"P", {cells_of("xxx y", 0x07)}},
         {7, 16, 'x', 'x', 'x', ' ', 'y', 24}},
        {"four equal characters become a run", {"P", {cells_of("xxxx", 0x07)}}, {7, 16, 26, 3, 'x', 24}},
        {"a character below 32 only ever travels in a run",
         {"P", {std::vector<ArtCell>{{1, 0x07}, {24, 0x07}, {24, 0x07}}}},
         {7, 16, 26, 0, 1, 26, 1, 24, 24}},
        {"the colours open the code even when row 1 is not written",
         {"P", {std::nullopt, cells_of("A", 0x4E)}},
         {14, 20, 24, 'A', 24}},
        {"a full row of one character", {"P", {cells_of(std::string(80, '='), 0x02)}}, {2, 16, 26, 79, '=', 24}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The bytes must match exactly, so a different encoding that draws the same picture fails
        // too.
        EXPECT_EQ(crunch_art(c.art), c.bytes);
    }
}

// The art files as the build reads them, and the constants the build made from them.
struct BuiltPicture {
    const char* file;
    const CrunchedScreen* picture;
};

// A picture is covered only if it is listed here with its art file.
constexpr BuiltPicture built_pictures[] = {
    {"main_screen.txt", &MainScreen},
    {"exit_screen.txt", &ExitScreen},
    {"viewer_header_screen.txt", &ViewerHeaderScreen},
    {"vote_screen.txt", &VoteScreen},
};

std::string read_art_file(const std::string& name) {
    // Binary mode hands parse_art the bytes as stored. A file that cannot be opened yields an
    // empty string, which the caller's assertion stops on.
    std::ifstream in(std::string(QUILLMERE_SOURCE_DIR) + "/src/screen/art/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(PictureEncoderTest, EachPicturesArtComesBackWholeFromItsCode) {
    // The attribute has its top bit set, the blink bit that parse_art refuses in a key, so a cell
    // drawn from the art cannot be mistaken for an untouched one.
    constexpr Cell untouched{0xB1, 0x8D};
    for (const BuiltPicture& b : built_pictures) {
        SCOPED_TRACE(b.file);
        const std::string text = read_art_file(b.file);
        ASSERT_FALSE(text.empty());
        const Art art = parse_art(text, b.file);

        const std::vector<std::uint8_t> code = crunch_art(art);
        EXPECT_EQ(std::vector<std::uint8_t>(b.picture->data, b.picture->data + b.picture->length), code)
            << "the built-in picture is not the crunched art";

        // The console is shared by all rounds, so it is refilled before each picture; otherwise
        // cells left by the previous one could hide or fake a fault.
        console.cells.fill(untouched);
        uncrunch(code.data(), static_cast<std::uint16_t>(code.size()), 0);
        int faults = 0;
        for (int row = 1; row <= screen_rows; ++row)
            for (int column = 1; column <= screen_columns; ++column) {
                Cell want = untouched;
                const std::size_t r = static_cast<std::size_t>(row - 1);
                // Rows below the art, rows not written and columns past a row's end must still
                // hold the filler, so stray drawing is caught as well as missing drawing.
                if (r < art.rows.size() && art.rows[r] && column <= static_cast<int>(art.rows[r]->size())) {
                    const ArtCell a = (*art.rows[r])[static_cast<std::size_t>(column - 1)];
                    want = {a.ch, a.attr};
                }
                const Cell got = console.cells[r * screen_columns + static_cast<std::size_t>(column - 1)];
                // The count rises only on a mismatch, and after five reports the rest of that
                // picture's faults stay silent.
                if (!(got == want) && ++faults <= 5)
                    ADD_FAILURE() << "cell (" << column << ", " << row << ") holds " << int(got.ch) << " in 0x"
                                  << std::hex << int(got.attr) << ", the art says " << std::dec << int(want.ch)
                                  << " in 0x" << std::hex << int(want.attr);
            }
    }
}

}  // namespace
