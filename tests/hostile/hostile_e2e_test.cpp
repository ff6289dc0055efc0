// SPDX-License-Identifier: MIT
// The hostile article files through the real reader in a pseudo-terminal: each article opens from
// its menu and shows, glyph for glyph and colour for colour, what the console holds; no byte of
// the file reaches the terminal as a control (its title, modes and screen stay the reader's own,
// no string or 8-bit control comes out); and after the ends the terminal is as it was.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "article_fixture.h"
#include "console_match.h"
#include "hostile_articles.h"
#include "pty_harness.h"
#include "screen_fixture.h"
#include "shell/main_menu.h"

namespace {

// A key as the terminal sends it and its code as the scripted device gives it, from the key table.
using Press = PcKey;

// Quillmere Info, Editorial: article 1. Articles, its first entry: article 2. Articles, its fourth
// entry: article 5.
const std::vector<Press> to_article_1 = {pc_key("Enter"), pc_key("Enter")};
const std::vector<Press> to_article_2 = {pc_key("Down"), pc_key("Enter"), pc_key("Enter")};
const std::vector<Press> to_article_5 = {pc_key("Down"), pc_key("Enter"), pc_key("Down"),
                                         pc_key("Down"), pc_key("Down"), pc_key("Enter")};

// Code points the output must never hold: the 8-bit controls, which a terminal may obey.
std::string first_c1_control(std::string_view output) {
    for (std::size_t i = 0; i + 1 < output.size(); ++i) {
        const auto a = static_cast<unsigned char>(output[i]), b = static_cast<unsigned char>(output[i + 1]);
        if (a == 0xC2 && b >= 0x80 && b <= 0x9F) return "U+00" + std::to_string(b) + " at byte " + std::to_string(i);
    }
    return "";
}

// The strings that set titles, write or query the clipboard, and the like; the reader sends none.
std::string first_string_control(std::string_view output) {
    for (std::size_t i = 0; i + 1 < output.size(); ++i)
        if (output[i] == '\x1b' && std::string_view("]P_^X").find(output[i + 1]) != std::string_view::npos)
            return "ESC " + std::string(1, output[i + 1]) + " at byte " + std::to_string(i);
    return "";
}

class HostileE2eTest : public ScreenFixture {
protected:
    CellScreen console_after(const std::vector<int>& keys) {
        SetUp();
        scripted_keys(keys);
        run_to_wait(main_menu);
        return frame().cells;
    }

    // In UTF-8 the glyphs are drawn as themselves; in a locale of ASCII alone, as ASCII stand-ins.
    PtyOptions reader(const std::string& term, bool utf8) const {
        PtyOptions options;
        options.program = QUILLMERE_BINARY;
        options.working_directory = directory_.path().string();
        options.environment = {{"TERM", term}, {"LANG", utf8 ? "C.UTF-8" : "en_US.US-ASCII"}};
        return options;
    }

    ArticleDirectory directory_;
};

TEST_F(HostileE2eTest, EachFileShowsAsTheConsoleHoldsItAndCommandsNothing) {
    struct Row {
        const char* file;
        std::vector<Press> to_article;
        std::vector<Press> in_viewer;
        std::string term = "xterm-256color";
        bool utf8 = true;
    };
    const Row rows[] = {
        {"terminal_commands", to_article_1, {pc_key("Down")}},
        {"terminal_commands", to_article_1, {pc_key("End")}, "xterm-256color", false},
        {"terminal_commands", to_article_1, {pc_key("End")}, "screen-256color", false},
        {"terminal_commands", to_article_1, {pc_key("Up")}, "linux"},
        {"terminal_commands", to_article_1, {}, "vt220", false},
        {"binary_garbage", to_article_1, {}},
        {"garbage_then_article", to_article_2, {}},
        {"giant_line_in_article", to_article_1, {pc_key("PgDn")}},
        {"no_line_ends", to_article_1, {}},
        {"carriage_returns_alone", to_article_1, {}},
        {"header_at_the_end", to_article_1, {pc_key("End")}},
        {"count_0", to_article_1, {pc_key("End"), pc_key("PgUp")}},
        {"count_255", to_article_1, {pc_key("End"), pc_key("Up")}},
        {"count_99999999999", to_article_1, {pc_key("Down")}},
        {"id_repeated", to_article_5, {}},
        {"every_byte_as_id", to_article_1, {}},
        {"cr_inside_a_field", to_article_1, {}},
        {"end_of_text_inside_a_field", to_article_1, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.file) + " on " + row.term + (row.utf8 ? "" : " in an ASCII locale"));
        write_hostile_article_file(hostile_article_file(row.file), directory_.path() / "qm1.dat");
        PtyTerminal terminal(reader(row.term, row.utf8));
        const PtyModes before = terminal.modes_at_start();
        MatchOptions match;
        match.colors = shown_colors_for(row.term);
        match.ascii_glyphs = !row.utf8;
        std::string mismatch;
        auto shows = [&](const CellScreen& cells) {
            return terminal.wait_until([&] {
                mismatch = console_mismatch(terminal, cells, match);
                return mismatch.empty();
            });
        };
        ASSERT_TRUE(shows(console_after({}))) << mismatch;
        const PtyModes in_menu = terminal.modes();

        std::vector<int> so_far;
        std::vector<Press> presses = row.to_article;
        presses.insert(presses.end(), row.in_viewer.begin(), row.in_viewer.end());
        for (const Press& press : presses) {
            terminal.send_key(press);
            so_far.push_back(press.code);
            ASSERT_TRUE(shows(console_after(so_far))) << mismatch << terminal.screen_text();
        }
        EXPECT_EQ(terminal.modes(), in_menu) << "in the menu: " << describe(in_menu)
                                             << "\nin the article: " << describe(terminal.modes());
        EXPECT_EQ(first_string_control(terminal.output()), "");
        EXPECT_EQ(first_c1_control(terminal.output()), "");
        for (std::string_view command : hostile_terminal_commands())
            EXPECT_EQ(terminal.output().find(command), std::string::npos) << "a command of the file reached the terminal";

        // Out of the viewer, the menu, the main menu; a key on the closing screen ends the reader.
        for (int i = 0; i < 3; ++i) terminal.send_key(pc_key("Esc"));
        ASSERT_TRUE(terminal.wait_for_screen_text("e m a g")) << terminal.screen_text();
        terminal.send("x");
        const auto end = terminal.wait_exit();
        ASSERT_TRUE(end.has_value());
        EXPECT_TRUE(end->exited);
        EXPECT_EQ(end->status, 0);
        EXPECT_EQ(terminal.modes(), before) << "before: " << describe(before) << "\nafter:  " << describe(terminal.modes());
    }
}

TEST_F(HostileE2eTest, AGiantLineLeavesTheReadersMemoryFlat) {
    // The same reader with an article of three short lines, then with one of 100 MB.
    long peaks[2] = {};
    const char* files[2] = {"carriage_returns_alone", "giant_line_in_article"};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(files[i]);
        write_hostile_article_file(hostile_article_file(files[i]), directory_.path() / "qm1.dat");
        PtyTerminal terminal(reader("xterm-256color", true));
        std::string mismatch;
        std::vector<int> so_far;
        for (const Press& press : to_article_1) {
            terminal.send_key(press);
            so_far.push_back(press.code);
        }
        const CellScreen expected = console_after(so_far);
        ASSERT_TRUE(terminal.wait_until([&] {
            mismatch = console_mismatch(terminal, expected, MatchOptions{});
            return mismatch.empty();
        })) << mismatch;
        peaks[i] = terminal.peak_kilobytes();
        ASSERT_GT(peaks[i], 0);
    }
    // A reader that held the line would need 100 MB more; its fixed buffer needs nothing more.
    EXPECT_LT(peaks[1] - peaks[0], 16 * 1024) << "kilobytes at the peak: " << peaks[0] << " and " << peaks[1];
}

// How far the reader has read into qm1.dat, in bytes; -1 while it has the file not open.
long long article_file_position(pid_t pid) {
    const std::filesystem::path fds = "/proc/" + std::to_string(pid) + "/fd";
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(fds, error)) {
        const std::filesystem::path target = std::filesystem::read_symlink(entry.path(), error);
        if (error || target.filename() != "qm1.dat") continue;
        std::ifstream info("/proc/" + std::to_string(pid) + "/fdinfo/" + entry.path().filename().string());
        std::string field;
        long long position = -1;
        if (info >> field >> position && field == "pos:") return position;
    }
    return -1;
}

TEST_F(HostileE2eTest, AnythingButARegularFileIsAFailedOpenWithTheTerminalGivenBack) {
    for (const HostileArticlePlace& place : hostile_article_places()) {
        if (place.open_error == 0) continue;
        SCOPED_TRACE(place.name);
        const std::filesystem::path path = directory_.path() / "qm1.dat";
        std::filesystem::remove_all(path);
        const int held = make_hostile_article_place(place, path);
        PtyTerminal terminal(reader("xterm-256color", true));
        const PtyModes before = terminal.modes_at_start();
        for (const Press& press : to_article_1) terminal.send_key(press);
        const auto end = terminal.wait_exit();
        if (held >= 0) ::close(held);
        ASSERT_TRUE(end.has_value()) << "still running: " << terminal.screen_text();
        EXPECT_TRUE(end->exited);
        EXPECT_EQ(end->status, place.open_error);
        char report[40];
        std::snprintf(report, sizeof report, "Runtime error %03d at 0001:0010.", place.open_error);
        // On the normal screen, below the prompt.
        const std::string lines = std::string("Quillmere Article file not found!") +
                                  std::string(80 - 33, ' ') + "\n" + report + std::string(80 - 31, ' ') + "\n";
        EXPECT_NE(terminal.screen_text().find(lines), std::string::npos) << terminal.screen_text();
        EXPECT_EQ(terminal.modes(), before) << "before: " << describe(before) << "\nafter:  " << describe(terminal.modes());
    }
    std::filesystem::remove_all(directory_.path() / "qm1.dat");
}

// A search through 200 GB of nothing runs for minutes; every way of ending the reader ends it
// within a second all the same, with the terminal given back where it is still there.
TEST_F(HostileE2eTest, ASearchThroughAHugeFileEndsOnABreakASignalOrAHangUp) {
    struct Row {
        const char* name;
        int signal;                // 0: the bytes are typed, or the terminal is hung up on
        std::string bytes;
        int status;
        bool without_controlling_terminal = false;
    };
    const Row rows[] = {
        {"SIGINT", SIGINT, "", 255},
        {"Ctrl-C", 0, "\x03", 255},
        {"SIGTERM", SIGTERM, "", 128 + SIGTERM},
        {"SIGHUP", SIGHUP, "", 128 + SIGHUP},
        {"SIGQUIT", SIGQUIT, "", 128 + SIGQUIT},
        {"a hang-up", 0, "hang up", 128 + SIGHUP},
        {"a hang-up that sends no SIGHUP", 0, "hang up", 128 + SIGHUP, true},
    };
    const std::filesystem::path path = directory_.path() / "qm1.dat";
    std::filesystem::remove_all(path);
    make_hostile_article_place(hostile_article_place("sparse_200_gb"), path);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PtyOptions options = reader("xterm-256color", true);
        if (row.without_controlling_terminal) {
            // In a session of its own the terminal is no controlling terminal: its loss sends
            // no SIGHUP, and the reader must notice it on its own.
            options.arguments = {"-w", options.program};
            options.program = "/usr/bin/setsid";
        }
        PtyTerminal terminal(options);
        const PtyModes before = terminal.modes_at_start();
        ASSERT_TRUE(terminal.wait_for_screen_text("Quillmere Info!")) << terminal.screen_text();
        for (const Press& press : to_article_1) terminal.send_key(press);
        pid_t reader_pid = terminal.pid();
        if (row.without_controlling_terminal) {
            // setsid's child is the reader.
            ASSERT_TRUE(terminal.wait_until([&] {
                std::ifstream children("/proc/" + std::to_string(terminal.pid()) + "/task/" +
                                       std::to_string(terminal.pid()) + "/children");
                return static_cast<bool>(children >> reader_pid);
            }));
        }
        ASSERT_TRUE(terminal.wait_until([&] { return article_file_position(reader_pid) > (64 << 20); }))
            << "the search did not start";
        if (row.signal) ::kill(reader_pid, row.signal);
        else if (row.bytes == "hang up") terminal.hang_up();
        else terminal.send(row.bytes);
        const auto end = terminal.wait_exit(1s);
        ASSERT_TRUE(end.has_value()) << "still searching a second later";
        EXPECT_TRUE(end->exited);
        EXPECT_EQ(end->status, row.status);
        if (row.bytes != "hang up") {
            EXPECT_EQ(terminal.modes(), before);
        }
    }
}

}  // namespace
