// SPDX-License-Identifier: MIT
// The real reader in a pseudo-terminal, how it looks: the cursor's shape in a vote field, the
// pictures' full blocks sent as blanks on their colour, NO_COLOR, and the key hint on the row under
// the screen. The 80x25 screen always shows exactly what the console holds.
#include <gtest/gtest.h>

#include <csignal>

#include "base/utf8.h"
#include "reader_e2e_fixture.h"

namespace {

const std::string down = "\x1bOB";
const std::string to_the_form = down + down + down + "\r" + down + "\r";

class TerminalLooksE2eTest : public ReaderE2eTest {
protected:
    static void end_with_break(PtyTerminal& terminal) {
        terminal.send("\x03");
        const auto end = terminal.wait_exit();
        ASSERT_TRUE(end.has_value());
        EXPECT_EQ(end->status, 255);
    }
    // The main screen, then Esc: the closing screen, which the next key ends.
    void to_the_closing_screen(PtyTerminal& terminal, const char* term) {
        MatchOptions match;
        match.colors = shown_colors_for(term);
        std::string mismatch;
        ASSERT_TRUE(shows(terminal, console_after({}), mismatch, match)) << mismatch << terminal.screen_text();
        terminal.send("\x1b");
        ASSERT_TRUE(shows(terminal, console_after({key::escape}), mismatch, match))
            << mismatch << terminal.screen_text();
    }
    // On the closing screen: a key, which ends the reader with status 0; what it wrote after the key.
    static std::string end_with_a_key(PtyTerminal& terminal) {
        const std::size_t before_the_key = terminal.output().size();
        terminal.send("x");
        const auto end = terminal.wait_exit();
        if (!end) {
            ADD_FAILURE() << "the reader did not end";
            return {};
        }
        EXPECT_EQ(end->status, 0);
        return terminal.output().substr(before_the_key);
    }
};

TEST_F(TerminalLooksE2eTest, AVoteFieldHasTheBlinkingUnderlineWhereTheTerminalCanSetIt) {
    struct Row {
        const char* term;
        bool sets_shape;  // its description has Ss and Se
    };
    for (const Row& row : {Row{"xterm-256color", true}, Row{"tmux-256color", true}, Row{"screen-256color", false}}) {
        SCOPED_TRACE(row.term);
        PtyTerminal terminal(reader(row.term));
        const PtyCursorShape own = terminal.cursor_shape();
        ASSERT_TRUE(terminal.wait_for_text(56, 9, "Quillmere Info!")) << terminal.screen_text();
        EXPECT_EQ(terminal.cursor_shape(), own) << "the menus' cursor is hidden; its shape is left alone";
        terminal.send(to_the_form);
        ASSERT_TRUE(terminal.wait_until([&] {
            return terminal.modes().cursor_visible && terminal.cursor() == std::pair{33, 15};
        })) << terminal.screen_text();
        if (row.sets_shape) {
            EXPECT_TRUE(terminal.wait_until([&] { return terminal.cursor_shape() == PtyCursorShape{true, true}; }))
                << "underline " << terminal.cursor_shape().underline << " blink " << terminal.cursor_shape().blink;
        } else {
            EXPECT_EQ(terminal.cursor_shape(), own);
        }
        const std::size_t before_the_end = terminal.output().size();
        end_with_break(terminal);
        EXPECT_EQ(terminal.cursor_shape(), own);
        // The terminal's own shape back (DECSCUSR 0, whatever its user chose), never a fixed one such
        // as Se's steady block. The emulated terminal keeps the shape with the cursor it saved on
        // entering the alternate screen, which a real one does not: the end's bytes show it.
        const std::string end = terminal.output().substr(before_the_end);
        const std::size_t given_back = end.find(" q");
        if (row.sets_shape) {
            ASSERT_NE(given_back, std::string::npos) << "no shape given back";
            EXPECT_EQ(end.substr(given_back - 3, 5), "\x1b[0 q");
            EXPECT_EQ(end.find(" q", given_back + 1), std::string::npos) << "another shape after it";
        } else {
            EXPECT_EQ(given_back, std::string::npos);
        }
    }
}

// The key that ends the reader on the closing screen ends it at once: the cursor its last frame
// shows is never seen, so its shape is not set only to be given back, and the terminal keeps its
// own shape and modes.
TEST_F(TerminalLooksE2eTest, TheEndSetsNoCursorShapeOnlyToGiveItBack) {
    PtyTerminal terminal(reader("xterm-256color"));
    const PtyModes before = terminal.modes_at_start();
    const PtyCursorShape own = terminal.cursor_shape();
    ASSERT_NO_FATAL_FAILURE(to_the_closing_screen(terminal, "xterm-256color"));
    const std::string after_the_key = end_with_a_key(terminal);
    EXPECT_EQ(after_the_key.find("\x1b[3 q"), std::string::npos) << "the blinking underline was set at the end";
    EXPECT_NE(after_the_key.find("\x1b[?1049l"), std::string::npos) << "the normal screen back";
    EXPECT_EQ(terminal.cursor_shape(), own);
    EXPECT_TRUE(terminal.modes().cursor_visible);
    EXPECT_EQ(terminal.modes(), before);
}

// The last frame, drawn right before the end, goes out with the terminal given back: on a
// terminal with no alternate screen it is what stays, the closing picture wiped, nothing lost or
// sent after the end; on a larger one the key hint under the screen is wiped too.
TEST_F(TerminalLooksE2eTest, TheLastFrameStaysWhereThereIsNoAlternateScreen) {
    for (const auto& [columns, rows] : {std::pair{80, 25}, std::pair{132, 43}}) {
        SCOPED_TRACE(std::to_string(columns) + "x" + std::to_string(rows));
        PtyOptions options = reader("linux");
        options.columns = columns;
        options.rows = rows;
        PtyTerminal terminal(options);
        ASSERT_NO_FATAL_FAILURE(to_the_closing_screen(terminal, "linux"));
        if (rows > screen_rows) {
            ASSERT_TRUE(terminal.wait_for_text(1, screen_rows + 1, "any key")) << terminal.screen_text();
        }
        end_with_a_key(terminal);
        const std::string blank_row(static_cast<std::size_t>(terminal.columns()), ' ');
        for (int row = 1; row <= terminal.rows(); ++row) EXPECT_EQ(terminal.text(row), blank_row) << "row " << row;
    }
}

// A terminal with no alternate screen keeps the reader's screen while the reader is stopped: the
// shell's lines come under it, on the hint's row, which is blank then; the hint is back once the
// reader goes on.
TEST_F(TerminalLooksE2eTest, ASuspendLeavesNoKeyHintWhereThereIsNoAlternateScreen) {
    PtyOptions options = reader("linux");
    options.columns = 100;
    options.rows = 30;
    PtyTerminal terminal(options);
    const std::string hint = "Up/Down move " + pty_utf8(U'\u00B7') + " Enter open " + pty_utf8(U'\u00B7') + " Esc leave";
    ASSERT_TRUE(terminal.wait_for_text(1, screen_rows + 1, hint)) << terminal.screen_text();
    terminal.send("\x1a");
    ASSERT_TRUE(terminal.wait_until([&] { return terminal.stopped(); }));
    const std::string blank_row(static_cast<std::size_t>(terminal.columns()), ' ');
    EXPECT_TRUE(terminal.wait_until([&] { return terminal.text(screen_rows + 1) == blank_row; }))
        << terminal.screen_text();
    terminal.send_signal(SIGCONT);
    EXPECT_TRUE(terminal.wait_for_text(1, screen_rows + 1, hint)) << terminal.screen_text();
    end_with_break(terminal);
}

// Where the terminal is given back by leaving its alternate screen, the blank last frame would be
// thrown away with it: the end sends the terminal's modes and the normal screen back, and nothing
// of that frame (the closing picture was up to then on the alternate screen).
TEST_F(TerminalLooksE2eTest, TheLastFrameIsNotDrawnWhereTheAlternateScreenIsLeft) {
    for (const char* term : {"xterm-256color", "tmux-256color"}) {
        SCOPED_TRACE(term);
        PtyTerminal terminal(reader(term));
        ASSERT_NO_FATAL_FAILURE(to_the_closing_screen(terminal, term));
        const std::string after_the_key = end_with_a_key(terminal);
        const std::size_t leave = after_the_key.find("\x1b[?1049l");
        ASSERT_NE(leave, std::string::npos) << "the normal screen back";
        const std::string before_leaving = after_the_key.substr(0, leave);
        EXPECT_EQ(before_leaving.find("\x1b[2J"), std::string::npos) << before_leaving;
        EXPECT_EQ(before_leaving.find("\x1b[K"), std::string::npos) << before_leaving;
        EXPECT_LT(before_leaving.size(), 40u) << before_leaving;
        // The normal screen as it was: the prompt the reader was started from, then blank rows.
        EXPECT_FALSE(terminal.modes().alternate_screen);
        const std::string blank_row(static_cast<std::size_t>(terminal.columns()), ' ');
        EXPECT_EQ(terminal.text(1), "$ quillmere" + blank_row.substr(11));
        for (int row = 2; row <= terminal.rows(); ++row) EXPECT_EQ(terminal.text(row), blank_row) << "row " << row;
    }
}

TEST_F(TerminalLooksE2eTest, FullBlocksAreBlanksOnTheirColourWhereTheTerminalHasIt) {
    const CellScreen expected = console_after({});
    int blocks = 0;
    for (Cell cell : expected) blocks += cell.ch == 0xDB && !(cell.attr & 0x80);
    ASSERT_GT(blocks, 100) << "the main screen's picture has walls of full blocks";
    struct Row {
        const char* name;
        std::string term;
        std::vector<std::pair<std::string, std::string>> more_environment;
        bool as_blanks;
    };
    const Row rows[] = {
        {"256 colours", "xterm-256color", {}, true},
        {"8 colours, the dark ones", "xterm", {}, true},
        {"no colours", "vt220", {}, false},
        {"NO_COLOR", "xterm-256color", {{"NO_COLOR", "1"}}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PtyOptions options = reader(row.term);
        options.environment.insert(options.environment.end(), row.more_environment.begin(), row.more_environment.end());
        PtyTerminal terminal(options);
        MatchOptions match;
        match.colors = row.more_environment.empty() ? shown_colors_for(row.term) : ShownColors::none;
        std::string mismatch;
        ASSERT_TRUE(shows(terminal, expected, mismatch, match)) << mismatch << terminal.screen_text();
        for (int i = 0; i < screen_columns * screen_rows; ++i) {
            const Cell cell = expected[static_cast<std::size_t>(i)];
            if (cell.ch != 0xDB || (cell.attr & 0x80)) continue;
            const int column = i % screen_columns + 1, row_number = i / screen_columns + 1;
            const bool bright_on_eight = match.colors == ShownColors::eight && (cell.attr & 0x08);
            const char32_t glyph = terminal.cell(column, row_number).glyph;
            EXPECT_EQ(glyph, row.as_blanks && !bright_on_eight ? U' ' : U'\u2588')
                << "at (" << column << ", " << row_number << ") in 0x" << std::hex << int{cell.attr};
        }
        end_with_break(terminal);
    }
}

TEST_F(TerminalLooksE2eTest, NoColorDrawsAsOnATerminalWithoutColour) {
    struct Row {
        const char* name;
        std::vector<std::pair<std::string, std::string>> environment;
        bool colours;
    };
    const Row rows[] = {
        {"NO_COLOR set", {{"NO_COLOR", "1"}}, false},
        {"NO_COLOR set to anything", {{"NO_COLOR", "no"}}, false},
        {"NO_COLOR empty", {{"NO_COLOR", ""}}, true},
        {"NO_COLOR unset", {}, true},
    };
    const CellScreen expected = console_after({scripted_down});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PtyOptions options = reader();
        options.environment.insert(options.environment.end(), row.environment.begin(), row.environment.end());
        PtyTerminal terminal(options);
        terminal.send(down);
        MatchOptions match;
        match.colors = row.colours ? ShownColors::palette : ShownColors::none;
        std::string mismatch;
        ASSERT_TRUE(shows(terminal, expected, mismatch, match)) << mismatch << terminal.screen_text();
        int coloured = 0;
        for (int r = 1; r <= screen_rows; ++r)
            for (int c = 1; c <= screen_columns; ++c) {
                const PtyCell cell = terminal.cell(c, r);
                coloured += !cell.fg.is_default || !cell.bg.is_default;
            }
        if (row.colours) EXPECT_GT(coloured, 0);
        else EXPECT_EQ(coloured, 0) << "cells in colour";
        end_with_break(terminal);
    }
}

TEST_F(TerminalLooksE2eTest, TheKeyHintStandsOnTheRowUnderTheScreenAndOnlyThere) {
    const std::string dot = pty_utf8(U'\u00B7');
    const std::string menu_hint = "Up/Down move " + dot + " Enter open " + dot + " Esc back";
    struct Step {
        const char* name;
        std::string bytes;
        std::vector<int> keys;
        std::string hint;
    };
    const Step steps[] = {
        {"the main menu", "", {}, "Up/Down move " + dot + " Enter open " + dot + " Esc leave"},
        {"a section menu", "\r", {key::enter}, menu_hint},
        {"the viewer", "\r", {key::enter, key::enter}, "Up/Down/PgUp/PgDn/Home/End move " + dot + " Esc back"},
        {"the section menu again, its hint shorter than the viewer's", "\x1b", {key::enter, key::enter, key::escape},
         menu_hint},
        {"the closing screen", "\x1b\x1b", {key::enter, key::enter, key::escape, key::escape, key::escape},
         "any key"},
    };
    for (const auto& [columns, rows] : {std::pair{80, 26}, std::pair{100, 30}, std::pair{80, 25}}) {
        SCOPED_TRACE(std::to_string(columns) + "x" + std::to_string(rows));
        PtyOptions options = reader();
        options.columns = columns;
        options.rows = rows;
        PtyTerminal terminal(options);
        std::string mismatch;
        for (const Step& step : steps) {
            SCOPED_TRACE(step.name);
            terminal.send(step.bytes);
            // The 80x25 screen exactly as the console holds it, whatever the terminal's size.
            ASSERT_TRUE(shows(terminal, console_after(step.keys), mismatch)) << mismatch << terminal.screen_text();
            if (rows == screen_rows) continue;
            const std::string row = step.hint + std::string(static_cast<std::size_t>(columns - utf8_characters(step.hint)), ' ');
            EXPECT_TRUE(terminal.wait_until([&] { return terminal.text(screen_rows + 1) == row; }))
                << terminal.screen_text();
            for (int r = screen_rows + 2; r <= rows; ++r) EXPECT_EQ(terminal.text(r), std::string(columns, ' '));
        }
        if (rows == screen_rows) {
            EXPECT_EQ(terminal.output().find("Enter open"), std::string::npos) << "no hint on an 80x25 terminal";
        } else {
            EXPECT_NE(terminal.output().find("\x1b[0;2mUp/Down move"), std::string::npos) << "the hint is dim";
        }
        terminal.send("x");
        const auto end = terminal.wait_exit();
        ASSERT_TRUE(end.has_value());
        EXPECT_EQ(end->status, 0);
    }
}

}  // namespace
