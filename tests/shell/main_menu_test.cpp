// SPDX-License-Identifier: MIT
// The main menu on the emulated console: the panel, the moves, the ends.
#include <gtest/gtest.h>

#include "screen_fixture.h"
#include "shell/main_menu.h"

namespace {

// The main menu runs on scripted keys, and the tests check the console it leaves. run_to_wait
// stops at a key wait with the panel still up, so highlights can be read; run is used where the
// keys take the program to its end, and exit status and final lines are checked.
class MainMenuTest : public ScreenFixture {};

constexpr std::string_view labels[] = {
    "Quillmere Info!", "   Articles!   ", " More Articles ", "    Voting!    ", "     Exit!     ",
};

TEST_F(MainMenuTest, StartsOnTheFirstEntryWithTheCursorHidden) {
    run_to_wait(main_menu);
    // Entry k stands on row 8 + k, so the five fill rows 9 to 13. 0x7F is white on light grey, the
    // highlight; 0x0F is white on black.
    for (int k = 1; k <= 5; ++k) expect_text(56, 8 + k, labels[k - 1], k == 1 ? 0x7F : 0x0F);
    EXPECT_FALSE(frame().cursor_visible);
    EXPECT_EQ(console.text_attr, 15);
}

TEST_F(MainMenuTest, MovesWithinItsEntriesAndNeverWraps) {
    struct Row {
        const char* name;
        std::vector<int> keys;
        int selected;
    };
    // P and H are the scan codes of Down and Up in an extended key, and the capital letters move
    // the highlight too.
    const Row rows[] = {
        {"up on the first entry", {scripted_up}, 1},
        {"down once", {scripted_down}, 2},
        {"letter P moves down", {'P', 'P'}, 3},
        {"letter H moves up", {scripted_down, scripted_down, 'H'}, 2},
        {"down past the last entry", {'P', 'P', 'P', 'P', 'P', 'P', 'P'}, 5},
        {"lower-case letters do nothing", {'p', 'h', 'q'}, 1},
        {"other extended keys do nothing", {scripted_page_down, scripted_end, scripted_f1, '\t'}, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The framework calls SetUp once per test; calling it again gives the row a fresh start.
        SetUp();
        scripted_keys(row.keys);
        run_to_wait(main_menu);
        for (int k = 1; k <= 5; ++k) expect_text(56, 8 + k, labels[k - 1], k == row.selected ? 0x7F : 0x0F);
    }
}

TEST_F(MainMenuTest, EscAndExitEntryBothShowTheClosingScreenThenEndWithZero) {
    struct Row {
        const char* name;
        std::vector<int> keys;
    };
    // The key after Esc or Enter answers the closing screen's wait.
    const Row rows[] = {
        {"Esc", {key::escape, 'x'}},
        {"Enter on Exit", {'P', 'P', 'P', 'P', key::enter, 'x'}},
        {"an extended key at the closing screen", {key::escape, scripted_up}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetUp();
        scripted_keys(row.keys);
        run(main_menu);
        EXPECT_TRUE(ended());
        EXPECT_EQ(exit_status(), 0);
        EXPECT_EQ(final_lines(), "");
        expect_cursor(1, 1);
        EXPECT_TRUE(frame().cursor_visible);
        for (int r = 1; r <= 25; ++r) expect_text(1, r, std::string(80, ' '), 0x0F);
    }
}

TEST_F(MainMenuTest, BreakAtAKeyWaitEndsWith255AndCaret) {
    scripted_keys({scripted_down, scripted_break});
    run(main_menu);
    EXPECT_TRUE(ended());
    EXPECT_EQ(exit_status(), 255);
    EXPECT_EQ(final_lines(), "^C\r\n");
}

}  // namespace
