// SPDX-License-Identifier: MIT
// Colour codes, as they stand in article lines, the viewer's header and the vote form's prompt:
//   "|" digit0-1 digit0-9   text_attr becomes the number NN (0-19) as a whole byte; NN is remembered
//   "|B" digit0-7           text_attr becomes 16 * digit + the remembered number, mod 256
// The remembered number and text_attr start at 15 in every call. A "|" that starts no code is text:
// "|" with "0", "1" or "B" and a third character that does not fit writes all three characters; "|"
// with any other character writes both. Characters of a failed code are never looked at again, and
// a code cut short by the end of the string writes what is there. Each run of text up to the next
// "|" is one write_text, as is what a failed code writes.
#include "screen/coded_writer.h"

#include <cstddef>

#include "screen/console.h"

namespace {

bool is_digit(char c, char highest) { return c >= '0' && c <= highest; }

}  // namespace

void write_coded(BoundedString<255> text) {
    const std::string_view s = text.view();
    const std::size_t length = s.size();
    unsigned remembered = 15;
    console.text_attr = 15;
    std::size_t i = 0;
    while (i < length) {
        if (s[i] != '|') {
            const std::size_t bar = s.find('|', i);
            const std::size_t run_end = bar == std::string_view::npos ? length : bar;
            write_text(s.substr(i, run_end - i));
            i = run_end;
            continue;
        }
        if (i + 1 >= length) {
            write_text(s.substr(i));
            break;
        }
        const char kind = s[i + 1];
        if (kind != '0' && kind != '1' && kind != 'B') {
            write_text(s.substr(i, 2));
            i += 2;
            continue;
        }
        if (i + 2 >= length) {
            write_text(s.substr(i));
            break;
        }
        const char digit = s[i + 2];
        if (kind == 'B' && is_digit(digit, '7')) {
            console.text_attr = static_cast<std::uint8_t>((16 * (digit - '0') + remembered) % 256);
        } else if (kind != 'B' && is_digit(digit, '9')) {
            remembered = static_cast<unsigned>(10 * (kind - '0') + (digit - '0'));
            console.text_attr = static_cast<std::uint8_t>(remembered);
        } else {
            write_text(s.substr(i, 3));
        }
        i += 3;
    }
}

void write_coded_line(BoundedString<255> text) {
    write_coded(text);
    write_newline();
}
