// SPDX-License-Identifier: MIT
// The poll in the real reader on a pseudo-terminal: from the main menu to Voting and Poll #2, three
// answers typed as a terminal sends them, the pause key, the vote file's bytes, and the Voting menu
// drawn again. Each step waits until the terminal shows what the console holds after the same keys.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../voting/expected_vote_file.h"
#include "base/settings.h"
#include "console_match.h"
#include "pty_harness.h"
#include "screen_fixture.h"
#include "shell/main_menu.h"

namespace {

using namespace std::string_literals;

class VotingE2eTest : public ScreenFixture {
protected:
    // Both the reader and the console it is compared with write their vote files here.
    void SetUp() override {
        ScreenFixture::SetUp();
        if (!directory_.empty()) return;
        original_ = std::filesystem::current_path();
        std::string pattern = (std::filesystem::temp_directory_path() / "quillmere-poll-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        directory_ = pattern;
        std::filesystem::create_directory(directory_ / "pty");
        std::filesystem::create_directory(directory_ / "console");
        std::filesystem::current_path(directory_ / "console");
    }
    void TearDown() override {
        if (directory_.empty()) return;
        std::filesystem::current_path(original_);
        std::filesystem::remove_all(directory_);
    }

    // The console's last frame after the main menu has had `keys`, on the scripted device.
    const ShownFrame& console_after(const std::vector<int>& keys) { return main_menu_after(keys); }

    PtyOptions reader() const {
        PtyOptions options;
        options.program = QUILLMERE_BINARY;
        options.working_directory = (directory_ / "pty").string();
        return options;
    }

    std::string pty_vote_file() const {
        std::ifstream in(directory_ / "pty" / "qm-is2.vot", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    bool pty_vote_file_exists() const { return std::filesystem::exists(directory_ / "pty" / "qm-is2.vot"); }

private:
    std::filesystem::path original_;
    std::filesystem::path directory_;
};


// Bytes a terminal sends and the key codes they make.
struct Step {
    std::string bytes;
    std::vector<int> keys;
};

const std::string down = "\x1bOB";  // Down while the reader runs: the terminal is in application mode
const std::string up = "\x1bOA";

TEST_F(VotingE2eTest, APollFromTheMenuToTheVoteFile) {
    struct Row {
        const char* name;
        std::vector<Step> answers;  // the three fields, each ended by Enter
        std::string file;
    };
    const Row rows[] = {
        {"plain answers, Backspace as DEL and as ^H",
         {{"mx", {'m', 'x'}}, {"\x7f", {key::backspace}}, {"e\r", {'e', key::enter}}, {"yes", {'y', 'e', 's'}}, {"\r", {key::enter}},
          {"12\b", {'1', '2', key::backspace}}, {"0\r", {'0', key::enter}}},
         expected_file("me", "yes", "10")},
        {"an arrow key, Esc and a non-ASCII character in the answers",
         {{"a", {'a'}}, {up, {scripted_up}}, {"\r", {key::enter}}, {"n", {'n'}}, {"\x1b", {key::escape}}, {"o\r", {'o', key::enter}},
          {"\xc2\xa3" "5\r", {156, '5', key::enter}}},
         expected_file("a\0H"s, "n\x1bo", "\x9c" "5")},
        {"pasted answers, one past the field's end, and a character code page 437 lacks",
         {{"pasted handle\r", {'p', 'a', 's', 't', 'e', 'd', ' ', 'h', 'a', 'n', 'd', 'l', 'e', key::enter}},
          {"\xe2\x82\xacuro\r", {'u', 'r', 'o', key::enter}},
          {std::string(40, 'z') + "\r", [] {
               std::vector<int> keys(40, 'z');
               keys.push_back(key::enter);
               return keys;
           }()}},
         expected_file("pasted handle", "uro", std::string(34, 'z'))},
    };
    const std::vector<Step> to_the_form = {
        {down + down + down, {scripted_down, scripted_down, scripted_down}},
        {"\r", {key::enter}},
        {down, {scripted_down}},
        {"\r", {key::enter}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PtyTerminal terminal(reader());
        std::vector<int> keys;
        std::string mismatch;
        // Waits until the terminal shows the console after the keys so far: cells, colours, and
        // the cursor where the console has it, visible or not.
        auto shows_console = [&](const Step& step) {
            terminal.send(step.bytes);
            keys.insert(keys.end(), step.keys.begin(), step.keys.end());
            const ShownFrame expected = console_after(keys);
            return terminal.wait_until([&] {
                mismatch = console_mismatch(terminal, expected.cells, MatchOptions{});
                if (!mismatch.empty()) return false;
                const bool visible = terminal.modes().cursor_visible;
                if (visible != expected.cursor_visible) {
                    mismatch = "cursor visibility differs";
                    return false;
                }
                if (visible && terminal.cursor() != std::pair{expected.cursor_column, expected.cursor_row}) {
                    mismatch = "cursor position differs";
                    return false;
                }
                return true;
            });
        };

        ASSERT_TRUE(shows_console(Step{})) << mismatch;
        for (const Step& step : to_the_form) ASSERT_TRUE(shows_console(step)) << mismatch << terminal.screen_text();
        EXPECT_TRUE(terminal.modes().cursor_visible);
        EXPECT_EQ(terminal.cursor(), (std::pair{33, 15}));
        for (const Step& step : row.answers)
            ASSERT_TRUE(shows_console(step)) << mismatch << terminal.screen_text();
        EXPECT_EQ(terminal.text(20, 36, 7), "[pause]");
        EXPECT_FALSE(pty_vote_file_exists()) << "nothing is written before the pause key";

        ASSERT_TRUE(shows_console(Step{" ", {' '}})) << mismatch << terminal.screen_text();
        EXPECT_EQ(terminal.text(11, 56, 15), "    Poll #2    ");
        EXPECT_FALSE(terminal.modes().cursor_visible);
        EXPECT_EQ(pty_vote_file(), row.file);

        // Out through both menus and the closing screen.
        ASSERT_TRUE(shows_console(Step{"\x1b", {key::escape}})) << mismatch;
        ASSERT_TRUE(shows_console(Step{"\x1b", {key::escape}})) << mismatch;
        terminal.send("x");
        const auto end = terminal.wait_exit();
        ASSERT_TRUE(end.has_value());
        EXPECT_TRUE(end->exited);
        EXPECT_EQ(end->status, 0) << terminal.screen_text();
        std::filesystem::remove(std::filesystem::current_path() / "qm-is2.vot");
        std::filesystem::remove(std::filesystem::path(reader().working_directory) / "qm-is2.vot");
    }
}

TEST_F(VotingE2eTest, AReadOnlyVoteFileEndsWithTheReportOnTheNormalScreen) {
    const std::filesystem::path vote_file = std::filesystem::path(reader().working_directory) / "qm-is2.vot";
    const std::string earlier = "an earlier vote\r\n";
    std::ofstream(vote_file, std::ios::binary) << earlier;
    std::filesystem::permissions(vote_file, std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                                                std::filesystem::perms::others_read);

    PtyTerminal terminal(reader());
    ASSERT_TRUE(terminal.wait_for_text(56, 9, "Quillmere Info!"));
    terminal.send(down + down + down + "\r");
    ASSERT_TRUE(terminal.wait_for_text(56, 10, "Poll #1 Results"));
    terminal.send(down + "\r");
    ASSERT_TRUE(terminal.wait_until(
        [&] { return terminal.modes().cursor_visible && terminal.cursor() == std::pair{33, 15}; }))
        << terminal.screen_text();
    // An answer with an Esc and a Ctrl-S in it: on the normal screen they are glyphs, never controls.
    terminal.send("me\x13\r");
    terminal.send("\x1b");
    ASSERT_TRUE(terminal.wait_for_text(28, 17, pty_utf8(U'\u2190'))) << terminal.screen_text();
    terminal.send("[2J\r\r");
    ASSERT_TRUE(terminal.wait_for_text(36, 20, "[pause]")) << terminal.screen_text();
    terminal.send(" ");
    const auto end = terminal.wait_exit();
    ASSERT_TRUE(end.has_value());
    EXPECT_TRUE(end->exited);
    EXPECT_EQ(end->status, 13);
    EXPECT_EQ(terminal.text(2, 1, 32), "Runtime error 013 at 0002:0010. ") << terminal.screen_text();
    // Then, after the terminal was given back, which file, why, and the three answers.
    const std::string directory = std::filesystem::canonical(vote_file.parent_path()).string();
    // The first line is longer than the terminal is wide.
    const std::string lines[] = {
        "The vote could not be written to " + (directory + "/qm-is2.vot: Permission denied.").substr(0, 80 - 33),
        "The answers you typed:",
        std::string("handle: me") + pty_utf8(U'\u203C'),
        std::string("Would you pay for an ansi?: ") + pty_utf8(U'\u2190') + "[2J",
        "If so how much?: ",
    };
    for (const std::string& line : lines)
        EXPECT_NE(terminal.screen_text().find(line), std::string::npos) << line << "\n" << terminal.screen_text();
    const std::string answers = terminal.output().substr(terminal.output().find("The answers you typed:"));
    EXPECT_EQ(answers.find_first_of("\x1b\x13"), std::string::npos) << "an answer reached the terminal as a control";

    std::ifstream in(vote_file, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), earlier);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(vote_file.parent_path()))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"qm-is2.vot"}) << "no temporary file is left";
}

}  // namespace
