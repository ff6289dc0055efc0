// SPDX-License-Identifier: MIT
// vote_form: the vote screen, three fields one after the other, the pause prompt and one key, then
// the vote file. There is no way back to an earlier field and no way out without writing the file.
#include "voting/vote_form.h"

#include <string_view>

#include "screen/coded_writer.h"
#include "screen/console.h"
#include "screen/pictures.h"
#include "voting/line_field.h"
#include "voting/vote_file.h"

BoundedString<17> answer_handle;
BoundedString<28> answer_would_pay;
BoundedString<34> answer_how_much;

namespace {

constexpr std::uint8_t field_color = 7;
constexpr std::uint8_t field_fill = '.';
// "[pause]" at (36, 20): pause in white between light blue brackets.
constexpr std::string_view pause_prompt = "|09[|15pause|09]";

}  // namespace

void vote_form_reset() {
    answer_handle.clear();
    answer_would_pay.clear();
    answer_how_much.clear();
}

void vote_form() {
    console.text_attr = 15;
    clear_screen();
    draw_screen(VoteScreen);
    // The menus run with the cursor hidden; the fields need it.
    show_cursor();
    terminal_key_hint("type your answer \xFA Backspace erases \xFA Enter next");
    answer_handle = read_field(33, 15, 18, field_color, field_fill);
    answer_would_pay = read_field(28, 17, 29, field_color, field_fill);
    answer_how_much = read_field(25, 19, 35, field_color, field_fill);
    goto_xy(36, 20);
    // Leaves text_attr at 9, which the form returns with.
    write_coded_line(pause_prompt);
    terminal_key_hint("any key");
    read_key();
    hide_cursor();
    vote_file_write(answer_handle.view(), answer_would_pay.view(), answer_how_much.view());
}
