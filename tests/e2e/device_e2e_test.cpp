// SPDX-License-Identifier: MIT
// The real device in a pseudo-terminal through the device driver: every byte value reaches the
// terminal as its glyph and never as a control; keys come through the real read path; small and
// large terminals, resizes and suspend; the locale left unset.
#include <gtest/gtest.h>

#include <signal.h>

#include "base/cp437.h"
#include "base/vga_palette.h"
#include "console_match.h"
#include "driver_frames.h"
#include "pty_harness.h"
#include "frame/terminal_colors.h"

namespace {

PtyOptions driver(const std::string& mode, std::vector<std::pair<std::string, std::string>> environment = {
                                               {"TERM", "xterm-256color"}, {"LANG", "C.UTF-8"}}) {
    PtyOptions options;
    options.program = DEVICE_DRIVER;
    options.arguments = {mode};
    options.environment = std::move(environment);
    return options;
}

CellScreen bytes_frame() {
    CellScreen cells;
    for (int i = 0; i < static_cast<int>(cells.size()); ++i) cells[i] = driver_bytes_cell(i);
    return cells;
}

bool shows(PtyTerminal& terminal, const CellScreen& cells, std::string& mismatch, const MatchOptions& options) {
    return terminal.wait_until([&] {
        mismatch = console_mismatch(terminal, cells, options);
        return mismatch.empty();
    });
}

// The sequences that would change the terminal beyond its cells if a cell's byte ever reached it.
std::string controls_beyond_drawing(const std::string& output) {
    std::string found;
    for (std::string_view bad : {"\x1b]", "\x1bP", "\x1b_", "\x1b^", "\x1b" "c", "\x07"})
        if (output.find(bad) != std::string::npos) found += "found " + std::string(bad.substr(1)) + "; ";
    // A C1 control (0x80-0x9F) standing alone, outside any UTF-8 character.
    int continuations = 0;
    for (char ch : output) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x80 && c <= 0xBF) {
            if (continuations == 0 && c <= 0x9F) found += "lone C1 byte; ";
            if (continuations > 0) --continuations;
        } else {
            continuations = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        }
    }
    return found;
}

TEST(DeviceE2e, EveryByteValueReachesTheTerminalAsItsGlyphAndNothingElse) {
    struct Row {
        const char* term;
        const char* lang;  // empty: unset
        bool ascii;        // glyphs in their ASCII stand-ins
    };
    const Row rows[] = {
        {"xterm-256color", "C.UTF-8", false}, {"xterm", "C.UTF-8", false},
        {"xterm-direct", "C.UTF-8", false},   {"linux", "C.UTF-8", false},
        {"vt220", "C.UTF-8", false},          {"screen-256color", "", false},
        {"xterm-256color", "C", false},
        // A locale of another character set that no machine has: the reader believes the name and
        // draws in ASCII. (One that is installed would be drawn in its own bytes, which this
        // UTF-8 emulated terminal does not read.)
        {"xterm-256color", "qm_XX.ISO-8859-1", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.term) + " LANG=" + row.lang);
        std::vector<std::pair<std::string, std::string>> environment = {{"TERM", row.term}};
        if (*row.lang) environment.push_back({"LANG", row.lang});
        PtyTerminal terminal(driver("bytes", environment));
        const PtyModes before = terminal.modes_at_start();
        MatchOptions options;
        options.colors = shown_colors_for(row.term);
        options.ascii_glyphs = row.ascii;
        // libvterm reads the direct-colour form ESC [ 38 : 2 : : r : g : b m wrongly; those
        // colours are checked in the bytes instead, the glyphs on the screen.
        const bool direct = options.colors == ShownColors::direct;
        options.check_colors = !direct;
        std::string mismatch;
        EXPECT_TRUE(shows(terminal, bytes_frame(), mismatch, options)) << mismatch << terminal.screen_text();
        for (int vga = 0; direct && vga < 16; ++vga) {
            const std::uint32_t rgb = vga_rgb(vga);
            const std::string triple = std::to_string(rgb >> 16) + ":" + std::to_string((rgb >> 8) & 0xFF) +
                                       ":" + std::to_string(rgb & 0xFF) + "m";
            // Black is colour 0 to ncurses, which sends it as ANSI black.
            if (vga == 0) continue;
            EXPECT_NE(terminal.output().find("38:2::" + triple), std::string::npos) << vga;
            if (vga < 8) {
                EXPECT_NE(terminal.output().find("48:2::" + triple), std::string::npos) << vga;
            }
        }
        EXPECT_EQ(terminal.modes().title, "");
        EXPECT_EQ(terminal.bells(), 0);
        EXPECT_EQ(controls_beyond_drawing(terminal.output()), "");
        terminal.send("q");
        const auto end = terminal.wait_exit();
        ASSERT_TRUE(end.has_value());
        EXPECT_EQ(end->status, 0);
        EXPECT_EQ(terminal.modes(), before);
    }
}

TEST(DeviceE2e, KeysComeThroughTheRealReadPath) {
    struct Row {
        const char* name;
        std::string bytes;
        std::string logged;  // the codes the driver shows, each followed by a blank
    };
    const Row rows[] = {
        {"Esc alone acts with nothing after it", "\x1b", "27 "},
        {"application-mode Up", "\x1bOA", "e72 "},
        {"Linux console F1", "\x1b[[A", "e59 "},
        {"F12", "\x1b[24~", "e134 "},
        {"a sequence it does not know, then a letter", "\x1b[?2004hz", "122 "},
        {"Alt+], and the keys after it all count", "\x1b]l\x1b\\z", "e27 108 e43 122 "},
        {"typed e acute", "\xc3\xa9", "130 "},
        {"Backspace as DEL", "\x7f", "8 "},
        {"Enter", "\r", "13 "},
        {"pasted text", "ab c", "97 98 32 99 "},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PtyTerminal terminal(driver("keys"));
        ASSERT_TRUE(terminal.wait_for_text(1, 1, "keys:"));
        terminal.send(row.bytes);
        EXPECT_TRUE(terminal.wait_for_text(1, 2, row.logged)) << terminal.text(2);
        EXPECT_EQ(terminal.text(2, static_cast<int>(row.logged.size()) + 1, 4), "    ");
        // The driver shows its cursor at column 1, row 2.
        EXPECT_TRUE(terminal.modes().cursor_visible);
        EXPECT_EQ(terminal.cursor(), std::make_pair(1, 2));
    }
}

TEST(DeviceE2e, ASmallerTerminalShowsANoticeAndThrowsAwayTheKeysTypedMeanwhile) {
    PtyOptions options = driver("keys");
    options.columns = 60;
    options.rows = 20;
    PtyTerminal terminal(options);
    ASSERT_TRUE(terminal.wait_for_screen_text("enlarge")) << terminal.screen_text();
    EXPECT_EQ(terminal.screen_text().find("keys:"), std::string::npos);
    // Ctrl-L after the keys draws the notice again over what another program wrote: by then the
    // keys before it have been read.
    terminal.others_write("\x1b[H*scribbled*");
    terminal.send("ab\x1b" "x\r\x0c");
    ASSERT_TRUE(terminal.wait_until([&] {
        const std::string text = terminal.screen_text();
        return text.find("scribbled") == std::string::npos && text.find("enlarge") != std::string::npos;
    })) << terminal.screen_text();
    terminal.resize(80, 24);  // still a row short
    ASSERT_TRUE(terminal.wait_for_screen_text("24 rows")) << terminal.screen_text();
    terminal.resize(80, 25);
    ASSERT_TRUE(terminal.wait_for_text(1, 1, "keys:")) << terminal.screen_text();
    terminal.send("c");
    EXPECT_TRUE(terminal.wait_for_text(1, 2, "99 ")) << terminal.screen_text();
    EXPECT_EQ(terminal.text(2), "99" + std::string(78, ' ')) << "no key typed under the notice is read";
}

// The notice word by word within the terminal's columns from the top left, the cursor hidden, and
// the bell, whether the device drives the terminal itself (xterm-256color) or through ncurses'
// screen (xterm, whose eight colours ncurses clears in).
TEST(DeviceE2e, TheNoticeAndTheBellAreTheSameWhoeverDrivesTheTerminal) {
    const std::string notice[] = {
        "The reader needs a terminal of at least",
        "80 columns and 25 rows; this one has 40",
        "columns and 10 rows. Please enlarge it.",
    };
    for (const char* term : {"xterm-256color", "xterm"}) {
        SCOPED_TRACE(term);
        PtyOptions options = driver("keys", {{"TERM", term}, {"LANG", "C.UTF-8"}});
        options.columns = 40;
        options.rows = 10;
        PtyTerminal terminal(options);
        const PtyModes before = terminal.modes_at_start();
        ASSERT_TRUE(terminal.wait_for_screen_text("enlarge")) << terminal.screen_text();
        for (int row = 1; row <= 10; ++row) {
            const std::string expected = row <= 3 ? notice[row - 1] : "";
            EXPECT_EQ(terminal.text(row), expected + std::string(40 - expected.size(), ' ')) << row;
        }
        EXPECT_FALSE(terminal.modes().cursor_visible);
        terminal.resize(80, 25);
        ASSERT_TRUE(terminal.wait_for_text(1, 1, "keys:")) << terminal.screen_text();
        EXPECT_EQ(terminal.bells(), 0);
        terminal.send("b");
        ASSERT_TRUE(terminal.wait_for_text(1, 2, "98 ")) << terminal.screen_text();
        EXPECT_EQ(terminal.bells(), 1);
        terminal.send("q");
        const auto end = terminal.wait_exit();
        ASSERT_TRUE(end.has_value());
        EXPECT_EQ(end->status, 0);
        EXPECT_EQ(terminal.modes(), before);
    }
}

TEST(DeviceE2e, CtrlCEndsEvenWhileTheNoticeStands) {
    PtyOptions options = driver("keys");
    options.columns = 40;
    options.rows = 10;
    PtyTerminal terminal(options);
    const PtyModes before = terminal.modes_at_start();
    ASSERT_TRUE(terminal.wait_for_screen_text("enlarge")) << terminal.screen_text();
    terminal.send("\x03");
    const auto end = terminal.wait_exit(1s);
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(end->status, 255);
    EXPECT_EQ(terminal.modes(), before);
}

TEST(DeviceE2e, ResizesRedrawTheWholeScreenAtTheTopLeft) {
    MatchOptions options;
    PtyOptions start = driver("bytes");
    start.columns = 100;
    start.rows = 30;
    PtyTerminal terminal(start);
    const CellScreen expected = bytes_frame();
    std::string mismatch;
    struct Step {
        const char* name;
        int columns, rows;
        bool notice;
    };
    const Step steps[] = {
        {"larger at the start", 100, 30, false}, {"smaller", 79, 25, true}, {"exactly 80x25", 80, 25, false},
        {"wider and taller", 132, 43, false},   {"shorter", 132, 12, true}, {"back to larger", 90, 26, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        if (terminal.columns() != step.columns || terminal.rows() != step.rows) terminal.resize(step.columns, step.rows);
        if (step.notice) {
            EXPECT_TRUE(terminal.wait_for_screen_text("enlarge")) << terminal.screen_text();
            continue;
        }
        EXPECT_TRUE(shows(terminal, expected, mismatch, options)) << mismatch << terminal.screen_text();
        // Beyond the 80x25 screen everything is blank.
        for (int row = 1; row <= step.rows; ++row)
            for (int column = row > screen_rows ? 1 : screen_columns + 1; column <= step.columns; ++column)
                ASSERT_EQ(terminal.cell(column, row).glyph, U' ') << column << "," << row;
    }
}

TEST(DeviceE2e, CtrlZSuspendsWithTheTerminalGivenBackAndResumesRedrawn) {
    PtyTerminal terminal(driver("bytes"));
    const PtyModes before = terminal.modes_at_start();
    const MatchOptions options;
    std::string mismatch;
    ASSERT_TRUE(shows(terminal, bytes_frame(), mismatch, options)) << mismatch;
    for (const char* how : {"Ctrl-Z", "SIGTSTP"}) {
        SCOPED_TRACE(how);
        if (std::string(how) == "Ctrl-Z") terminal.send("\x1a");
        else terminal.send_signal(SIGTSTP);
        ASSERT_TRUE(terminal.wait_until([&] { return terminal.stopped(); }));
        // What the shell finds while the reader is stopped: its own screen and modes (the bytes
        // written just before the stop may still be on their way).
        EXPECT_TRUE(terminal.wait_until([&] { return terminal.modes() == before; }))
            << describe(terminal.modes()) << "\n" << describe(before);
        EXPECT_EQ(terminal.text(1, 1, 11), "$ quillmere");
        terminal.send_signal(SIGCONT);
        EXPECT_TRUE(shows(terminal, bytes_frame(), mismatch, options)) << mismatch;
        EXPECT_TRUE(terminal.modes().alternate_screen);
    }
    terminal.send("q");
    const auto end = terminal.wait_exit();
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(end->status, 0);
    EXPECT_EQ(terminal.modes(), before);
}

TEST(DeviceE2e, AStopItDidNotAskForIsFollowedByAWholeRedraw) {
    PtyTerminal terminal(driver("bytes"));
    const MatchOptions options;
    std::string mismatch;
    ASSERT_TRUE(shows(terminal, bytes_frame(), mismatch, options)) << mismatch;
    terminal.send_signal(SIGSTOP);
    ASSERT_TRUE(terminal.wait_until([&] { return terminal.stopped(); }));
    terminal.others_write("\x1b[H\x1b[2J[1]+  Stopped\r\n$ fg\r\n");
    terminal.send_signal(SIGCONT);
    EXPECT_TRUE(shows(terminal, bytes_frame(), mismatch, options)) << mismatch << terminal.screen_text();
    terminal.send("q");
    const auto end = terminal.wait_exit();
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(end->status, 0);
}

}  // namespace
