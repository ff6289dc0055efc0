// SPDX-License-Identifier: MIT
// The editors' export of the vote spool: a vote file's answers read back, the CSV fields as glyphs
// with their quoting, the delivery time, and the command over a spool: rows in delivery order,
// files that are no votes named and left alone, --take moving only what it has printed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../voting/expected_vote_file.h"
#include "vote_export.h"

namespace {

using namespace std::string_literals;

// The parser takes a whole vote file or nothing: a single byte missing, added or changed anywhere
// in the fixed text gives nullopt, never a partial set of answers. Control and high bytes inside
// an answer are data and come back unchanged.
TEST(VoteExportTest, ReadsTheAnswersBackFromAVoteFile) {
    struct Row {
        const char* name;
        std::string file;
        std::optional<VoteAnswers> answers;
    };
    const std::string plain = expected_file("me", "yes", "10");
    // The longest answers are 17, 28 and 34 bytes for the handle, would-pay and how-much lines.
    // The s suffix on "\0H" keeps its leading NUL, which a plain literal would take for the end of
    // the string.
    const Row rows[] = {
        {"plain answers", plain, VoteAnswers{"me", "yes", "10"}},
        {"empty answers", expected_file("", "", ""), VoteAnswers{"", "", ""}},
        {"a line feed, a NUL, an Esc and a high byte in the answers", expected_file("a\nb", "\0H"s, "\x1b[2J\x9c"),
         VoteAnswers{"a\nb", "\0H"s, "\x1b[2J\x9c"}},
        {"answers of the longest length", expected_file(std::string(17, 'h'), std::string(28, 'w'), std::string(34, 'm')),
         VoteAnswers{std::string(17, 'h'), std::string(28, 'w'), std::string(34, 'm')}},
        {"the last line end missing", plain.substr(0, plain.size() - 2), std::nullopt},
        {"a byte after the last line", plain + "x", std::nullopt},
        {"a line more", plain + "\r\n", std::nullopt},
        {"empty", "", std::nullopt},
        {"the question's line changed", [&] {
             std::string file = plain;
             file[file.find("issue #2")] = 'I';
             return file;
         }(), std::nullopt},
        {"an answer line without its prefix", [&] {
             std::string file = plain;
             // Ten characters are replaced by nine, so only the blank after the colon goes.
             file.replace(file.find("=[handle: "), 10, "=[handle:");
             return file;
         }(), std::nullopt},
        {"a line feed alone in place of a line end", [&] {
             std::string file = plain;
             // Erases the carriage return and leaves its line feed, since the match starts at the
             // \r.
             file.erase(file.find("\r\n=[Would"), 1);
             return file;
         }(), std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(vote_file_parse(row.file), row.answers);
    }
}

TEST(VoteExportTest, FieldsAreGlyphsQuotedForACommaOrAQuote) {
    struct Row {
        const char* name;
        std::string answer;
        std::string field;
    };
    // Each byte is shown as its code page 437 glyph in UTF-8: 0x0A becomes U+25D9 and 0x9C the
    // pound sign. Quoting looks at the result, so a line feed, no longer a line break, needs none.
    // A first character of =, +, -, @, tab or carriage return gets an apostrophe in front, because
    // a spreadsheet could take the field for a formula; the apostrophe goes in before the quotes,
    // so =1,2 ends as "'=1,2".
    const Row rows[] = {
        {"plain", "yes", "yes"},
        {"empty", "", ""},
        {"a comma", "5,50", "\"5,50\""},
        {"quotes, doubled", "say \"no\"", "\"say \"\"no\"\"\""},
        {"a line feed as its glyph, so no quoting", "a\nb", "a\u25D9b"},
        {"an escape sequence loses its Esc", "\x1b[2J", "\u2190[2J"},
        {"a NUL as a blank, DEL as the house", "\0\x7f"s, " \u2302"},
        {"high bytes as their glyphs", "\x9c\xdb\xe1", "\u00A3\u2588\u00DF"},
        {"a bell and a tab", "\a\t", "\u2022\u25CB"},
        {"a formula", "=cmd|' /C calc'!A", "'=cmd|' /C calc'!A"},
        {"a function", "@SUM(1+1)", "'@SUM(1+1)"},
        {"a sum", "+1-2", "'+1-2"},
        {"a difference", "-5", "'-5"},
        {"a leading tab", "\tx", "'\u25CBx"},
        {"a leading carriage return", "\rx", "'\u266Ax"},
        {"a formula with a comma, the mark inside the quotes", "=1,2", "\"'=1,2\""},
        {"a sign later on is no formula", "5-10", "5-10"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(vote_export_field(row.answer), row.field);
    }
}

// The flag drops only the apostrophe. Commas still force quotes, as in "-5,5", because without
// them the row would gain a column. The same row is then made both ways to show the flag reaching
// each of its three answers.
TEST(VoteExportTest, RawFieldsKeepAFormulasFirstCharacter) {
    EXPECT_EQ(vote_export_field("=1+1", true), "=1+1");
    EXPECT_EQ(vote_export_field("-5,5", true), "\"-5,5\"");
    EXPECT_EQ(vote_export_row(0, VoteAnswers{"@me", "+", "=2"}, true), "1970-01-01T00:00:00Z,@me,+,=2\r\n");
    EXPECT_EQ(vote_export_row(0, VoteAnswers{"@me", "+", "=2"}), "1970-01-01T00:00:00Z,'@me,'+,'=2\r\n");
}

// Whatever the answers hold, a terminal showing the CSV gets no control code but the line ends.
TEST(VoteExportTest, NoByteOfAnAnswerReachesTheOutputAsAControl) {
    std::string every_byte;
    // The string starts with byte 0, which turns into a blank, so no apostrophe is added and the
    // count further down stays exact.
    for (int b = 0; b < 256; ++b) every_byte += static_cast<char>(b);
    const std::string field = vote_export_field(every_byte);
    std::u32string decoded;
    for (std::size_t i = 0; i < field.size();) {
        const auto lead = static_cast<unsigned char>(field[i]);
        // The lead byte tells the sequence's length, and 0x7F >> length keeps its payload bits.
        // U+25D9 is stored as E2 97 99: the length is 3, E2 & 0x0F gives 2, adding 0x17 gives
        // 0x97, and adding 0x19 gives 0x25D9.
        const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t code = length == 1 ? lead : lead & (0x7F >> length);
        for (int k = 1; k < length; ++k) code = (code << 6) | (static_cast<unsigned char>(field[i + k]) & 0x3F);
        decoded += code;
        i += static_cast<std::size_t>(length);
    }
    // 256 glyphs, two enclosing quotes and one more for the doubled quote make 259. The string
    // holds both a comma and a quote, so the field is certain to be quoted.
    EXPECT_EQ(decoded.size(), 256u + 2u + 1u) << "the field's two quotes, the quote doubled, one glyph a byte";
    for (char32_t code : decoded) {
        SCOPED_TRACE(static_cast<unsigned>(code));
        // Rules out the controls below 0x20, DEL, and the second control range from 0x80 to 0x9F,
        // which some terminals obey as they do Esc sequences.
        EXPECT_FALSE(code < 0x20 || (code >= 0x7F && code < 0xA0));
    }
}

TEST(VoteExportTest, DeliveryTimesInIso8601Utc) {
    struct Row {
        const char* name;
        std::time_t when;
        const char* text;
    };
    // 951782400 is 11016 whole days after the epoch and falls on the leap day of 2000, a century
    // year that has one because 400 divides it. 1798095005 leaves 24605 seconds past midnight: 6
    // hours, 50 minutes and 5 seconds.
    const Row rows[] = {
        {"the epoch", 0, "1970-01-01T00:00:00Z"},
        {"a leap day", 951782400, "2000-02-29T00:00:00Z"},
        {"a morning", 1798095005, "2026-12-24T06:50:05Z"},
    };
    const char* saved = std::getenv("TZ");
    // Copied before setenv, which may invalidate the text that getenv's pointer leads to. After
    // that the pointer serves only to tell whether TZ was set at all.
    const std::string saved_zone = saved ? saved : "";
    setenv("TZ", "Pacific/Chatham", 1);  // a zone far from UTC must not show
    tzset();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(vote_export_time(row.when), row.text);
    }
    // An unset TZ has to be unset again, since an empty one is a different setting. tzset then
    // makes the C library take up the restored zone for the tests that follow in this process.
    if (saved) setenv("TZ", saved_zone.c_str(), 1); else unsetenv("TZ");
    tzset();
    EXPECT_EQ(vote_export_row(0, VoteAnswers{"me", "no, never", "0"}), "1970-01-01T00:00:00Z,me,\"no, never\",0\r\n");
}

// A spool in a fresh directory, with votes delivered at times of the test's choosing.
class VoteExportSpoolTest : public ::testing::Test {
protected:
    // The three subdirectories are made up front, so put() can write to any of them before the
    // first export.
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "quillmere-spool-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        spool_ = pattern;
        for (const char* sub : {"tmp", "new", "cur"}) std::filesystem::create_directory(spool_ / sub);
    }
    void TearDown() override { std::filesystem::remove_all(spool_); }

    // The delivery time an export shows is the file's modification time, so it is set here by
    // hand. The stream is a temporary that closes at the end of its statement; a write still
    // pending after utimensat would set the time back to now.
    void put(const std::string& sub, const std::string& name, const std::string& bytes, std::time_t delivered) {
        const std::filesystem::path path = spool_ / sub / name;
        std::ofstream(path, std::ios::binary) << bytes;
        const timespec times[2] = {{delivered, 0}, {delivered, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    }
    // A set, so comparisons do not depend on the order the directory is read in. Hidden files,
    // directories and links are listed too.
    std::set<std::string> names(const std::string& sub) const {
        std::set<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(spool_ / sub))
            found.insert(entry.path().filename().string());
        return found;
    }
    struct Run {
        int status;
        std::string out, err;
    };
    // Tables of arguments write SPOOL where the temporary path belongs; an argument equal to that
    // word is replaced before the run. Both output streams are captured, so a test can check that
    // complaints stay out of the CSV.
    Run export_votes(std::vector<std::string> arguments) {
        for (std::string& argument : arguments)
            if (argument == "SPOOL") argument = spool_.string();
        std::ostringstream out, err;
        const int status = vote_export_run(arguments, out, err);
        return {status, out.str(), err.str()};
    }
    const std::filesystem::path& spool() const { return spool_; }

private:
    std::filesystem::path spool_;
};

const std::string header = "delivered,handle,would_pay,how_much\r\n";

TEST_F(VoteExportSpoolTest, ExportsInDeliveryOrderAndTakeMovesEachVoteOnce) {
    // The two votes of the same second are put in reverse, so their order in the output has to
    // come from their names: M1.a before M2.b. The earliest vote has the name that would sort
    // first as well as the oldest time.
    put("new", "1798095005.M2.b", expected_file("second", "yes", "5"), 1798095005);
    put("new", "1798095005.M1.a", expected_file("first", "no", ""), 1798095005);
    put("new", "1798000000.M0.z", expected_file("earliest", "\"maybe\"", "1,50"), 1798000000);
    put("cur", "exported-before", expected_file("old", "", ""), 1700000000);
    put("new", ".hidden", expected_file("hidden", "", ""), 1798095005);
    // An answer that itself holds quotes gets each one doubled and a pair around the whole, hence
    // three on either side of maybe. The hidden file and the vote already in cur/ have no row.
    const std::string rows = header + "2026-12-23T04:26:40Z,earliest,\"\"\"maybe\"\"\",\"1,50\"\r\n" +
                             "2026-12-24T06:50:05Z,first,no,\r\n" + "2026-12-24T06:50:05Z,second,yes,5\r\n";

    const Run looked = export_votes({"SPOOL"});
    EXPECT_EQ(looked.status, 0) << looked.err;
    EXPECT_EQ(looked.out, rows);
    EXPECT_EQ(names("new").size(), 4u) << "without --take nothing moves";

    const Run taken = export_votes({"SPOOL", "--take"});
    EXPECT_EQ(taken.status, 0) << taken.err;
    EXPECT_EQ(taken.out, rows);
    EXPECT_EQ(names("new"), std::set<std::string>{".hidden"});
    EXPECT_EQ(names("cur"), (std::set<std::string>{"exported-before", "1798095005.M2.b", "1798095005.M1.a", "1798000000.M0.z"}));

    // The first take emptied new/ of its votes, so a second prints the header alone and still
    // succeeds. The option also comes before the directory here, as the order of arguments is
    // free.
    const Run again = export_votes({"--take", "SPOOL"});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.out, header);
}

TEST_F(VoteExportSpoolTest, AFileThatIsNoVoteIsNamedAndLeftWhereItIs) {
    put("new", "good", expected_file("me", "", ""), 1798095005);
    // The name holds a real Esc sequence, so that printing it unchanged in a complaint would drive
    // the terminal. The content stops after 300 bytes.
    put("new", "cut\x1b[2Jshort", expected_file("me", "", "").substr(0, 300), 1798095005);
    put("new", "huge", std::string(5000, 'x'), 1798095005);
    std::filesystem::create_directory(spool() / "new" / "a-directory");
    // The link leads to an existing directory, cur/, and still has to be reported and left in
    // place like the plain directory.
    std::filesystem::create_symlink(spool() / "cur", spool() / "new" / "a-link");

    const Run run = export_votes({"SPOOL", "--take"});
    // Status 1 says that something was passed over, not that the export failed: the good vote is
    // still printed and moved to cur/.
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, header + "2026-12-24T06:50:05Z,me,,\r\n");
    EXPECT_NE(run.err.find("new/cut\\x1B[2Jshort: not a vote file"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("new/huge: not a vote file"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("new/a-directory"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("new/a-link"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find('\x1b'), std::string::npos) << "a name's controls never reach the terminal";
    EXPECT_EQ(names("new"), (std::set<std::string>{"cut\x1b[2Jshort", "huge", "a-directory", "a-link"}));
    EXPECT_EQ(names("cur"), std::set<std::string>{"good"});
}

TEST_F(VoteExportSpoolTest, OutputThatFailsMovesNothing) {
    put("new", "a", expected_file("me", "", ""), 1798095005);
    std::ostringstream out, err;
    // The stream is already bad when the run starts, as with a full disk or a closed pipe. Votes
    // may move only after their rows were written successfully; moved earlier, they would drop out
    // of the next export without anyone having received them.
    out.setstate(std::ios::badbit);
    EXPECT_EQ(vote_export_run({spool().string(), "--take"}, out, err), 1);
    EXPECT_EQ(names("new"), std::set<std::string>{"a"});
    EXPECT_TRUE(names("cur").empty());
}

// Status 2 covers both a wrong command line and a spool that cannot be opened, with nothing on the
// output in either case. A spool directory without new/, cur/ or tmp/ is no error: it exports as
// the header alone.
TEST_F(VoteExportSpoolTest, UsageAndSpoolErrors) {
    struct Row {
        const char* name;
        std::vector<std::string> arguments;
        int status;
        std::string out;
        const char* in_err;
    };
    std::filesystem::remove_all(spool() / "fresh");
    std::filesystem::create_directory(spool() / "fresh");
    const Row rows[] = {
        {"no spool", {}, 2, "", "usage: quillmere-votes DIR [--take] [--all]"},
        {"two spools", {"SPOOL", "SPOOL"}, 2, "", "unexpected argument"},
        {"an unknown option", {"SPOOL", "--bogus"}, 2, "", "unknown option '--bogus'"},
        {"a picture without its file", {"SPOOL", "--tally-picture"}, 2, "", "'--tally-picture' needs FILE"},
        {"a tally that takes", {"SPOOL", "--tally", "--take"}, 2, "", "--take goes with the CSV"},
        {"a spool that is not there", {"/nonexistent/spool"}, 2, "", "/nonexistent/spool: No such file or directory"},
        {"a spool no reader has voted into yet", {(spool() / "fresh").string()}, 0, header, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Run run = export_votes(row.arguments);
        EXPECT_EQ(run.status, row.status);
        EXPECT_EQ(run.out, row.out);
        // The row that expects no complaint has an empty in_err, which find() matches at position
        // 0, so for that row this check passes whatever was written.
        EXPECT_NE(run.err.find(row.in_err), std::string::npos) << run.err;
    }
}

// The export's views of one spool: a vote in new/ whose voter voted again after an export took
// the first (the same name in cur/), votes only in cur/, formulas typed as answers.
TEST_F(VoteExportSpoolTest, HeaderAllRawAndTallyAsTheyAreAsked) {
    // Bob's two files share a name, which marks them as one voter's. The later one, delivered at
    // 1798000100, replaces the other under --all and sorts by its own time, so bob comes after cy
    // although his first vote was earlier.
    put("cur", "1798000000.M0.a", expected_file("ann", "Yes", "5"), 1798000000);
    put("cur", "1798000001.M0.b", expected_file("bob", "no", "=1+1"), 1798000001);
    put("new", "1798000001.M0.b", expected_file("bob", " YES ", "5"), 1798000100);
    put("new", "1798000002.M0.c", expected_file("cy", "yes", "10"), 1798000002);
    const std::string ann = "2026-12-23T04:26:40Z,ann,Yes,5\r\n";
    const std::string bob_old = "2026-12-23T04:26:41Z,bob,no,'=1+1\r\n";
    const std::string bob = "2026-12-23T04:28:20Z,bob, YES ,5\r\n";
    const std::string cy = "2026-12-23T04:26:42Z,cy,yes,10\r\n";
    // Spellings are grouped without regard to case or surrounding blanks, so Yes, " YES " and yes
    // count as 3. Each occurs once, and the one shown is the earliest vote's: ann's Yes here, cy's
    // yes when new/ is tallied alone.
    const std::string tally_all =
        "votes: 3\n"
        "would pay for an ansi:\n"
        "  Yes                                     3  100%\n"
        "how much, the most common answers:\n"
        "  5                                       2\n"
        "  10                                      1\n";
    struct Row {
        const char* name;
        std::vector<std::string> arguments;
        std::string out;
    };
    const Row rows[] = {
        {"new/ alone, with the header", {"SPOOL"}, header + cy + bob},
        {"no header", {"SPOOL", "--no-header"}, cy + bob},
        {"new/ and cur/, each voter once, the later vote", {"SPOOL", "--all", "--no-header"}, ann + cy + bob},
        {"raw answers", {"--raw", "--all", "SPOOL"}, header + ann + cy + bob},
        {"the tally of both, spellings grouped", {"SPOOL", "--all", "--tally"}, tally_all},
        {"the tally of new/", {"SPOOL", "--tally"},
         "votes: 2\nwould pay for an ansi:\n  yes                                     2  100%\n"
         "how much, the most common answers:\n  10                                      1\n"
         "  5                                       1\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Run run = export_votes(row.arguments);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, row.out);
    }
    EXPECT_EQ(names("new").size(), 2u) << "none of them moves a vote";
    (void)bob_old;
}

TEST_F(VoteExportSpoolTest, TalliesShareAndRankTheAnswers) {
    std::vector<VoteAnswers> votes;
    // Gives three yes, two No and one empty answer, with the amounts 0 and 1 three times each. The
    // extra vote adds a no, bringing that group to 3 as well, and a single 9.
    for (int i = 0; i < 6; ++i) votes.push_back({"h", i < 3 ? "yes" : i < 5 ? "No" : "", std::to_string(i % 2)});
    votes.push_back({"h", "no", "9"});
    const VoteTally tally = vote_tally(votes);
    EXPECT_EQ(tally.votes, 7u);
    ASSERT_EQ(tally.would_pay.size(), 3u);
    // yes and No tie at 3, and the answer that was given first stands first.
    EXPECT_EQ(tally.would_pay[0].answer, "yes");
    EXPECT_EQ(tally.would_pay[0].count, 3u);
    EXPECT_EQ(tally.would_pay[1].answer, "No") << "the group's most frequent spelling";
    EXPECT_EQ(tally.would_pay[1].count, 3u);
    EXPECT_EQ(tally.would_pay[2].count, 1u);
    ASSERT_EQ(tally.how_much.size(), 3u);
    EXPECT_EQ(tally.how_much[0].answer, "0");
    EXPECT_EQ(tally.how_much[2].answer, "9");
    const std::string text = vote_tally_text(tally);
    // Shares are of all 7 votes, the empty answer included, and rounded to whole percents: 3 of 7
    // is 42.9 and shows as 43, 1 of 7 is 14.3 and shows as 14.
    EXPECT_NE(text.find("  yes                                     3   43%\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  (no answer)                             1   14%\n"), std::string::npos) << text;
}

// Two exports that take at once: the second finds the spool's lock held and says so, printing nothing.
TEST_F(VoteExportSpoolTest, AnExportThatTakesHoldsTheSpoolsLock) {
    put("new", "a", expected_file("me", "", ""), 1798095005);
    ASSERT_EQ(chmod(spool().c_str(), 02770), 0);
    // Under this umask a file created with mode 0660 would come out as 0640, and other members of
    // the spool's group could not open it for writing. The 0660 expected below therefore requires
    // the mode to be set apart from the creation.
    const mode_t saved = umask(022);
    const Run first = export_votes({"SPOOL", "--take"});
    // Restored before the assertion, which would otherwise leave the test's umask to the rest of
    // the process if it failed.
    umask(saved);
    ASSERT_EQ(first.status, 0) << first.err;
    // The lock is the spool's group's to open for writing, whatever the umask of its maker.
    struct stat lock_status {};
    ASSERT_EQ(stat((spool() / "export.lock").c_str(), &lock_status), 0);
    EXPECT_EQ(lock_status.st_mode & 0777, 0660u);
    put("new", "b", expected_file("you", "", ""), 1798095005);
    const int lock = open((spool() / "export.lock").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(lock, 0) << "the lock file stands in the spool";
    // flock belongs to the open file, not to the process, so a lock held through this descriptor
    // shuts out the export's own open even though both run in one process. LOCK_NB makes a lock
    // still held fail at once instead of hanging the test.
    ASSERT_EQ(flock(lock, LOCK_EX | LOCK_NB), 0) << "and nobody holds it once the export is done";
    const Run second = export_votes({"SPOOL", "--take"});
    // Busy has its own status, 3, so a caller can tell that trying again later may help. Not even
    // the header is printed, and vote b stays in new/.
    EXPECT_EQ(second.status, 3);
    EXPECT_EQ(second.out, "");
    EXPECT_NE(second.err.find("is busy"), std::string::npos) << second.err;
    EXPECT_EQ(names("new"), (std::set<std::string>{"b"}));
    const Run looked = export_votes({"SPOOL"});
    EXPECT_EQ(looked.status, 0) << "a plain export needs no lock";
    EXPECT_EQ(looked.out, header + "2026-12-24T06:50:05Z,you,,\r\n");
    close(lock);
}

// What a killed delivery leaves in tmp/: named once it is 36 hours old, removed by an export that takes.
TEST_F(VoteExportSpoolTest, OldLeftoversInTmpAreNamedAndTakenAway) {
    // The clock is passed in, so the ages are exact: 37 hours is past the limit and one hour is
    // well within it, as a delivery still under way might be.
    const std::time_t now = 1798095005;
    put("tmp", "old\x1b]0;x", "cut", now - 37 * 3600);
    put("tmp", "recent", "half", now - 3600);
    // Does what export_votes() does, but hands the fixed time to the run as its last argument.
    auto run_at = [&](std::vector<std::string> arguments) {
        for (std::string& argument : arguments)
            if (argument == "SPOOL") argument = spool().string();
        std::ostringstream out, err;
        const int status = vote_export_run(arguments, out, err, {}, now);
        return Run{status, out.str(), err.str()};
    };
    const Run looked = run_at({"SPOOL"});
    // A leftover is a notice and not a failure, so the status stays 0, unlike that for a file in
    // new/ that is no vote. Its name is escaped in the same way.
    EXPECT_EQ(looked.status, 0);
    EXPECT_NE(looked.err.find("tmp/old\\x1B]0;x: left by a delivery that did not finish"), std::string::npos) << looked.err;
    EXPECT_EQ(looked.err.find("recent"), std::string::npos) << looked.err;
    EXPECT_EQ(names("tmp").size(), 2u);
    const Run taken = run_at({"SPOOL", "--take"});
    EXPECT_EQ(taken.status, 0);
    EXPECT_NE(taken.err.find("removed"), std::string::npos) << taken.err;
    // The recent file survives even an export that takes, because removing it could destroy a vote
    // that is still being written.
    EXPECT_EQ(names("tmp"), std::set<std::string>{"recent"});
}

}  // namespace
