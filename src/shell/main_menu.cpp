// SPDX-License-Identifier: MIT
// The main menu: five entries at column 56 from row 9 over the MainScreen. Its selection lives for
// the whole run, so a section menu returns to the entry that opened it.
#include "shell/main_menu.h"

#include <array>
#include <string_view>

#include "base/pc_keys.h"
#include "screen/console.h"
#include "screen/pictures.h"
#include "screen/program_end.h"
#include "shell/menu_panel.h"
#include "shell/section_menus.h"

namespace {

constexpr std::array<std::string_view, 5> main_labels = {
    "Quillmere Info!", "   Articles!   ", " More Articles ", "    Voting!    ", "     Exit!     ",
};
constexpr std::uint8_t main_first_row = 9;
constexpr std::string_view main_menu_keys = "Up/Down move \xFA Enter open \xFA Esc leave";
constexpr std::string_view exit_screen_keys = "any key";

}  // namespace

void main_menu() {
    hide_cursor();
    console.text_attr = menu_normal_attr;
    clear_screen();
    draw_screen(MainScreen);
    MenuPanel panel{main_labels, main_first_row, 1};
    for (;;) {
        const std::uint8_t code = menu_draw_and_read(panel, main_menu_keys);
        menu_move(panel, code);
        if (code == key::escape || (code == key::enter && panel.selection == 5)) exit_program();
        if (code == key::enter) {
            switch (panel.selection) {
            case 1: info_menu(); break;
            case 2: articles_menu(); break;
            case 3: more_articles_menu(); break;
            case 4: voting_menu(); break;
            default: break;
            }
            draw_screen(MainScreen);
        }
    }
}

void exit_program() {
    clear_screen();
    draw_screen(ExitScreen);
    terminal_key_hint(exit_screen_keys);
    read_key();
    clear_screen();
    show_cursor();
    program_exit(0);
}
