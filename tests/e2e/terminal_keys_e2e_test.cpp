// SPDX-License-Identifier: MIT
// The real reader in a pseudo-terminal, keys as a terminal user types them: Ctrl-S and Ctrl-Q with
// flow control off, Ctrl-\ with no quit signal, Ctrl-J, Alt and a key (those that would open a
// terminal's string too), a key typed a moment after an unfinished sequence, Ctrl-L after another
// program wrote over the screen, and keys typed while the too-small notice stands. Each step waits
// until the terminal shows what the console holds after the same keys.
#include <gtest/gtest.h>

#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "../voting/expected_vote_file.h"

#include "reader_e2e_fixture.h"

namespace {

constexpr int alt_x = terminal_extended_key | 45;  // X is the key after Z on the bottom row

// Down while the reader runs: the terminal is in application mode.
const std::string down = "\x1bOB";
// From the main menu to the first field of the vote form.
const std::string to_the_form = down + down + down + "\r" + down + "\r";
const std::vector<int> to_the_form_keys = {scripted_down, scripted_down, scripted_down, key::enter, scripted_down,
                                           key::enter};

class TerminalKeysE2eTest : public ReaderE2eTest {
protected:
    // Until the terminal shows the console after `keys`, the cursor where the console has it.
    bool shows(PtyTerminal& terminal, const std::vector<int>& keys, std::string& mismatch) {
        const ShownFrame expected = console_frame_after(keys);
        return terminal.wait_until([&] {
            mismatch = console_mismatch(terminal, expected.cells, MatchOptions{});
            if (!mismatch.empty()) return false;
            if (terminal.modes().cursor_visible != expected.cursor_visible) {
                mismatch = "cursor visibility differs";
                return false;
            }
            if (expected.cursor_visible && terminal.cursor() != std::pair{expected.cursor_column, expected.cursor_row}) {
                mismatch = "cursor position differs";
                return false;
            }
            return true;
        });
    }

    static void expect_break_gives_the_terminal_back(PtyTerminal& terminal) {
        const PtyModes before = terminal.modes_at_start();
        terminal.send("\x03");
        const auto end = terminal.wait_exit();
        ASSERT_TRUE(end.has_value());
        EXPECT_EQ(end->status, 255);
        EXPECT_EQ(terminal.modes(), before) << "before: " << describe(before) << "\nafter:  " << describe(terminal.modes());
    }
};

TEST_F(TerminalKeysE2eTest, ControlKeysInAVoteFieldAreTheirCodesWithFlowControlOff) {
    PtyTerminal terminal(reader());
    std::string mismatch;
    ASSERT_TRUE(shows(terminal, {}, mismatch)) << mismatch;
    EXPECT_TRUE(terminal.modes_at_start().iflag & IXON) << "the pty starts with flow control on";
    terminal.send(to_the_form);
    std::vector<int> keys = to_the_form_keys;
    ASSERT_TRUE(shows(terminal, keys, mismatch)) << mismatch << terminal.screen_text();
    EXPECT_FALSE(terminal.modes().iflag & IXON) << "flow control is off while the reader runs";
    struct Step {
        const char* name;
        std::string bytes;
        std::vector<int> keys;
    };
    const Step steps[] = {
        {"Ctrl-S no longer freezes the screen", "a\x13", {'a', 19}},
        {"Ctrl-Q", "\x11" "b", {17, 'b'}},
        {"Ctrl-\\ is code 28, not the quit signal", "\x1c", {28}},
        {"Ctrl-J is a line feed, not Enter", "\n", {10}},
        {"CR LF is one Enter", "\r\n", {key::enter}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        terminal.send(step.bytes);
        keys.insert(keys.end(), step.keys.begin(), step.keys.end());
        ASSERT_TRUE(shows(terminal, keys, mismatch)) << mismatch << terminal.screen_text();
    }
    // The glyphs of 19, 17 and 28 in the first field; the cursor in the second.
    std::string field = "a";
    field += pty_utf8(U'\u203C');
    field += pty_utf8(U'\u25C4');
    field += "b";
    field += pty_utf8(U'\u221F');
    EXPECT_EQ(terminal.text(15, 33, 5), field);
    EXPECT_EQ(terminal.cursor(), (std::pair{28, 17}));
    expect_break_gives_the_terminal_back(terminal);
}

TEST_F(TerminalKeysE2eTest, AltAndAKeyIsOneKeyNotEscThenTheKey) {
    PtyTerminal terminal(reader());
    std::string mismatch;
    ASSERT_TRUE(shows(terminal, {}, mismatch)) << mismatch;
    // Esc would open the closing screen and the x would end the reader; Alt+X does nothing here.
    terminal.send("\x1bx");
    terminal.send(down);
    ASSERT_TRUE(shows(terminal, {alt_x, scripted_down}, mismatch)) << mismatch << terminal.screen_text();
    EXPECT_TRUE(terminal.running());
    expect_break_gives_the_terminal_back(terminal);
}

// Alt+] sends ESC ], which would open a terminal's string: it is Alt+] (0 and 27 in the field),
// and the keys typed right after it all count, so that the three Enters end the three fields.
TEST_F(TerminalKeysE2eTest, AltKeysThatWouldOpenATerminalStringSwallowNoKeys) {
    std::string pattern = (std::filesystem::temp_directory_path() / "quillmere-keys-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path votes = pattern;
    PtyOptions options = reader();
    options.arguments = {"--votes", votes.string()};
    PtyTerminal terminal(options);
    std::string mismatch;
    terminal.send(to_the_form);
    std::vector<int> keys = to_the_form_keys;
    ASSERT_TRUE(shows(terminal, keys, mismatch)) << mismatch << terminal.screen_text();
    terminal.send("ab");
    terminal.send("\x1b]");
    terminal.send("c\r\r\r");
    keys.insert(keys.end(), {'a', 'b', terminal_extended_key | 27, 'c', key::enter, key::enter, key::enter});
    ASSERT_TRUE(shows(terminal, keys, mismatch)) << mismatch << terminal.screen_text();
    terminal.send(" ");
    ASSERT_TRUE(terminal.wait_for_text(56, 11, "    Poll #2    ")) << terminal.screen_text();
    std::ifstream in(votes / "qm-is2.vot", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), expected_file(std::string("ab\0\x1b" "c", 5), "", ""));
    expect_break_gives_the_terminal_back(terminal);
    std::filesystem::remove_all(votes);
}

// A sequence continues only within the burst it began in: ESC O, and B a moment later, is Alt+O
// (0 and 24 in the field) and B, never Down (0 and 80, "P").
TEST_F(TerminalKeysE2eTest, AKeyTypedAMomentAfterAnUnfinishedSequenceIsAKeyOfItsOwn) {
    PtyTerminal terminal(reader());
    std::string mismatch;
    terminal.send(to_the_form);
    std::vector<int> keys = to_the_form_keys;
    ASSERT_TRUE(shows(terminal, keys, mismatch)) << mismatch << terminal.screen_text();
    terminal.send("\x1bO");
    // Two writes, so two reads: the gap is well past the reader's wait for the rest of a key, and
    // well short of the time a terminal's string was once given.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    terminal.send("B");
    keys.insert(keys.end(), {terminal_extended_key | 24, 'B'});
    ASSERT_TRUE(shows(terminal, keys, mismatch)) << mismatch << terminal.screen_text();
    expect_break_gives_the_terminal_back(terminal);
}

TEST_F(TerminalKeysE2eTest, CtrlLDrawsTheWholeScreenAgainAndIsNoKey) {
    PtyTerminal terminal(reader());
    std::string mismatch;
    terminal.send(to_the_form + "ab");
    std::vector<int> keys = to_the_form_keys;
    keys.insert(keys.end(), {'a', 'b'});
    ASSERT_TRUE(shows(terminal, keys, mismatch)) << mismatch << terminal.screen_text();
    // Another program writes over the screen; Ctrl-L brings the reader's back, cursor and all,
    // and the field has no character 12 in it.
    terminal.others_write("\x1b[m\x1b[2J\x1b[3;3Hsomeone else's output");
    ASSERT_TRUE(terminal.wait_for_screen_text("someone else"));
    terminal.send("\x0c");
    ASSERT_TRUE(shows(terminal, keys, mismatch)) << mismatch << terminal.screen_text();
    terminal.send("c");
    keys.push_back('c');
    ASSERT_TRUE(shows(terminal, keys, mismatch)) << mismatch << terminal.screen_text();
    expect_break_gives_the_terminal_back(terminal);
}

TEST_F(TerminalKeysE2eTest, KeysTypedUnderTheTooSmallNoticeAreThrownAway) {
    PtyTerminal terminal(reader());
    std::string mismatch;
    ASSERT_TRUE(shows(terminal, {}, mismatch)) << mismatch;
    terminal.resize(70, 20);
    ASSERT_TRUE(terminal.wait_for_screen_text("enlarge")) << terminal.screen_text();
    // Esc, then x: on the main menu they would end the reader. Ctrl-L after them draws the notice
    // again over a scribble, which shows they have been read.
    terminal.send("\x1b");
    terminal.send("x\r");
    terminal.others_write("\x1b[H*scribbled*");
    terminal.send("\x0c");
    ASSERT_TRUE(terminal.wait_until([&] {
        const std::string text = terminal.screen_text();
        return text.find("scribbled") == std::string::npos && text.find("enlarge") != std::string::npos;
    })) << terminal.screen_text();
    terminal.resize(80, 25);
    ASSERT_TRUE(shows(terminal, {}, mismatch)) << mismatch << terminal.screen_text();
    terminal.send(down);
    ASSERT_TRUE(shows(terminal, {scripted_down}, mismatch)) << mismatch << terminal.screen_text();
    expect_break_gives_the_terminal_back(terminal);
}

}  // namespace
