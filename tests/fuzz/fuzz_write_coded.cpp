// SPDX-License-Identifier: MIT
// write_coded and write_coded_line on any string from any cursor place: the cursor stays on the
// screen, and every cell, the cursor, the bells and the text_attr left behind are what a plain
// model of the colour codes and the console's writing rules give.
//
// Input: byte 0 the cursor column, byte 1 its row, byte 2 bit 0 whether to end the line, the rest
// the string (cut to 255 characters as any BoundedString<255> is).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "console_model.h"
#include "fuzz_check.h"
#include "screen/coded_writer.h"
#include "screen/console.h"
#include "device/scripted/terminal_scripted.h"
#include "shell/reader.h"

namespace {

constexpr int cells = screen_columns * screen_rows;

bool is_digit_upto(char c, char top) { return c >= '0' && c <= top; }

// The colour codes as a scanner: at a bar, a whole code is acted on; a bar that starts none writes
// itself and the one or two characters that the failed code takes.
void model_write_coded(ModelConsole& m, std::string_view s) {
    unsigned remembered = 15;
    m.attr = 15;
    std::size_t i = 0;
    while (i < s.size()) {
        if (s[i] != '|') {
            m.write(static_cast<std::uint8_t>(s[i++]));
            continue;
        }
        const bool has3 = s.size() - i >= 3;
        if (has3 && (s[i + 1] == '0' || s[i + 1] == '1') && is_digit_upto(s[i + 2], '9')) {
            remembered = static_cast<unsigned>((s[i + 1] - '0') * 10 + (s[i + 2] - '0'));
            m.attr = static_cast<std::uint8_t>(remembered);
            i += 3;
        } else if (has3 && s[i + 1] == 'B' && is_digit_upto(s[i + 2], '7')) {
            m.attr = static_cast<std::uint8_t>((static_cast<unsigned>(s[i + 2] - '0') * 16 + remembered) & 0xFF);
            i += 3;
        } else {
            const bool three = s.size() - i >= 2 && (s[i + 1] == '0' || s[i + 1] == '1' || s[i + 1] == 'B');
            std::size_t taken = three ? 3 : 2;
            if (taken > s.size() - i) taken = s.size() - i;
            for (std::size_t k = 0; k < taken; ++k) m.write(static_cast<std::uint8_t>(s[i + k]));
            i += taken;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return -1;
    const int column = data[0] % screen_columns + 1;
    const int row = data[1] % screen_rows + 1;
    const bool line = (data[2] & 1) != 0;
    const std::string_view input(reinterpret_cast<const char*>(data + 3), size - 3);

    scripted_reset();
    reader_reset();
    fill_with_pattern(console.cells, 0);
    goto_xy(column, row);
    console.text_attr = 0x4E;  // never carried into the call

    ModelConsole model{console.cells, column, row, 0x4E};
    model_write_coded(model, input.substr(0, 255));
    if (line) {
        model.write(13);
        model.write(10);
    }

    if (line)
        write_coded_line(BoundedString<255>(input));
    else
        write_coded(BoundedString<255>(input));

    FUZZ_CHECK(console.cursor_x >= 1 && console.cursor_x <= screen_columns && console.cursor_y >= 1 &&
                   console.cursor_y <= screen_rows,
               "cursor off the screen at (%d, %d)", console.cursor_x, console.cursor_y);
    FUZZ_CHECK(console.cursor_x == model.x && console.cursor_y == model.y, "cursor at (%d, %d), the rules say (%d, %d)",
               console.cursor_x, console.cursor_y, model.x, model.y);
    FUZZ_CHECK(console.text_attr == model.attr, "text_attr left at 0x%02X, the codes say 0x%02X", console.text_attr,
               model.attr);
    FUZZ_CHECK(scripted_bells() == model.bells, "%d bells sounded, the string holds %d", scripted_bells(), model.bells);
    for (int i = 0; i < cells; ++i) {
        const Cell got = console.cells[static_cast<std::size_t>(i)];
        const Cell want = model.screen[static_cast<std::size_t>(i)];
        FUZZ_CHECK(got == want, "cell (%d, %d) holds %d in 0x%02X, the rules say %d in 0x%02X", i % 80 + 1,
                   i / 80 + 1, got.ch, got.attr, want.ch, want.attr);
    }
    return 0;
}
