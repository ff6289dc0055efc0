// SPDX-License-Identifier: MIT
// read_field. Every code but 8 and 13 is a character to the field, echoed through write_text with
// the console's own handling of control codes (7 rings, 10 moves down, 0 is drawn as a glyph), so
// after a 7 or a 10 the screen and the text no longer line up; the field never repairs that.
#include "voting/line_field.h"

#include <algorithm>

#include "base/pc_keys.h"
#include "screen/console.h"

namespace {

// The position counter is 8-bit and runs to max_length + 1.
constexpr std::uint8_t longest_field = 254;

}  // namespace

BoundedString<255> read_field(std::uint8_t column, std::uint8_t row, std::uint8_t max_length,
                              std::uint8_t color, std::uint8_t fill) {
    max_length = std::min(max_length, longest_field);
    BoundedString<255> text;
    std::uint8_t position = 1;  // where the next character goes: always the text's length + 1

    goto_xy(column, row);
    set_text_color(color);
    for (;;) {
        const std::uint8_t code = read_key();
        if (code == key::enter) return text;
        if (code == key::backspace) {
            if (position > 1) {
                --position;
                text.pop_back();
                // One write: back onto the erased cell, the fill character over it, back again.
                const char erase[] = {'\b', static_cast<char>(fill), '\b'};
                write_text(std::string_view(erase, sizeof erase));
            }
            continue;
        }
        if (position <= max_length) {
            write_text(static_cast<char>(code));
            text.append(static_cast<char>(code));
            ++position;
        }
    }
}
