// SPDX-License-Identifier: MIT
// The real reader in a pseudo-terminal: the main menu as the console holds it, moved by the keys a
// terminal sends in either cursor mode, and its ends, with the terminal given back as it was and
// the last lines on standard output.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "reader_e2e_fixture.h"

namespace {

class MainMenuE2eTest : public ReaderE2eTest {};

TEST_F(MainMenuE2eTest, ShowsTheConsoleCellsInGlyphsAndColours) {
    const CellScreen expected = console_after({});
    PtyTerminal terminal(reader());
    std::string mismatch;
    EXPECT_TRUE(shows(terminal, expected, mismatch)) << mismatch << terminal.screen_text();
    const PtyModes modes = terminal.modes();
    EXPECT_TRUE(modes.alternate_screen);
    EXPECT_FALSE(modes.cursor_visible);
}

TEST_F(MainMenuE2eTest, KeysOfEitherCursorModeMoveTheHighlight) {
    struct Send {
        std::string bytes;
        int key;  // the key they make, 0 for none
    };
    struct Row {
        const char* name;
        std::vector<Send> sends;
    };
    const Row rows[] = {
        {"down in application mode", {{"\x1bOB", scripted_down}}},
        {"down in normal mode", {{"\x1b[B", scripted_down}}},
        {"down twice, then up, mixing the modes",
         {{"\x1b[B", scripted_down}, {"\x1bOB", scripted_down}, {"\x1b[A", scripted_up}}},
        {"down with a modifier", {{"\x1b[1;5B", scripted_down}}},
        {"letters P and H", {{"P", 'P'}, {"P", 'P'}, {"P", 'P'}, {"H", 'H'}}},
        {"an unknown sequence is dropped whole", {{"\x1b[99;7x", 0}, {"\x1b[B", scripted_down}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PtyTerminal terminal(reader());
        std::string mismatch;
        ASSERT_TRUE(shows(terminal, console_after({}), mismatch)) << mismatch;
        std::vector<int> so_far;
        for (const Send& send : row.sends) {
            terminal.send(send.bytes);
            if (send.key) so_far.push_back(send.key);
            // Each key is waited for, so a later one cannot hide a dropped one.
            EXPECT_TRUE(shows(terminal, console_after(so_far), mismatch)) << mismatch << terminal.screen_text();
        }
    }
}

TEST_F(MainMenuE2eTest, TheTerminalSendsApplicationCursorKeysWhileTheReaderRuns) {
    PtyTerminal terminal(reader());
    std::string mismatch;
    ASSERT_TRUE(shows(terminal, console_after({}), mismatch)) << mismatch;
    EXPECT_TRUE(terminal.modes().application_cursor);
    terminal.send_key(pc_key("Down"));
    EXPECT_TRUE(shows(terminal, console_after({scripted_down}), mismatch)) << mismatch;
}

TEST_F(MainMenuE2eTest, EndsGiveTheTerminalBackAsItWas) {
    struct Row {
        const char* name;
        std::string term;
        std::vector<std::string> sends;  // each waited on: the console after the keys so far
        std::vector<std::vector<int>> keys;
        std::string last;                // the key or signal that ends it
        int signal;
        int status;
        std::string final_line;          // on the normal screen after the command line
    };
    const Row rows[] = {
        {"Esc, then a key", "xterm-256color", {"\x1b"}, {{key::escape}}, "x", 0, 0, ""},
        {"Exit entry, then a key", "xterm-256color", {"PPPP", "\r"}, {{'P', 'P', 'P', 'P'}, {'P', 'P', 'P', 'P', key::enter}},
         "\x1b[A", 0, 0, ""},
        {"Ctrl-C", "xterm-256color", {}, {}, "\x03", 0, 255, "^C"},
        {"SIGINT", "xterm-256color", {}, {}, "", SIGINT, 255, "^C"},
        {"Esc on plain xterm", "xterm", {"\x1b"}, {{key::escape}}, "x", 0, 0, ""},
        {"Ctrl-C on the Linux console", "linux", {}, {}, "\x03", 0, 255, "^C"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PtyTerminal terminal(reader(row.term));
        const PtyModes before = terminal.modes_at_start();
        MatchOptions options;
        options.colors = shown_colors_for(row.term);
        std::string mismatch;
        ASSERT_TRUE(shows(terminal, console_after({}), mismatch, options)) << mismatch;
        for (std::size_t i = 0; i < row.sends.size(); ++i) {
            terminal.send(row.sends[i]);
            ASSERT_TRUE(shows(terminal, console_after(row.keys[i]), mismatch, options)) << mismatch;
        }
        if (row.signal) terminal.send_signal(row.signal);
        else terminal.send(row.last);
        const auto end = terminal.wait_exit();
        ASSERT_TRUE(end.has_value());
        EXPECT_TRUE(end->exited);
        EXPECT_EQ(end->status, row.status);
        const PtyModes after = terminal.modes();
        EXPECT_EQ(after, before) << "before: " << describe(before) << "\nafter:  " << describe(after);
        if (row.term != "linux") {
            // The normal screen as it was, the last lines below the command line.
            EXPECT_EQ(terminal.text(1), "$ quillmere" + std::string(69, ' '));
            EXPECT_EQ(terminal.text(2, 1, static_cast<int>(row.final_line.size()) + 1), row.final_line + " ")
                << terminal.screen_text();
        } else if (!row.final_line.empty()) {
            // No alternate screen: the last lines follow the reader's screen.
            EXPECT_NE(terminal.screen_text().find("\n" + row.final_line + " "), std::string::npos)
                << terminal.screen_text();
        }
    }
}

// Standard output led into a file, as `quillmere > log` does: the reader draws on its terminal
// all the same, and the last lines go into the log, with no byte meant for the terminal.
TEST_F(MainMenuE2eTest, TheLastLinesGoToStandardOutputWhereverItLeads) {
    struct Row {
        const char* name;
        std::vector<std::string> sends;  // each waited on: the console after the keys so far
        std::vector<std::vector<int>> keys;
        std::string last;                // the key that ends it
        int status;
        std::string log;
    };
    const Row rows[] = {
        {"Ctrl-C", {}, {}, "\x03", 255, "^C\r\n"},
        {"Esc, then a key", {"\x1b"}, {{key::escape}}, "x", 0, ""},
    };
    std::string pattern = (std::filesystem::temp_directory_path() / "quillmere-log-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path log = std::filesystem::path(pattern) / "log";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PtyOptions options = reader();
        options.program = "/bin/sh";
        options.arguments = {"-c", "exec \"$0\" > \"$1\"", QUILLMERE_BINARY, log.string()};
        PtyTerminal terminal(options);
        const PtyModes before = terminal.modes_at_start();
        std::string mismatch;
        ASSERT_TRUE(shows(terminal, console_after({}), mismatch)) << mismatch;
        for (std::size_t i = 0; i < row.sends.size(); ++i) {
            terminal.send(row.sends[i]);
            ASSERT_TRUE(shows(terminal, console_after(row.keys[i]), mismatch)) << mismatch;
        }
        terminal.send(row.last);
        const auto end = terminal.wait_exit();
        ASSERT_TRUE(end.has_value());
        EXPECT_EQ(end->status, row.status);
        EXPECT_EQ(terminal.modes(), before);
        std::ifstream in(log, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), row.log);
        EXPECT_EQ(terminal.text(2), std::string(80, ' ')) << "the last lines stand in the log alone";
    }
    std::filesystem::remove_all(pattern);
}

}  // namespace
