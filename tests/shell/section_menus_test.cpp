// SPDX-License-Identifier: MIT
// The four section menus on the emulated console: their panels, the moves, and leaving them.
#include <gtest/gtest.h>

#include "../articles/article_fixture.h"
#include "screen_fixture.h"
#include "shell/main_menu.h"
#include "shell/section_menus.h"

namespace {

// The four section menus are driven by one table, menus(), that holds what differs between them:
// the procedure, its place in the main menu, the panel's first row and the labels. Some tests open
// a menu directly and others go through the main menu, which is needed to see where leaving a
// section lands. expect_panel then reads the highlight off the console. SetUp is called before
// each scripted run inside a loop so that keys and screen start afresh.
class SectionMenusTest : public ScreenFixture {};

// The labels include the closing Exit entry, so their count is both the number of entries and the
// position of the last one. Each is padded to 15 columns, the full width of the highlight bar.
struct Menu {
    const char* name;
    void (*open)();
    int main_entry;  // the main-menu entry that opens it
    int first_row;
    std::vector<std::string_view> labels;
};

// Tests below pick menus by position, such as menus()[1] for the articles, so the order of the
// table matters.
const std::vector<Menu>& menus() {
    static const std::vector<Menu> table = {
        {"info", info_menu, 1, 10, {"   Editorial   ", "Phat/Site Lists", "     Exit!     "}},
        {"articles", articles_menu, 2, 9,
         {"  Who is zUm?  ", "Conf Confusion!", " Press Release ", "  mofo fight!  ", " #ansi mutiny! ",
          "     Exit!     "}},
        {"more articles", more_articles_menu, 3, 10,
         {"kodal's madness", "   Comic Con   ", " Scene Friends ", "     Exit!     "}},
        {"voting", voting_menu, 4, 10, {"Poll #1 Results", "    Poll #2    ", "     Exit!     "}},
    };
    return table;
}

// selected counts from 1 while k counts from 0. Every row is checked, so a highlight left behind
// on an old entry fails as well as one missing from the new entry.
void expect_panel(const ScreenFixture& f, int first_row, const std::vector<std::string_view>& labels, int selected) {
    for (std::size_t k = 0; k < labels.size(); ++k)
        f.expect_text(56, first_row + static_cast<int>(k), labels[k], static_cast<int>(k) + 1 == selected ? 0x7F : 0x0F);
}

std::vector<int> downs(int n) { return std::vector<int>(static_cast<std::size_t>(n), scripted_down); }

TEST_F(SectionMenusTest, EachOpensOnItsFirstEntryAndStopsAtBothEnds) {
    for (const Menu& menu : menus()) {
        SCOPED_TRACE(menu.name);
        const int n = static_cast<int>(menu.labels.size());
        SetUp();
        run_to_wait(menu.open);
        expect_panel(*this, menu.first_row, menu.labels, 1);

        SetUp();
        scripted_keys({scripted_up, 'H'});
        run_to_wait(menu.open);
        expect_panel(*this, menu.first_row, menu.labels, 1);

        SetUp();
        // n - 1 moves reach the last entry, and the three more must leave the highlight there; for
        // the six articles entries that is eight Downs.
        scripted_keys(downs(n + 2));
        run_to_wait(menu.open);
        expect_panel(*this, menu.first_row, menu.labels, n);

        SetUp();
        // P moves to the second entry, and the three keys after it must do nothing.
        scripted_keys({'P', 'p', scripted_page_down, 'x'});
        run_to_wait(menu.open);
        expect_panel(*this, menu.first_row, menu.labels, 2);
    }
}

TEST_F(SectionMenusTest, EscAndExitReturnToTheMainMenuOnTheEntryThatOpenedIt) {
    for (const Menu& menu : menus()) {
        for (bool by_escape : {true, false}) {
            SCOPED_TRACE(std::string(menu.name) + (by_escape ? " by Esc" : " by Exit"));
            SetUp();
            // The main menu starts on entry 1, so voting, entry 4, takes three Downs.
            std::vector<int> keys = downs(menu.main_entry - 1);
            keys.push_back(key::enter);
            if (by_escape) {
                // Moves off the first entry before Esc, so the section's own highlight is not at
                // its start when the main menu returns.
                keys.push_back(scripted_down);
                keys.push_back(key::escape);
            } else {
                auto to_exit = downs(static_cast<int>(menu.labels.size()) - 1);
                keys.insert(keys.end(), to_exit.begin(), to_exit.end());
                keys.push_back(key::enter);
            }
            scripted_keys(keys);
            run_to_wait(main_menu);
            // Keys left over would mean that the run stopped at an earlier wait than the one
            // intended.
            EXPECT_EQ(scripted_keys_left(), 0u);
            expect_panel(*this, 9,
                         {"Quillmere Info!", "   Articles!   ", " More Articles ", "    Voting!    ", "     Exit!     "},
                         menu.main_entry);
            // Rows the section panel used below the main panel are drawn over by the picture again.
            if (menu.first_row + static_cast<int>(menu.labels.size()) - 1 > 13) expect_text(56, 14, std::string(15, ' '));
        }
    }
}

TEST_F(SectionMenusTest, EachArticleEntryOpensItsArticleAndComesBackToTheSameEntry) {
    ArticleDirectory directory;
    std::string file;
    // One file holds all eleven articles, titled by their id, so the title in the header band
    // tells which one was opened.
    for (char id : std::string_view("123456789AB")) file += numbered_article(id, "staff", std::string("article ") + id, 20);
    directory.write(file);
    struct Row {
        std::size_t menu;
        int entry;
        char id;
    };
    // Ids do not follow the order of the menus: the second info entry opens B, and the first
    // voting entry opens 6. The Exit entries and Poll #2 are left out, as they open no article.
    const Row rows[] = {
        {0, 1, '1'}, {0, 2, 'B'}, {1, 1, '2'}, {1, 2, '3'}, {1, 3, '4'},
        {1, 4, '5'}, {1, 5, '7'}, {2, 1, '8'}, {2, 2, '9'}, {2, 3, 'A'}, {3, 1, '6'},
    };
    for (const Row& row : rows) {
        const Menu& menu = menus()[row.menu];
        SCOPED_TRACE(std::string(menu.name) + " entry " + std::to_string(row.entry));
        SetUp();
        std::vector<int> keys = downs(row.entry - 1);
        keys.push_back(key::enter);
        scripted_keys(keys);
        run_to_wait(menu.open);
        expect_text(9, 6, std::string("article ") + row.id, 0x2A);

        // Again, with Esc out of the viewer: the menu is back with the same entry highlighted.
        SetUp();
        // The same path with Esc added, so the second run passes through the viewer the first one
        // stopped in.
        keys.push_back(key::escape);
        scripted_keys(keys);
        run_to_wait(menu.open);
        expect_panel(*this, menu.first_row, menu.labels, row.entry);
    }
}

TEST_F(SectionMenusTest, OpenedAgainStartsOnTheFirstEntry) {
    // Articles: down to entry 3, leave with Esc, open again.
    scripted_keys({scripted_down, key::enter, scripted_down, scripted_down, key::escape, key::enter});
    // The main menu is still on Articles after Esc, so the last Enter reopens that section without
    // a move. Its highlight was on entry 3 when it was left and must be on entry 1 now.
    run_to_wait(main_menu);
    expect_panel(*this, 9, menus()[1].labels, 1);
}

}  // namespace
