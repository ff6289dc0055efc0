// SPDX-License-Identifier: MIT
// The section menus. Each entry opens an article by its id, opens the vote form, or leaves; the
// selection starts at 1 on every entry into a menu and is kept across an article or the form.
#include "shell/section_menus.h"

#include <cstdint>

#include "articles/article_file.h"
#include "base/pc_keys.h"
#include "screen/console.h"
#include "screen/pictures.h"
#include "shell/menu_panel.h"
#include "formats/section_menu_tables.h"
#include "voting/vote_form.h"

namespace {

template <std::size_t N>
void run_section_menu(const SectionMenu<N>& table) {
    console.text_attr = menu_normal_attr;
    clear_screen();
    draw_screen(MainScreen);
    MenuPanel panel{table.labels, table.first_row, 1};
    for (;;) {
        const std::uint8_t code = menu_draw_and_read(panel, "Up/Down move \xFA Enter open \xFA Esc back");
        menu_move(panel, code);
        if (code == key::escape) return;
        if (code != key::enter) continue;
        const char action = table.actions[panel.selection - 1];
        if (action == entry_leave) return;
        if (action == entry_vote)
            vote_form();
        else
            load_article(action);
        // The action leaves text_attr as it ended; the picture's clear takes that attribute.
        draw_screen(MainScreen);
    }
}

}  // namespace

void info_menu() { run_section_menu(info_table); }
void articles_menu() { run_section_menu(articles_table); }
void more_articles_menu() { run_section_menu(more_articles_table); }
void voting_menu() { run_section_menu(voting_table); }
