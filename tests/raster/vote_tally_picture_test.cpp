// SPDX-License-Identifier: MIT
// The tally as a picture: the screen's text and bars as cells, and the PNG the rasterizer draws of
// it, through the export's --tally-picture.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "../voting/expected_vote_file.h"
#include "vote_tally_picture.h"

namespace {

// Checks the tally in two stages: first the character cells laid out from hand-made counts, then
// the PNG that a real export run leaves on disk. The cell test flattens one-based rows into
// strings, so labels can be searched for and bar blocks counted. The file test builds a throwaway
// spool holding one vote and passes the picture writer into the export as its last argument.
std::string row_text(const CellScreen& cells, int row) {
    std::string text;
    for (int column = 1; column <= screen_columns; ++column)
        text += static_cast<char>(cells[static_cast<std::size_t>((row - 1) * screen_columns + (column - 1))].ch);
    return text;
}

// Both sides of the comparison are plain char, so the block byte matches whether or not char is
// signed.
int blocks_in(const std::string& row) { return static_cast<int>(std::count(row.begin(), row.end(), '\xDB')); }

TEST(VoteTallyPictureTest, TheScreenHoldsTheCountsWithBarsInProportion) {
    VoteTally tally;
    tally.votes = 4;
    // These bars are measured against all four votes: 3 of 4 fills 30 of 40 cells, 1 of 4 fills
    // 10.
    tally.would_pay = {{"yes", 3}, {"", 1}};
    // These bars are measured against the largest count instead: 2 fills all 40 cells and 1 fills
    // 20.
    tally.how_much = {{"5", 2}, {"10", 1}};
    const CellScreen cells = vote_tally_screen(tally);
    EXPECT_EQ(cells[0].ch, 0xC9) << "a double frame";
    EXPECT_NE(row_text(cells, 2).find("4 votes"), std::string::npos) << row_text(cells, 2);
    EXPECT_NE(row_text(cells, 4).find("Would you pay for an ansi?"), std::string::npos);
    const std::string yes = row_text(cells, 5), none = row_text(cells, 6);
    EXPECT_NE(yes.find("yes"), std::string::npos) << yes;
    EXPECT_NE(yes.find("    3  75%"), std::string::npos) << yes;
    EXPECT_NE(none.find("(no answer)"), std::string::npos) << none;
    EXPECT_EQ(blocks_in(yes), 30) << "three quarters of the 40-cell track";
    EXPECT_EQ(blocks_in(none), 10);
    EXPECT_NE(row_text(cells, 8).find("If so how much?"), std::string::npos) << row_text(cells, 8);
    EXPECT_EQ(blocks_in(row_text(cells, 9)), 40) << "the most common answer fills the track";
    EXPECT_EQ(blocks_in(row_text(cells, 10)), 20);
}

TEST(VoteTallyPictureTest, TheExportWritesThePictureOfItsTally) {
    std::string pattern = (std::filesystem::temp_directory_path() / "quillmere-tally-XXXXXX").string();
    // mkdtemp rewrites the trailing X characters in place, so the path may be copied into root
    // only afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path root = pattern;
    std::filesystem::create_directories(root / "spool" / "new");
    // The temporary stream closes at the end of this statement, so the vote is on disk before the
    // export reads the spool.
    std::ofstream(root / "spool" / "new" / "a", std::ios::binary) << expected_file("me", "yes", "5");
    const std::string picture = (root / "poll.png").string();
    std::ostringstream out, err;
    EXPECT_EQ(vote_export_run({(root / "spool").string(), "--tally-picture", picture}, out, err, vote_tally_write_picture), 0)
        << err.str();
    EXPECT_EQ(out.str(), "") << "the picture alone, without --tally";
    std::ifstream in(picture, std::ios::binary);
    const std::string png(std::istreambuf_iterator<char>(in), {});
    // The size must be known before the header slices below, since substr throws when its start
    // lies past the end.
    ASSERT_GT(png.size(), 24u);
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
    // Width and height are big-endian: 0x02D0 is 720 and 0x0190 is 400. The explicit length 8
    // keeps the zero bytes in the string.
    EXPECT_EQ(png.substr(16, 8), std::string("\0\0\x02\xd0\0\0\x01\x90", 8)) << "720x400";
    std::filesystem::remove_all(root);
}

}  // namespace
