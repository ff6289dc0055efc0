// The key hint each screen gives the device: the keys of the screen in front of the reader, on the
// frame that screen waits on.
#include <gtest/gtest.h>

#include "../articles/article_fixture.h"
#include "../voting/vote_directory.h"
#include "screen_fixture.h"
#include "shell/main_menu.h"

namespace {

class KeyHintsTest : public VoteDirectoryTest {};

TEST_F(KeyHintsTest, EachScreenNamesItsOwnKeys) {
    // The rows that open the viewer need an article in place, so the file is written before the
    // first of them.
    write_bytes("qm1.dat", numbered_article('2', "A", "Who", 40));
    // The blank after \xFA is needed: a hexadecimal escape takes in every hex digit that follows,
    // and the E of Enter is one.
    const std::string menu_keys = "Up/Down move \xFA Enter open \xFA Esc back";
    struct Row {
        const char* name;
        std::vector<int> keys;
        std::string hint;
    };
    // Each row spells the full path from the main menu, so none builds on the one before. One down
    // and Enter lead to the articles, three downs and Enter to the voting; the pause prompt is the
    // vote field's path with three more Enters.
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

}  // namespace
