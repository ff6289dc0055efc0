// SPDX-License-Identifier: MIT
// The key hint each screen gives the device: the keys of the screen in front of the reader, on the
// frame that screen waits on.
#include <gtest/gtest.h>

#include "../articles/article_fixture.h"
#include "../voting/vote_directory.h"
#include "screen_fixture.h"
#include "shell/main_menu.h"

namespace {

// Scripted keys walk the reader from the main menu to a screen, and the frame it then waits on is
// checked for its hint text and for the targets a pointer can act on. Both tests are tables of key
// paths with the expected result, and both hand the path to main_menu_after, so a path counts from
// the main menu's first entry. An article file is written first because the viewer rows open
// article 2 from it.
class KeyHintsTest : public VoteDirectoryTest {};

TEST_F(KeyHintsTest, EachScreenNamesItsOwnKeys) {
    write_bytes("qm1.dat", numbered_article('2', "A", "Who", 40));
    // \xFA is the middle dot of code page 437. The blank after it also ends the hex escape: set
    // directly before Enter, the E would be read as one more hex digit.
    const std::string menu_keys = "Up/Down move \xFA Enter open \xFA Esc back";
    struct Row {
        const char* name;
        std::vector<int> keys;
        std::string hint;
    };
    // One Down and Enter open the articles menu, and a second Enter its first article. Three Downs
    // and Enter open the voting menu, then Down and Enter its Poll #2; three more Enters, with
    // nothing typed, lead from the first field to the pause prompt.
    const Row rows[] = {
        {"the main menu", {}, "Up/Down move \xFA Enter open \xFA Esc leave"},
        {"a section menu", {key::enter}, menu_keys},
        {"the viewer", {scripted_down, key::enter, key::enter}, "Up/Down/PgUp/PgDn/Home/End move \xFA Esc back"},
        {"the viewer after a key", {scripted_down, key::enter, key::enter, scripted_page_down},
         "Up/Down/PgUp/PgDn/Home/End move \xFA Esc back"},
        {"the section menu again after the viewer", {scripted_down, key::enter, key::enter, key::escape}, menu_keys},
        {"the main menu again after a section menu", {key::enter, key::escape},
         "Up/Down move \xFA Enter open \xFA Esc leave"},
        {"a vote field", {scripted_down, scripted_down, scripted_down, key::enter, scripted_down, key::enter},
         "type your answer \xFA Backspace erases \xFA Enter next"},
        {"the pause prompt",
         {scripted_down, scripted_down, scripted_down, key::enter, scripted_down, key::enter, key::enter, key::enter,
          key::enter},
         "any key"},
        {"the closing screen", {key::escape}, "any key"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(main_menu_after(row.keys).key_hint.view(), row.hint);
    }
}

// Where a pointer acts on each screen, given with its hint: a menu's entries with the highlighted
// one, the viewer's scrolling, nothing on the vote form and the closing screen.
TEST_F(KeyHintsTest, EachScreenTellsWhereAPointerActs) {
    write_bytes("qm1.dat", numbered_article('2', "A", "Who", 40));
    struct Row {
        const char* name;
        std::vector<int> keys;
        PointerTargets targets;
    };
    // Rows and entries count from 1: entries(9, 6, 2) is a panel on rows 9 to 14 whose second
    // entry, on row 10, is highlighted. The scrolls field keeps its default.
    auto entries = [](int first_row, int count, int selected) {
        PointerTargets t;
        t.column = 56, t.first_row = first_row, t.width = 15, t.count = count, t.selected = selected;
        return t;
    };
    PointerTargets scrolling;
    scrolling.scrolls = true;
    const Row rows[] = {
        {"the main menu", {}, entries(9, 5, 1)},
        {"the main menu's highlight moved", {scripted_down, scripted_down}, entries(9, 5, 3)},
        {"the articles menu", {scripted_down, key::enter, scripted_down}, entries(9, 6, 2)},
        {"the viewer", {scripted_down, key::enter, key::enter}, scrolling},
        {"the articles menu after the viewer", {scripted_down, key::enter, key::enter, key::escape},
         entries(9, 6, 1)},
        {"a vote field", {scripted_down, scripted_down, scripted_down, key::enter, scripted_down, key::enter}, {}},
        {"the closing screen", {key::escape}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Binding a reference to a member of a temporary keeps the whole temporary alive, so got
        // stays valid whether main_menu_after returns a value or a reference.
        const PointerTargets& got = main_menu_after(row.keys).targets;
        EXPECT_EQ(got.column, row.targets.column);
        EXPECT_EQ(got.first_row, row.targets.first_row);
        EXPECT_EQ(got.width, row.targets.width);
        EXPECT_EQ(got.count, row.targets.count);
        EXPECT_EQ(got.selected, row.targets.selected);
        EXPECT_EQ(got.scrolls, row.targets.scrolls);
    }
}

}  // namespace
