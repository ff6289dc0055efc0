// SPDX-License-Identifier: MIT
// Many readers at once, each in its own pseudo-terminal, voting into one spool: every vote is there
// once and whole, nothing is left in tmp/, and the editors' export shows each vote once, --take
// moves them all, and a second export shows none.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../voting/expected_vote_file.h"
#include "pty_harness.h"
#include "vote_export.h"

namespace {

using namespace std::chrono_literals;

// Runs reader_count copies of the reader side by side and moves them through the poll form in
// stages, waiting at each stage until every terminal has reached it. answers_of derives each
// reader's answers from its index, so the same values are typed and later rebuilt as expected file
// bytes and expected CSV rows. The fixture gives the test a spool in a temporary directory and
// calls the export in-process through vote_export_run. The order of the checks matters: the files
// in new/ are compared before an export with --take empties it.
constexpr int reader_count = 12;
// Twelve readers share the machine with the rest of the suite.
constexpr auto deadline = 20s;
const std::string down = "\x1bOB";

// The fields stand in the order in which the form takes them and the CSV lists them.
struct Answers {
    std::string handle, would_pay, how_much;
};

// Reader 3 gives "reader-3", "yes, "cash" 3" and "3,50"; reader 4 gives "reader-4", "no 4" and
// "4,50". No handle holds a comma or a quote, which exported() relies on to find where the handle
// ends.
Answers answers_of(int reader) {
    const std::string n = std::to_string(reader);
    // Some answers need quoting in the CSV; every answer names its reader.
    return {"reader-" + n, reader % 3 == 0 ? "yes, \"cash\" " + n : "no " + n, n + ",50"};
}

// "no 4" comes back as it is; "3,50" is wrapped in quotes, and in "yes, "cash" 3" the inner quotes
// are doubled as well. Line breaks are not looked for, since no answer here has one.
std::string csv_field(const std::string& answer) {
    if (answer.find_first_of(",\"") == std::string::npos) return answer;
    std::string quoted = "\"";
    for (char c : answer) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

// Binary mode keeps CR and LF as they are on disk. A file that cannot be opened reads as an empty
// string, not as an error.
std::string read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class VoteSpoolE2eTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the directory's real name over the X's, so it needs a string of its own
        // to change.
        std::string pattern = (std::filesystem::temp_directory_path() / "quillmere-spool-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        directory_ = pattern;
        // Only the spool's root is made here, so new/ appearing later is the readers' doing; the
        // test checks that it is absent until the pause key.
        std::filesystem::create_directory(spool());
    }
    void TearDown() override { std::filesystem::remove_all(directory_); }
    std::filesystem::path spool() const { return directory_ / "votes"; }
    // Throws if the subdirectory does not exist, so it is for use after a delivery.
    std::set<std::string> names(const char* sub) const {
        std::set<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(spool() / sub))
            found.insert(entry.path().filename().string());
        return found;
    }
    // The export's CSV rows, without the header and the delivery time, by handle.
    std::multimap<std::string, std::string> exported(bool take, int& status) {
        std::vector<std::string> arguments = {spool().string()};
        if (take) arguments.push_back("--take");
        std::ostringstream out, err;
        status = vote_export_run(arguments, out, err);
        EXPECT_EQ(err.str(), "");
        std::multimap<std::string, std::string> rows;
        std::istringstream lines(out.str());
        std::string line;
        // getline cuts at LF only, so the CR of each CRLF stays on the line, here and in the
        // expected rows.
        std::getline(lines, line);
        EXPECT_EQ(line, "delivered,handle,would_pay,how_much\r");
        while (std::getline(lines, line)) {
            // The first comma ends the delivery time, the next one the handle: "T,reader-4,no
            // 4,"4,50"" is filed under "reader-4" without its "T,". A multimap keeps a row that is
            // exported twice, so a duplicate fails the comparison.
            const std::size_t comma = line.find(',');
            const std::string rest = line.substr(comma + 1);
            rows.emplace(rest.substr(0, rest.find(',')), rest);
        }
        return rows;
    }

private:
    std::filesystem::path directory_;
};

TEST_F(VoteSpoolE2eTest, ManyReadersVoteAtOnceAndEveryVoteIsExportedOnce) {
    std::vector<std::unique_ptr<PtyTerminal>> readers;
    for (int i = 0; i < reader_count; ++i) {
        PtyOptions options;
        options.program = QUILLMERE_BINARY;
        options.arguments = {"--vote-spool", spool().string()};
        options.working_directory = QUILLMERE_ISSUE_DIR;
        readers.push_back(std::make_unique<PtyTerminal>(options));
    }
    // Every reader walks to the poll and fills it; the pause keys then go out together.
    for (auto& reader : readers) ASSERT_TRUE(reader->wait_for_text(56, 9, "Quillmere Info!", deadline));
    for (auto& reader : readers) reader->send(down + down + down + "\r");
    for (auto& reader : readers) ASSERT_TRUE(reader->wait_for_text(56, 10, "Poll #1 Results", deadline));
    for (auto& reader : readers) reader->send(down + "\r");
    for (int i = 0; i < reader_count; ++i) {
        auto& reader = *readers[static_cast<std::size_t>(i)];
        // The cursor in the first field shows that the form is taking input; answers sent earlier
        // could go to the menu.
        ASSERT_TRUE(reader.wait_until([&] { return reader.cursor() == std::pair{33, 15}; }, deadline)) << reader.screen_text();
        const Answers answers = answers_of(i);
        reader.send(answers.handle + "\r" + answers.would_pay + "\r" + answers.how_much + "\r");
    }
    for (auto& reader : readers) ASSERT_TRUE(reader->wait_for_text(36, 20, "[pause]", deadline)) << reader->screen_text();
    EXPECT_FALSE(std::filesystem::exists(spool() / "new")) << "nothing is delivered before the pause key";
    // Sent to all the terminals with no wait in between, so that the deliveries can overlap.
    for (auto& reader : readers) reader->send(" ");
    // The Voting menu comes back once the vote is delivered.
    for (auto& reader : readers) ASSERT_TRUE(reader->wait_for_text(56, 11, "    Poll #2    ", deadline)) << reader->screen_text();

    // Votes are compared by content, as the file names are not known beforehand. A multiset would
    // show a vote delivered twice, where a set would hide it.
    std::multiset<std::string> delivered;
    for (const std::string& name : names("new")) delivered.insert(read_bytes(spool() / "new" / name));
    std::multiset<std::string> expected;
    for (int i = 0; i < reader_count; ++i) {
        const Answers answers = answers_of(i);
        expected.insert(expected_file(answers.handle, answers.would_pay, answers.how_much));
    }
    EXPECT_EQ(delivered, expected) << "every vote once, whole";
    EXPECT_TRUE(names("tmp").empty());
    EXPECT_FALSE(std::filesystem::exists("qm-is2.vot"));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(QUILLMERE_ISSUE_DIR) / "qm-is2.vot"));

    std::multimap<std::string, std::string> rows;
    for (int i = 0; i < reader_count; ++i) {
        const Answers answers = answers_of(i);
        rows.emplace(answers.handle,
                     answers.handle + "," + csv_field(answers.would_pay) + "," + csv_field(answers.how_much) + "\r");
    }
    int status = -1;
    // The first export must leave the votes in place, or the second would not find the same rows.
    // The second takes them, so the third gives the header alone.
    EXPECT_EQ(exported(false, status), rows);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(exported(true, status), rows);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(exported(true, status), (std::multimap<std::string, std::string>{}));
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(names("new").empty());
    EXPECT_EQ(names("cur").size(), static_cast<std::size_t>(reader_count));
}

}  // namespace
