// SPDX-License-Identifier: MIT
#include "screen_fixture.h"

#include <cstdio>

#include "base/settings.h"
#include "shell/main_menu.h"
#include "shell/reader.h"

// Both resets are needed before each test, because the scripted device and the reader keep their
// state outside the fixture object, where it would carry over from one test to the next.
void ScreenFixture::SetUp() {
    scripted_reset();
    reader_reset();
}

// The two exceptions are the ways out of a procedure that does not return: ProgramEnded is an
// outcome the test can assert on, ScriptExhausted is a failure. ADD_FAILURE does not throw, so the
// test goes on after it.
void ScreenFixture::run(const std::function<void()>& procedure) {
    try {
        procedure();
        console_show();
    } catch (const ProgramEnded& end) {
        ended_ = true;
        status_ = end.status;
        final_lines_ = end.final_lines;
    } catch (const ScriptExhausted&) {
        ADD_FAILURE() << "the program waited for a key past the end of its script";
    }
}

// The reverse of run(): here ScriptExhausted is the one good ending and is swallowed. An end of
// the program is still recorded, so a test can look at its final lines.
void ScreenFixture::run_to_wait(const std::function<void()>& procedure) {
    try {
        procedure();
        ADD_FAILURE() << "the procedure returned instead of waiting for a key";
    } catch (const ProgramEnded& end) {
        ended_ = true;
        status_ = end.status;
        final_lines_ = end.final_lines;
        ADD_FAILURE() << "the program ended with status " << end.status << " instead of waiting for a key";
    } catch (const ScriptExhausted&) {
    }
}

const ShownFrame& ScreenFixture::main_menu_after(const std::vector<int>& keys) {
    // The settings the test chose stay, as main() installs them before the reader starts.
    const Settings chosen = settings();
    // The qualified call runs this class's reset alone, even when a derived fixture overrides
    // SetUp. It has to come after the copy above and before the keys are queued.
    ScreenFixture::SetUp();
    settings_install(chosen);
    scripted_keys(keys);
    run_to_wait(main_menu);
    return frame();
}

const ShownFrame& ScreenFixture::main_menu_after(const std::vector<int>& keys, const std::filesystem::path& folder) {
    const auto here = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    const ShownFrame& shown = main_menu_after(keys);
    std::filesystem::current_path(here);
    return shown;
}

// Row and column must be on the screen, since nothing is checked here. With 80 columns, (3, 2) is
// index 1 * 80 + 2 = 82.
Cell ScreenFixture::cell(int column, int row) const {
    return frame().cells[static_cast<std::size_t>((row - 1) * screen_columns + (column - 1))];
}

// Stops at the right edge, so the result can be shorter than `length`: with 80 columns, 5 cells
// from column 79 give 2 characters.
std::string ScreenFixture::text_at(int column, int row, int length) const {
    std::string text;
    for (int i = 0; i < length && column + i <= screen_columns; ++i)
        text.push_back(static_cast<char>(cell(column + i, row).ch));
    return text;
}

std::string ScreenFixture::describe_row(int row) const {
    std::string chars = "row " + std::to_string(row) + " text: |";
    std::string attrs = "\nrow " + std::to_string(row) + " attr: ";
    for (int c = 1; c <= screen_columns; ++c) {
        const Cell x = cell(c, row);
        chars.push_back(x.ch >= 32 && x.ch < 127 ? static_cast<char>(x.ch) : '?');
        // Two digits, a space and the terminating zero: attribute 0x1F becomes "1F ".
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02X ", x.attr);
        attrs += hex;
    }
    return chars + "|" + attrs;
}

void ScreenFixture::expect_cell(int column, int row, std::uint8_t ch, std::uint8_t attr) const {
    const Cell x = cell(column, row);
    // The int() casts make the stream print numbers; a uint8_t would come out as a character.
    EXPECT_TRUE(x.ch == ch && x.attr == attr)
        << "cell (" << column << ", " << row << ") holds " << int(x.ch) << " in 0x" << std::hex << int(x.attr)
        << ", expected " << std::dec << int(ch) << " in 0x" << std::hex << int(attr) << "\n"
        << describe_row(row);
}

void ScreenFixture::expect_text(int column, int row, std::string_view text) const {
    EXPECT_EQ(text_at(column, row, static_cast<int>(text.size())), text)
        << "at (" << column << ", " << row << ")\n" << describe_row(row);
}

// Stops at the first wrong attribute, so a wholly miscoloured text gives one failure instead of
// one for each cell.
void ScreenFixture::expect_text(int column, int row, std::string_view text, std::uint8_t attr) const {
    expect_text(column, row, text);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const Cell x = cell(column + static_cast<int>(i), row);
        if (x.attr != attr) {
            ADD_FAILURE() << "cell (" << column + static_cast<int>(i) << ", " << row << ") in 0x" << std::hex
                          << int(x.attr) << ", expected 0x" << int(attr) << "\n" << describe_row(row);
            return;
        }
    }
}

void ScreenFixture::expect_cursor(int column, int row) const {
    EXPECT_EQ(frame().cursor_column, column) << "cursor column";
    EXPECT_EQ(frame().cursor_row, row) << "cursor row";
}
