// SPDX-License-Identifier: MIT
// The menu panel: a column of 15-character entries at column 56, one of them highlighted, drawn and
// read the same way by all five menus.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

constexpr int menu_column = 56;
constexpr std::uint8_t menu_normal_attr = 15;     // white on black
constexpr std::uint8_t menu_highlight_attr = 127; // white on light grey

struct MenuPanel {
    std::span<const std::string_view> labels;  // each exactly 15 characters, blanks included
    std::uint8_t first_row;                    // row of entry 1
    std::uint8_t selection;                    // highlighted entry, 1 to labels.size()
};

// Every label in attribute 15.
void draw_entries(const MenuPanel& panel);
// The label at `index` once more in attribute 127; an index outside the panel draws nothing.
// text_attr is 15 afterwards.
void highlight_entry(const MenuPanel& panel, int index);
// Gives the device the menu's key hint and where its entries stand, draws the panel and reads one
// code.
std::uint8_t menu_draw_and_read(const MenuPanel& panel, std::string_view hint);
// Moves the selection for Up and Down within the panel; never wraps.
void menu_move(MenuPanel& panel, std::uint8_t code);
