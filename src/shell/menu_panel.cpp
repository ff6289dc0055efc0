// SPDX-License-Identifier: MIT
// The menu panel, drawn and read the same way by the main menu and the four section menus.
#include "shell/menu_panel.h"

#include "base/pc_keys.h"
#include "screen/console.h"

// Draws a menu's labels with one highlighted and turns key codes into a new selection.
// menu_draw_and_read paints every label again on each call, so the old highlight goes after
// menu_move has changed the selection.
void draw_entries(const MenuPanel& panel) {
    console.text_attr = menu_normal_attr;
    int row = panel.first_row;
    for (std::string_view label : panel.labels) {
        goto_xy(menu_column, row++);
        write_text(label);
    }
}

void highlight_entry(const MenuPanel& panel, int index) {
    console.text_attr = menu_highlight_attr;
    if (index >= 1 && index <= static_cast<int>(panel.labels.size())) {
        goto_xy(menu_column, panel.first_row + index - 1);
        write_text(panel.labels[static_cast<std::size_t>(index - 1)]);
    }
    console.text_attr = menu_normal_attr;
}

std::uint8_t menu_draw_and_read(const MenuPanel& panel, std::string_view hint) {
    PointerTargets entries;
    entries.column = menu_column;
    entries.first_row = panel.first_row;
    // The first label's length stands for all, as labels share one width.
    entries.width = static_cast<int>(panel.labels.empty() ? 0 : panel.labels[0].size());
    entries.count = static_cast<int>(panel.labels.size());
    entries.selected = panel.selection;
    terminal_key_hint(hint, entries);
    draw_entries(panel);
    highlight_entry(panel, panel.selection);
    // An arrow key gives 0 here and its scan code on the next call, so it takes two rounds of the
    // caller's loop.
    return read_key();
}

void menu_move(MenuPanel& panel, std::uint8_t code) {
    if (code == scan::up && panel.selection != 1) --panel.selection;
    if (code == scan::down && panel.selection != panel.labels.size()) ++panel.selection;
}
