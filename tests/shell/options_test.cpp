// SPDX-License-Identifier: MIT
// The command line and the environment as the settings record takes them: every option in both of
// its forms, the environment standing in for an option not given, the refusals with their message
// and usage line, and where the reader looks for its article file when nothing names one.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "shell/options.h"

namespace {

// These tests hand options_read a made-up command line and environment and compare the outcome,
// the settings and the text it gives back. read() packs one such call into a value, with lookup()
// standing in for the process environment, so the tables need no real variables. A second group
// builds an installed tree in a temporary directory and checks which article file
// options_choose_issue settles on once the options are known. That group changes the working
// directory of the process and has to put it back. The usage text here is compared byte for byte
// with what a refusal prints.
const std::string usage_line =
    "usage: quillmere [--issue FILE] [--votes DIR] [--vote-spool DIR]\n"
    "                 [--vote-reserve N] [--preview ARTICLE] [--help] [--version]\n";

// The environment of one case; the lookup is a plain function, so the case's table sits in a global.
std::map<std::string, std::string> environment_now;
// Returns null for a name not in the table, as getenv does, so an unset variable stays distinct
// from one set to an empty string. The pointer is into environment_now and holds until the next
// read() replaces that table.
const char* lookup(const char* name) {
    const auto found = environment_now.find(name);
    return found == environment_now.end() ? nullptr : found->second.c_str();
}

struct Read {
    OptionsOutcome outcome;
    Settings chosen;
    std::string text;
};

// Makes one call of options_read from default settings, so a field that no option or variable
// names shows its default in the result. The arguments exclude the program name, which is put in
// front here.
Read read(std::vector<std::string> arguments, std::map<std::string, std::string> environment = {}) {
    environment_now = std::move(environment);
    std::vector<const char*> argv = {"quillmere"};
    // argv borrows the characters of arguments, which is a parameter held by value and so outlives
    // the call. No null pointer closes the array; the count passed along is what bounds it.
    for (const std::string& argument : arguments) argv.push_back(argument.c_str());
    Read result{OptionsOutcome::run, {}, {}};
    CommandLineText text;
    result.outcome = options_read(static_cast<int>(argv.size()), argv.data(), lookup, result.chosen, text);
    // Copied because the view refers to text, which is gone when this function returns.
    result.text = std::string(text.view());
    return result;
}

TEST(Options, PathsComeFromTheCommandLineOrElseTheEnvironment) {
    struct Row {
        const char* name;
        std::vector<std::string> arguments;
        std::map<std::string, std::string> environment;
        std::string issue, votes, vote_spool = {};
    };
    // An argument after = is split off at the first one, so --issue=x=y.dat names x=y.dat. A
    // separate argument is taken whatever it looks like, even --votes. Options and variables are
    // matched one setting at a time: with --issue given, the issue variable loses but the votes
    // variable still counts. PATH_MAX includes the closing NUL, so PATH_MAX - 1 characters is the
    // longest name that fits; the refusals below try one more.
    const Row rows[] = {
        {"nothing given", {}, {}, "", ""},
        {"both options, argument after a blank", {"--issue", "a/qm1.dat", "--votes", "/tmp/v"}, {}, "a/qm1.dat",
         "/tmp/v"},
        {"both options, argument after =", {"--votes=v", "--issue=x=y.dat"}, {}, "x=y.dat", "v"},
        {"the last of a repeated option", {"--issue", "one", "--issue", "two"}, {}, "two", ""},
        {"an argument that looks like an option", {"--issue", "--votes"}, {}, "--votes", ""},
        {"the environment alone", {}, {{"QUILLMERE_ISSUE", "e.dat"}, {"QUILLMERE_VOTES", "ev"}}, "e.dat", "ev"},
        {"an option beats its variable", {"--issue", "o.dat"},
         {{"QUILLMERE_ISSUE", "e.dat"}, {"QUILLMERE_VOTES", "ev"}}, "o.dat", "ev"},
        {"an empty variable counts as unset", {}, {{"QUILLMERE_ISSUE", ""}}, "", ""},
        {"-- ends the options", {"--votes", "v", "--"}, {}, "", "v"},
        {"a vote spool by option and by variable", {"--vote-spool", "/srv/votes"}, {{"QUILLMERE_VOTE_SPOOL", "ev"}}, "", "",
         "/srv/votes"},
        {"a vote spool from the environment", {}, {{"QUILLMERE_VOTE_SPOOL", "/srv/votes"}}, "", "", "/srv/votes"},
        {"a name of the longest length a path may have", {"--issue", std::string(PATH_MAX - 1, 'n')}, {},
         std::string(PATH_MAX - 1, 'n'), ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Read got = read(row.arguments, row.environment);
        EXPECT_EQ(got.outcome, OptionsOutcome::run);
        EXPECT_EQ(got.text, "");
        EXPECT_EQ(got.chosen.issue.view(), row.issue);
        EXPECT_EQ(got.chosen.votes.view(), row.votes);
        EXPECT_EQ(got.chosen.vote_spool.view(), row.vote_spool);
        EXPECT_EQ(std::string(got.chosen.issue.c_str()), row.issue) << "the path is ended by a NUL";
    }
}

TEST(Options, RefusalsNameTheirCauseAndGiveTheUsageLine) {
    struct Row {
        const char* name;
        std::vector<std::string> arguments;
        std::map<std::string, std::string> environment;
        std::string first_line;
    };
    // A refusal names just the part at fault: --colour=red is reported without its value, and -xh
    // by its first letter. Bytes that could act on a terminal are printed as \x and two hex
    // digits, and so are bytes above ASCII, which turns the two-byte é into \xC3\xA9. The reserve
    // must be digits alone and at most 90, so both 5% and 95 fail, and a value from the
    // environment is held to the same range as one from the command line.
    const Row rows[] = {
        {"an unknown long option", {"--frobnicate"}, {}, "quillmere: unknown option '--frobnicate'"},
        {"an unknown option with a value", {"--colour=red"}, {}, "quillmere: unknown option '--colour'"},
        {"a short option", {"-x"}, {}, "quillmere: unknown option '-x'"},
        {"a cluster of short options", {"-xh"}, {}, "quillmere: unknown option '-x'"},
        {"a prefix of an option", {"--iss", "x"}, {}, "quillmere: unknown option '--iss'"},
        {"a plain argument", {"qm1.dat"}, {}, "quillmere: unexpected argument 'qm1.dat'"},
        {"an argument after --", {"--", "x"}, {}, "quillmere: unexpected argument 'x'"},
        {"a missing argument", {"--votes"}, {}, "quillmere: option '--votes' needs DIR"},
        {"an empty argument", {"--issue="}, {}, "quillmere: option '--issue' needs a non-empty FILE"},
        {"a flag with a value", {"--help=yes"}, {}, "quillmere: option '--help' takes no argument"},
        {"an error stops the reading before a later --help", {"--bad", "--help"}, {},
         "quillmere: unknown option '--bad'"},
        {"controls in the option are shown escaped", {"--\x1b]0;x\x07\xc3\xa9"}, {},
         "quillmere: unknown option '--\\x1B]0;x\\x07\\xC3\\xA9'"},
        {"a path longer than a path may be", {"--issue", std::string(PATH_MAX, 'n')}, {},
         "quillmere: the argument of '--issue' is too long"},
        {"a variable longer than a path may be", {}, {{"QUILLMERE_VOTES", std::string(PATH_MAX, 'v')}},
         "quillmere: the value of QUILLMERE_VOTES is too long"},
        {"a reserve that is no number", {"--vote-reserve", "5%"}, {},
         "quillmere: the vote reserve '5%' is not a whole number from 0 to 90"},
        {"a reserve too large, from the environment", {}, {{"QUILLMERE_VOTE_RESERVE", "95"}},
         "quillmere: the vote reserve '95' is not a whole number from 0 to 90"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Read got = read(row.arguments, row.environment);
        EXPECT_EQ(got.outcome, OptionsOutcome::usage_error);
        // The whole text is compared, so a second message or a missing line end fails as well.
        EXPECT_EQ(got.text, row.first_line + "\n" + usage_line);
    }
}

TEST(Options, HelpAndVersionStopTheReadingWithTheirText) {
    // The unknown option after --help draws no error, because reading stops at --help.
    const Read help = read({"--votes", "v", "--help", "--bogus"});
    EXPECT_EQ(help.outcome, OptionsOutcome::help);
    EXPECT_TRUE(help.text.starts_with(usage_line)) << help.text;
    // The leading line end ties a match to the start of a line in the help; entries that also
    // close with one fix the line's full wording.
    for (const char* line :
         {"\n      --issue FILE       read the articles from FILE",
          "\n      --votes DIR        write qm-is2.vot into DIR",
          "\n      --vote-spool DIR   deliver the votes into the spool DIR, not qm-is2.vot\n",
          "\n      --vote-reserve N   keep N percent of the spool's disk free (default 2)\n",
          "\n      --preview ARTICLE  show the article source ARTICLE alone in the viewer\n",
          "\n  -h, --help             print this help", "\n      --version          print the version",
          "\n  QUILLMERE_ISSUE  as --issue\n", "\n  QUILLMERE_VOTES  as --votes\n",
          "\n  QUILLMERE_VOTE_SPOOL  as --vote-spool\n", "\n  QUILLMERE_VOTE_RESERVE  as --vote-reserve\n",
          "quillmere(1)"}) {
        EXPECT_NE(help.text.find(line), std::string::npos) << line;
    }
    // The earlier call had --votes before it, so equal texts also show that the help does not vary
    // with options already read.
    EXPECT_EQ(read({"-h"}).text, help.text);
    const Read version = read({"--version", "--help"});
    EXPECT_EQ(version.outcome, OptionsOutcome::version);
    // regex_match has to cover the whole text, so nothing may stand before the name or after the
    // line end.
    EXPECT_TRUE(std::regex_match(version.text, std::regex("quillmere [0-9]+\\.[0-9]+\\.[0-9]+\n"))) << version.text;
}

// An installed tree in a temporary directory: bin/ for the executable's place, and the sample
// issue where the install puts it, and an empty directory to start in.
class IssueChoiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp needs the six X at the end and writes the chosen name over them, hence a
        // modifiable string that is read back into root_ afterwards.
        std::string pattern = (std::filesystem::temp_directory_path() / "quillmere-options-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        previous_ = std::filesystem::current_path();
        // bin must exist although no program is put there: the sample is reached through
        // prefix/bin/../share, and the system resolves the .. by way of bin.
        std::filesystem::create_directories(root_ / "prefix/bin");
        std::filesystem::create_directories(root_ / "start");
        // The reader looks for qm1.dat relative to the current directory, so the tests need an
        // empty one of their own.
        std::filesystem::current_path(root_ / "start");
    }
    void TearDown() override {
        // Left before the tree is removed; otherwise the process would stay in a deleted directory
        // and later tests using relative paths would fail.
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(root_);
    }
    std::filesystem::path sample() const { return root_ / "prefix/share/quillmere/qm1.dat"; }
    void install_sample() const {
        std::filesystem::create_directories(sample().parent_path());
        std::ofstream(sample()) << "sample";
    }
    std::string executable() const { return (root_ / "prefix/bin/quillmere").string(); }

    std::filesystem::path root_, previous_;
};

TEST_F(IssueChoiceTest, TheCurrentDirectoryFirstThenTheInstalledSampleThenTheMissingFile) {
    // The .. stays in the expected path because the choice is compared as text, not as a resolved
    // location.
    const std::string installed = (root_ / "prefix/bin/../share/quillmere/qm1.dat").string();
    enum class Here { nothing, issue, dangling_link };  // qm1.dat in the current directory
    struct Row {
        const char* name;
        bool sample_installed;
        Here here;
        std::string named;  // by an option
        std::string executable;
        std::string chosen;
    };
    // An empty chosen means the setting is left alone and the reader goes on to open qm1.dat in
    // the current directory. The dangling link shows that the link itself counts as present even
    // though its target does not exist, so the sample is not put in its place. Without a directory
    // in the executable's path there is no place to look for the sample from.
    const Row rows[] = {
        {"nothing anywhere: the open of qm1.dat fails as it always did", false, Here::nothing, "", executable(), ""},
        {"only the installed sample", true, Here::nothing, "", executable(), installed},
        {"an issue in the current directory beats the sample", true, Here::issue, "", executable(), ""},
        {"a link here that leads nowhere is the issue, and fails as one", true, Here::dangling_link, "", executable(),
         ""},
        {"a named file beats both", true, Here::issue, "mine.dat", executable(), "mine.dat"},
        {"no executable path known", true, Here::nothing, "", "", ""},
        {"an executable path without a directory", true, Here::nothing, "", "quillmere", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The rows share one tree, so what the row before installed is cleared first. Both calls
        // accept a path that is not there, and remove takes away a link itself, not what it points
        // to.
        std::filesystem::remove_all(root_ / "prefix/share");
        std::filesystem::remove("qm1.dat");
        if (row.sample_installed) install_sample();
        if (row.here == Here::issue) std::ofstream("qm1.dat") << "here";
        if (row.here == Here::dangling_link) std::filesystem::create_symlink(root_ / "gone.dat", "qm1.dat");
        Settings chosen;
        // Stands for an --issue already read: the choice must leave a setting that has a value as
        // it is.
        if (!row.named.empty()) {
            ASSERT_TRUE(chosen.issue.assign(row.named));
        }
        options_choose_issue(chosen, row.executable);
        EXPECT_EQ(chosen.issue.view(), row.chosen);
    }
}

TEST_F(IssueChoiceTest, TheSampleMustBeAFile) {
    // Makes a directory with the sample's name, so a check for mere existence would wrongly accept
    // it.
    std::filesystem::create_directories(sample());
    SettingPath found;
    EXPECT_FALSE(options_find_sample_issue(executable(), found));
    EXPECT_TRUE(found.empty());
}

}  // namespace
