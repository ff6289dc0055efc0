// SPDX-License-Identifier: MIT
// The section menus' tables of entries: each entry's label and what Enter on it does. The menus run
// from them, and the issue packer checks an issue's ids and titles against them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

// What Enter on an entry does: an article id, or one of these two.
constexpr char entry_vote = 'V';
constexpr char entry_leave = 0;

template <std::size_t N>
struct SectionMenu {
    std::array<std::string_view, N> labels;  // each exactly 15 characters, blanks included
    std::array<char, N> actions;
    std::uint8_t first_row;
};

constexpr SectionMenu<3> info_table{
    {"   Editorial   ", "Phat/Site Lists", "     Exit!     "}, {'1', 'B', entry_leave}, 10};
constexpr SectionMenu<6> articles_table{
    {"  Who is zUm?  ", "Conf Confusion!", " Press Release ", "  mofo fight!  ", " #ansi mutiny! ",
     "     Exit!     "},
    {'2', '3', '4', '5', '7', entry_leave},
    9};
constexpr SectionMenu<4> more_articles_table{
    {"kodal's madness", "   Comic Con   ", " Scene Friends ", "     Exit!     "}, {'8', '9', 'A', entry_leave}, 10};
constexpr SectionMenu<3> voting_table{
    {"Poll #1 Results", "    Poll #2    ", "     Exit!     "}, {'6', entry_vote, entry_leave}, 10};
