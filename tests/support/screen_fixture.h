// SPDX-License-Identifier: MIT
// The screen fixture: resets the scripted device and every program-wide record of the reader, runs
// a procedure of the reader with a script of keys, and asserts on the last frame the device was
// shown.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "screen/console.h"
#include "device/scripted/terminal_scripted.h"

class ScreenFixture : public ::testing::Test {
public:
    void SetUp() override;

    // Runs `procedure` with the keys queued so far. The script must last: a key wait past its end
    // fails the test. An end of the program is caught and kept (ended(), exit_status()). After a
    // normal return the console is shown once more, as at any frame boundary.
    void run(const std::function<void()>& procedure);
    // Runs `procedure` until it waits for a key past the end of the script, which is expected here
    // (the menus never return); the frame it shows while waiting is the last frame.
    void run_to_wait(const std::function<void()>& procedure);

    // Starts afresh (but for the settings installed) and runs the main menu with `keys` until it
    // waits for the next one: the console as the real reader holds it after the same keys.
    const ShownFrame& main_menu_after(const std::vector<int>& keys);
    // The same, run in `folder` (the current directory is given back after), as the real reader
    // runs in its issue's folder.
    const ShownFrame& main_menu_after(const std::vector<int>& keys, const std::filesystem::path& folder);

    bool ended() const { return ended_; }
    int exit_status() const { return status_; }
    const std::string& final_lines() const { return final_lines_; }

    const ShownFrame& frame() const { return scripted_last_frame(); }
    Cell cell(int column, int row) const;
    // The characters of `length` cells from (column, row).
    std::string text_at(int column, int row, int length) const;
    // The row as text, and as text with each cell's attribute in hex, for failure messages.
    std::string describe_row(int row) const;

    void expect_cell(int column, int row, std::uint8_t ch, std::uint8_t attr) const;
    // Characters only.
    void expect_text(int column, int row, std::string_view text) const;
    // Characters and one attribute for all of them.
    void expect_text(int column, int row, std::string_view text, std::uint8_t attr) const;
    void expect_cursor(int column, int row) const;

private:
    bool ended_ = false;
    int status_ = -1;
    std::string final_lines_;
};
