// SPDX-License-Identifier: MIT
// The reader on terminals that go to extremes or say what is not so: every size from 1x1 to
// 65535x65535, at the start and while it runs; LINES and COLUMNS in the environment that disagree
// with the terminal; terminfo descriptions with absurd numbers. Each time the reader carries on
// within bounded memory, and the screen is the console's once the terminal is 80x25 again.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "console_match.h"
#include "pty_harness.h"
#include "screen_fixture.h"
#include "shell/main_menu.h"

namespace {

class TerminalExtremesE2eTest : public ScreenFixture {
protected:
    static PtyOptions reader() {
        PtyOptions options;
        options.program = QUILLMERE_BINARY;
        options.working_directory = QUILLMERE_ISSUE_DIR;
        return options;
    }

    // The reader shows what the console holds after `keys`.
    void expect_console(PtyTerminal& terminal, const std::vector<int>& keys, const MatchOptions& match = {}) {
        const CellScreen cells = main_menu_after(keys, QUILLMERE_ISSUE_DIR).cells;
        std::string mismatch;
        EXPECT_TRUE(terminal.wait_until([&] {
            mismatch = console_mismatch(terminal, cells, match);
            return mismatch.empty();
        })) << mismatch;
    }

    // Down once in the main menu, shown as the console shows it; then the end by SIGTERM, with
    // the terminal as it was.
    void expect_it_carries_on(PtyTerminal& terminal, const PtyModes& before, const MatchOptions& match = {}) {
        expect_console(terminal, {}, match);
        terminal.send("\x1b[B");
        expect_console(terminal, {scripted_down}, match);
        terminal.send_signal(SIGTERM);
        const auto end = terminal.wait_exit(1s);
        ASSERT_TRUE(end.has_value()) << "still running a second later";
        EXPECT_TRUE(end->exited);
        EXPECT_EQ(end->status, 128 + SIGTERM);
        EXPECT_EQ(terminal.modes(), before);
    }

    // The xterm-256color description under the name `name`, with `edits` (sed expressions) made
    // to it, compiled into `folder`/db, which the reader is pointed at with TERMINFO.
    static void describe_like_xterm(const std::filesystem::path& folder, const std::string& name,
                                    const std::string& edits) {
        const std::string base = (folder / "base.src").string();
        ASSERT_EQ(std::system(("infocmp -x xterm-256color > " + base).c_str()), 0) << "infocmp is needed";
        const std::string source = (folder / (name + ".src")).string();
        const std::string edit = "sed -e '1,/^xterm-256color|/s/^xterm-256color|[^,]*,/" + name + "|changed,/' " +
                                 edits + " " + base + " > " + source;
        ASSERT_EQ(std::system(edit.c_str()), 0);
        ASSERT_EQ(std::system(("tic -x -o " + (folder / "db").string() + " " + source + " 2>/dev/null").c_str()), 0);
    }

    static std::filesystem::path terminfo_folder() {
        const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                             ("quillmere-terminfo-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        return folder;
    }
};

TEST_F(TerminalExtremesE2eTest, EverySizeFrom1x1To65535x65535AtTheStartAndWhileItRuns) {
    struct Size {
        int columns, rows;
    };
    const Size sizes[] = {{1, 1}, {65535, 65535}, {32768, 25}, {80, 32768}, {40000, 20}, {10000, 10000}, {79, 25}};
    // At 80x25 throughout, for the peak memory the others are held to.
    long peak_at_80x25 = 0;
    {
        PtyTerminal terminal(reader());
        const PtyModes before = terminal.modes_at_start();
        expect_console(terminal, {});
        peak_at_80x25 = terminal.peak_kilobytes();
        expect_it_carries_on(terminal, before);
    }
    ASSERT_GT(peak_at_80x25, 0);
    for (const Size& size : sizes) {
        for (const bool at_start : {true, false}) {
            SCOPED_TRACE(std::to_string(size.columns) + "x" + std::to_string(size.rows) +
                         (at_start ? " at the start" : " while it runs"));
            PtyOptions options = reader();
            if (at_start) {
                // The terminal has its size before the reader starts.
                options.arguments = {"-c",
                                     "stty cols " + std::to_string(size.columns) + " rows " +
                                         std::to_string(size.rows) + " && exec \"$0\"",
                                     options.program};
                options.program = "/bin/sh";
            }
            PtyTerminal terminal(options);
            const PtyModes before = terminal.modes_at_start();
            if (!at_start) {
                expect_console(terminal, {});
                const std::uint64_t shown = terminal.bytes_received();
                terminal.tell_size(size.columns, size.rows);
                ASSERT_TRUE(terminal.wait_idle([&] { return terminal.bytes_received() > shown; }))
                    << "the reader did not answer the resize";
            } else {
                ASSERT_TRUE(terminal.wait_idle([&] { return terminal.bytes_received() > 0; }))
                    << "the reader did not start";
            }
            ASSERT_TRUE(terminal.running()) << terminal.screen_text();
            const long peak = terminal.peak_kilobytes();
            EXPECT_LE(peak, 2 * peak_at_80x25) << "kilobytes at the peak, against " << peak_at_80x25 << " at 80x25";
            // Shrunk or enlarged back to the screen's size, the reader draws it whole.
            terminal.resize(80, 25);
            expect_it_carries_on(terminal, before);
        }
    }
}

// The terminal's real size is used whatever the environment says; after the reader, the shell's
// screen scrolls over its whole height again.
TEST_F(TerminalExtremesE2eTest, LinesAndColumnsInTheEnvironmentNeverOverrideTheRealSize) {
    struct Row {
        const char* name;
        std::vector<std::pair<std::string, std::string>> environment;
        int columns = 80, rows = 25;
    };
    const Row rows[] = {
        {"LINES=5", {{"LINES", "5"}}},
        {"COLUMNS=20", {{"COLUMNS", "20"}}},
        {"LINES=5 and COLUMNS=20", {{"LINES", "5"}, {"COLUMNS", "20"}}},
        {"LINES and COLUMNS past any terminal", {{"LINES", "99999"}, {"COLUMNS", "99999"}}},
        {"LINES=5 on a terminal of 100x40", {{"LINES", "5"}}, 100, 40},
        {"nothing on a terminal of 100x40", {}, 100, 40},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PtyOptions options = reader();
        options.environment.insert(options.environment.end(), row.environment.begin(), row.environment.end());
        options.columns = row.columns;
        options.rows = row.rows;
        PtyTerminal terminal(options);
        const PtyModes before = terminal.modes_at_start();
        // An article scrolled a line at a time: the viewer moves its window by deleting and
        // inserting lines, which a scroll region of the wrong height would garble.
        std::vector<int> keys;
        const std::vector<std::pair<std::string, int>> steps = {
            {"\r", key::enter}, {"\r", key::enter}, {"\x1b[B", scripted_down}, {"\x1b[B", scripted_down},
            {"\x1b[A", scripted_up}, {"\x1b[6~", scripted_page_down}};
        expect_console(terminal, keys);
        for (const auto& [bytes, key] : steps) {
            terminal.send(bytes);
            keys.push_back(key);
            expect_console(terminal, keys);
        }
        terminal.send_signal(SIGTERM);
        const auto end = terminal.wait_exit(1s);
        ASSERT_TRUE(end.has_value());
        EXPECT_EQ(end->status, 128 + SIGTERM);
        EXPECT_EQ(terminal.modes(), before);
        // Sixty lines from the shell: the last two stand just above the bottom row.
        std::string lines = "\r\n";
        for (int i = 1; i <= 60; ++i) lines += "line " + std::to_string(i) + "\r\n";
        terminal.others_write(lines);
        EXPECT_EQ(terminal.text(row.rows - 2, 1, 7), "line 59") << terminal.screen_text();
        EXPECT_EQ(terminal.text(row.rows - 1, 1, 7), "line 60") << terminal.screen_text();
    }
}

// A terminfo description that claims 2^31 colours or pairs: the counts are capped, and the
// reader starts, draws and ends on Ctrl-C as on any terminal.
TEST_F(TerminalExtremesE2eTest, AbsurdNumbersInTheTerminalsDescriptionAreCapped) {
    const std::filesystem::path folder = terminfo_folder();
    struct Row {
        const char* name;
        const char* colors;
        const char* pairs;
    };
    const Row rows[] = {
        {"crafted-colors", "0x7fffffff", "0x10000"},
        {"crafted-pairs", "256", "0x7fffffff"},
        {"crafted-both", "0x7fffffff", "0x7fffffff"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The counts changed.
        describe_like_xterm(folder, row.name,
                            std::string("-e 's/colors#[0-9a-fx]*/colors#") + row.colors +
                                "/' -e 's/pairs#[0-9a-fx]*/pairs#" + row.pairs + "/'");
        PtyOptions options = reader();
        options.environment = {{"TERM", row.name}, {"TERMINFO", (folder / "db").string()}, {"LANG", "C.UTF-8"}};
        PtyTerminal terminal(options);
        const PtyModes before = terminal.modes_at_start();
        MatchOptions glyphs_only;
        glyphs_only.check_colors = false;  // the colours of a description that lies are its own
        expect_console(terminal, {}, glyphs_only);
        terminal.send("\x03");
        const auto end = terminal.wait_exit(1s);
        ASSERT_TRUE(end.has_value()) << "still running a second later";
        EXPECT_EQ(end->status, 255);
        EXPECT_EQ(terminal.modes(), before);
    }
    std::filesystem::remove_all(folder);
}

// Where the description's line delete is not the one the frame writer sends, ncurses draws every
// frame in its own way and keeps windows of the screen's width: at the start, after a resize and
// the notice, and after a suspend, when it looks again for the size it was told.
TEST_F(TerminalExtremesE2eTest, WhereNcursesDrawsTheFramesEveryScreenIsTheConsoles) {
    const std::filesystem::path folder = terminfo_folder();
    describe_like_xterm(folder, "xterm-counted-delete", "-e 's/dl1=\\\\E\\[M,/dl1=\\\\E[1M,/'");
    PtyOptions options = reader();
    options.environment = {{"TERM", "xterm-counted-delete"}, {"TERMINFO", (folder / "db").string()},
                           {"LANG", "C.UTF-8"}};
    PtyTerminal terminal(options);
    const PtyModes before = terminal.modes_at_start();
    expect_console(terminal, {});
    terminal.resize(100, 30);
    expect_console(terminal, {});
    terminal.resize(70, 20);
    EXPECT_TRUE(terminal.wait_for_screen_text("enlarge")) << terminal.screen_text();
    terminal.resize(80, 25);
    expect_console(terminal, {});
    terminal.send("\x1a");
    ASSERT_TRUE(terminal.wait_until([&] { return terminal.stopped(); }));
    terminal.send_signal(SIGCONT);
    expect_it_carries_on(terminal, before);
    std::filesystem::remove_all(folder);
}

}  // namespace
