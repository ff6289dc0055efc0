// SPDX-License-Identifier: MIT
// The real reader's command line and environment on a pseudo-terminal: --help, --version and the
// refusals answered on the normal screen without a byte of terminal control; an issue named by
// option or variable read from an empty directory; and the vote file written where --votes or
// QUILLMERE_VOTES says, nothing in the current directory.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "../articles/article_fixture.h"
#include "../voting/expected_vote_file.h"
#include "base/pc_keys.h"
#include "base/settings.h"
#include "console_match.h"
#include "pty_harness.h"
#include "screen_fixture.h"
#include "shell/main_menu.h"

namespace {

using Environment = std::vector<std::pair<std::string, std::string>>;
// The usage line, and the line it goes on with under its first option.
const std::string usage_line = "usage: quillmere [--issue FILE] [--votes DIR] [--vote-spool DIR]";
// The 17 leading spaces are the width of "usage: quillmere ", so this line's first bracket stands
// exactly under the one before "--issue".
const std::string usage_more = "                 [--vote-reserve N] [--preview ARTICLE] [--help] [--version]";

// start/ is the reader's current directory and stays empty; elsewhere/ holds the issue it is
// given and votes/ the vote directory it is given.
class OptionsE2eTest : public ScreenFixture {
protected:
    // The base fixture is set up first. Each test gets a fresh directory tree of its own, so files
    // left by one run cannot satisfy a check in another.
    void SetUp() override {
        ScreenFixture::SetUp();
        std::string pattern = (std::filesystem::temp_directory_path() / "quillmere-options-XXXXXX").string();
        // mkdtemp overwrites the six X characters inside the string itself, so root_ may be taken
        // from pattern only after this call has succeeded.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        for (const char* name : {"start", "elsewhere", "votes"}) std::filesystem::create_directory(root_ / name);
        // The stream is a temporary: it is flushed and closed at the end of this statement, so the
        // issue is complete on disk before a test starts the reader.
        std::ofstream(issue(), std::ios::binary) << numbered_article('1', "Named Author", "Named Issue", 30);
    }
    // Settings installed by a test belong to the whole test process, so the defaults are put back
    // here, or the next test would inherit them.
    void TearDown() override {
        settings_install(Settings{});
        std::filesystem::remove_all(root_);
    }

    std::string issue() const { return (root_ / "elsewhere/issue.dat").string(); }
    std::string votes() const { return (root_ / "votes").string(); }

    // The returned pointer leads into terminal_ and holds only until the next call: emplace
    // destroys the previous terminal before it builds the new one. Tests that loop over rows
    // therefore take the pointer anew for each row.
    PtyTerminal* start(const std::vector<std::string>& arguments, const Environment& environment) {
        PtyOptions options;
        options.program = QUILLMERE_BINARY;
        options.arguments = arguments;
        options.working_directory = (root_ / "start").string();
        // Appended rather than assigned, so that whatever entries PtyOptions starts with are kept.
        options.environment.insert(options.environment.end(), environment.begin(), environment.end());
        terminal_.emplace(options);
        return &*terminal_;
    }

    // Sends `bytes` and waits until the terminal shows the console after `keys` (all keys so far).
    bool shows_after(std::string_view bytes, const std::vector<int>& keys, std::string& mismatch) {
        terminal_->send(bytes);
        // The expected screen is built once from the full key history, not from the last key
        // alone, because the menu's state depends on all keys since the start.
        const CellScreen expected = main_menu_after(keys).cells;
        // The predicate rewrites mismatch at each comparison. After a timeout it therefore
        // describes the last difference seen, and after success it is empty.
        return terminal_->wait_until([&] {
            mismatch = console_mismatch(*terminal_, expected, MatchOptions{});
            return mismatch.empty();
        });
    }

    std::filesystem::path root_;
    // Optional because a terminal exists only once start has been called; shows_after dereferences
    // it and so must come after start.
    std::optional<PtyTerminal> terminal_;
};

TEST_F(OptionsE2eTest, TheCommandLineAloneIsAnsweredOnTheNormalScreen) {
    struct Row {
        const char* name;
        std::vector<std::string> arguments;
        int status;
        std::vector<std::string> lines;  // from row 2, under the prompt
    };
    // Requests that are answered end with 0 and refused command lines with 2. The third row also
    // shows that a vote directory given before --version does not get in the way of the answer.
    const Row rows[] = {
        {"--help", {"--help"}, 0, {usage_line, usage_more, "Reads one issue of the Quillmere magazine"}},
        {"--version", {"--version"}, 0, {"quillmere " QUILLMERE_PROJECT_VERSION}},
        {"--version after an option", {"--votes", "/nowhere", "--version"}, 0,
         {"quillmere " QUILLMERE_PROJECT_VERSION}},
        {"an unknown option", {"--bogus"}, 2, {"quillmere: unknown option '--bogus'", usage_line, usage_more}},
        {"a missing argument", {"--issue"}, 2, {"quillmere: option '--issue' needs FILE", usage_line, usage_more}},
        {"a plain argument", {"qm1.dat"}, 2, {"quillmere: unexpected argument 'qm1.dat'", usage_line, usage_more}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PtyTerminal& terminal = *start(row.arguments, {});
        const PtyModes before = terminal.modes_at_start();
        const auto end = terminal.wait_exit();
        ASSERT_TRUE(end.has_value());
        EXPECT_TRUE(end->exited);
        EXPECT_EQ(end->status, row.status);
        EXPECT_EQ(terminal.modes(), before);
        // This searches the raw bytes received, not the screen: a sequence that was sent and then
        // undone would leave the modes equal but still be found here.
        EXPECT_EQ(terminal.output().find('\x1b'), std::string::npos) << "no control sequence at all";
        // Row 1 holds the prompt, so lines[0] is looked for on row 2 and, for a refusal, lines[2]
        // on row 4. Only the start of each row is compared, since the row runs on past the
        // expected text.
        for (std::size_t i = 0; i < row.lines.size(); ++i)
            EXPECT_EQ(terminal.text(static_cast<int>(i) + 2).substr(0, row.lines[i].size()), row.lines[i])
                << terminal.screen_text();
    }
}

TEST_F(OptionsE2eTest, HelpAndVersionNeedNoTerminalAndReportAFailedWrite) {
    struct Row {
        const char* name;
        const char* redirections;
        int status;
        std::string output_start;
    };
    // The order of redirections matters. In "2>&1 >/dev/null" standard error takes over the pipe
    // before standard output is thrown away, so only the refusal arrives. Writes to /dev/full fail
    // for lack of space, which must turn the status into 1.
    const Row rows[] = {
        {"--help into a pipe", "--help </dev/null 2>&1", 0, usage_line + "\n" + usage_more + "\n"},
        {"--version into a pipe", "--version </dev/null 2>&1", 0, "quillmere " QUILLMERE_PROJECT_VERSION "\n"},
        {"a refusal goes to standard error", "--bogus </dev/null 2>&1 >/dev/null", 2,
         "quillmere: unknown option '--bogus'\n" + usage_line + "\n" + usage_more + "\n"},
        {"--help into a full device", "--help </dev/null >/dev/full 2>/dev/null", 1, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The single quotes keep a binary path with spaces in one piece for the shell that popen
        // runs.
        const std::string command = std::string("'") + QUILLMERE_BINARY + "' " + row.redirections;
        FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string output;
        char buffer[512];
        // The pipe is read to its end before pclose, so the reader is never cut off or blocked
        // while writing.
        for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
        const int status = pclose(pipe);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), row.status);
        // Comparing only as many characters as the row gives lets --help print more after its
        // usage lines. The empty string of the full-device row matches whatever came, so there the
        // status alone decides.
        EXPECT_EQ(output.substr(0, row.output_start.size()), row.output_start);
    }
}

TEST_F(OptionsE2eTest, AnIssueNamedByOptionOrVariableIsReadFromAnEmptyDirectory) {
    struct Row {
        const char* name;
        std::vector<std::string> arguments;
        Environment environment;
    };
    // This path is never created: if the variable won over the option, the article could not come
    // from the issue written in SetUp.
    const std::string missing = (root_ / "elsewhere/missing.dat").string();
    const Row rows[] = {
        {"--issue FILE", {"--issue", issue()}, {}},
        {"--issue=FILE", {"--issue=" + issue()}, {}},
        {"QUILLMERE_ISSUE", {}, {{"QUILLMERE_ISSUE", issue()}}},
        {"the option beats the variable", {"--issue", issue()}, {{"QUILLMERE_ISSUE", missing}}},
    };
    // The expected screens are computed in the test process, so it is given the same issue as the
    // reader it starts.
    Settings chosen;
    ASSERT_TRUE(chosen.issue.assign(issue()));
    settings_install(chosen);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        start(row.arguments, row.environment);
        std::string mismatch;
        // Nothing is sent here; the call only waits for the main menu, so that the first Enter
        // does not arrive before it is drawn.
        ASSERT_TRUE(shows_after("", {}, mismatch)) << mismatch;
        // Quillmere Info!, then Editorial: article 1 of the named file.
        ASSERT_TRUE(shows_after("\r", {key::enter}, mismatch)) << mismatch;
        ASSERT_TRUE(shows_after("\r", {key::enter, key::enter}, mismatch)) << mismatch << terminal_->screen_text();
        // The title was written into the issue by SetUp, so seeing it shows which file was read.
        EXPECT_TRUE(terminal_->wait_for_screen_text("Named Issue")) << terminal_->screen_text();
        EXPECT_TRUE(std::filesystem::is_empty(root_ / "start"));
    }
}

TEST_F(OptionsE2eTest, TheVoteFileGoesIntoTheDirectoryNamedByOptionOrVariable) {
    struct Row {
        const char* name;
        std::vector<std::string> arguments;
        Environment environment;
    };
    const Row rows[] = {
        {"--votes DIR", {"--issue", issue(), "--votes", votes()}, {}},
        {"QUILLMERE_VOTES", {}, {{"QUILLMERE_ISSUE", issue()}, {"QUILLMERE_VOTES", votes()}}},
    };
    const std::filesystem::path vote_file = root_ / "votes/qm-is2.vot";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Both rows write the same path. Without this removal the file from the first row would
        // end the wait below at once in the second; on the first row there is nothing to remove,
        // which is no error.
        std::filesystem::remove(vote_file);
        PtyTerminal& terminal = *start(row.arguments, row.environment);
        ASSERT_TRUE(terminal.wait_for_text(56, 9, "Quillmere Info!"));
        // Voting!, then Poll #2.
        for (int i = 0; i < 3; ++i) terminal.send_key(pc_key("Down"));
        terminal.send_key(pc_key("Enter"));
        ASSERT_TRUE(terminal.wait_for_screen_text("Poll #2")) << terminal.screen_text();
        terminal.send_key(pc_key("Down"));
        terminal.send_key(pc_key("Enter"));
        // Three answers, each ended by Enter: "me", "no" and "0", the same values handed to
        // expected_file below.
        terminal.send("me\rno\r0\r");
        ASSERT_TRUE(terminal.wait_for_screen_text("pause")) << terminal.screen_text();
        terminal.send(" ");
        ASSERT_TRUE(terminal.wait_until([&] { return std::filesystem::exists(vote_file); }));
        std::ifstream in(vote_file, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), expected_file("me", "no", "0"));
        EXPECT_TRUE(std::filesystem::is_empty(root_ / "start"));
    }
}

}  // namespace
