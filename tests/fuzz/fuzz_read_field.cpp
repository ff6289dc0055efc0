// SPDX-License-Identifier: MIT
// read_field with any field and any stream of keys: it returns at Enter with at most its maximum
// length of characters, exactly the characters that the keys leave after Backspace, the cursor
// stays on the screen, and every echo and erasure lands where the console's rules put it.
//
// Input: bytes 0-4 the column, row, maximum length, colour and fill character; then the keys, one
// byte each, except that 255 starts a pair: 255 255 is the character 255, 255 254 a break, and 255
// with any other byte the extended key with that scan code. An Enter closes every stream.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "console_model.h"
#include "fuzz_check.h"
#include "screen/console.h"
#include "device/scripted/terminal_scripted.h"
#include "shell/reader.h"
#include "voting/line_field.h"

namespace {

struct Model {
    std::string text;
    ModelConsole screen;
    bool ended_by_break = false;
    std::size_t keys_taken = 0;  // up to and including the one that ended the field
};

// The field as the rules say, one code from read_key at a time; false once Enter ends it.
bool model_code(Model& m, std::uint8_t code, std::size_t max_length, std::uint8_t fill) {
    if (code == key::enter) return false;
    if (code == key::backspace) {
        if (!m.text.empty()) {
            m.text.pop_back();
            m.screen.write(8);
            m.screen.write(fill);
            m.screen.write(8);
        }
    } else if (m.text.size() < max_length) {
        m.text.push_back(static_cast<char>(code));
        m.screen.write(code);
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 5) return -1;
    const std::uint8_t column = data[0], row = data[1], max_length = data[2], color = data[3], fill = data[4];

    std::vector<int> keys;
    for (std::size_t i = 5; i < size; ++i) {
        if (data[i] != 255 || i + 1 == size) {
            keys.push_back(data[i]);
        } else if (data[++i] == 255) {
            keys.push_back(255);
        } else if (data[i] == 254) {
            keys.push_back(terminal_break);
        } else {
            keys.push_back(terminal_extended_key | data[i]);
        }
    }
    keys.push_back(key::enter);

    scripted_reset();
    reader_reset();
    fill_with_pattern(console.cells, size);
    goto_xy(40, 12);
    console.text_attr = 0x3C;

    Model model{{}, ModelConsole{console.cells, 40, 12, 0x3C}};
    if (column >= 1 && column <= screen_columns && row >= 1 && row <= screen_rows) {
        model.screen.x = column;
        model.screen.y = row;
    }
    const std::uint8_t background = 0x3C & 0x70;
    model.screen.attr = color < 16 ? background | color : background | (color & 0x0F) | 0x80;
    const std::size_t longest = max_length < 254 ? max_length : 254;
    for (int key : keys) {
        ++model.keys_taken;
        if (key == terminal_break) {
            model.ended_by_break = true;
            break;
        }
        if (key >= terminal_extended_key) {
            if (!model_code(model, 0, longest, fill)) break;
            if (!model_code(model, static_cast<std::uint8_t>(key & 0xFF), longest, fill)) break;
        } else if (!model_code(model, static_cast<std::uint8_t>(key), longest, fill)) {
            break;
        }
    }

    scripted_keys(keys);
    std::string result;
    bool ended = false;
    int status = -1;
    try {
        result = std::string(read_field(column, row, max_length, color, fill).view());
    } catch (const ProgramEnded& end) {
        ended = true;
        status = end.status;
    } catch (const ScriptExhausted&) {
        FUZZ_CHECK(false, "the field waited for a key after Enter");
    }

    FUZZ_CHECK(console.cursor_x >= 1 && console.cursor_x <= screen_columns && console.cursor_y >= 1 &&
                   console.cursor_y <= screen_rows,
               "cursor off the screen at (%d, %d)", console.cursor_x, console.cursor_y);
    FUZZ_CHECK(ended == model.ended_by_break, "a break %s the program", ended ? "wrongly ended" : "did not end");
    if (ended) {
        FUZZ_CHECK(status == 255, "a break ended the program with status %d", status);
        return 0;  // the end wrote "^C" over the field
    }
    FUZZ_CHECK(result.size() <= longest, "returned %zu characters from a field of %zu", result.size(), longest);
    FUZZ_CHECK(result == model.text, "returned %zu characters, the keys leave %zu", result.size(), model.text.size());
    FUZZ_CHECK(console.cursor_x == model.screen.x && console.cursor_y == model.screen.y,
               "cursor at (%d, %d), the echo puts it at (%d, %d)", console.cursor_x, console.cursor_y,
               model.screen.x, model.screen.y);
    FUZZ_CHECK(console.text_attr == model.screen.attr, "text_attr 0x%02X, colour %d over 0x3C gives 0x%02X",
               console.text_attr, color, model.screen.attr);
    FUZZ_CHECK(scripted_bells() == model.screen.bells, "%d bells, the echo rings %d", scripted_bells(),
               model.screen.bells);
    FUZZ_CHECK(scripted_keys_left() == keys.size() - model.keys_taken, "%zu keys left unread, Enter leaves %zu",
               scripted_keys_left(), keys.size() - model.keys_taken);
    for (int i = 0; i < ModelConsole::cells; ++i) {
        const Cell got = console.cells[static_cast<std::size_t>(i)];
        const Cell want = model.screen.screen[static_cast<std::size_t>(i)];
        FUZZ_CHECK(got == want, "cell (%d, %d) holds %d in 0x%02X, the echo gives %d in 0x%02X", i % 80 + 1,
                   i / 80 + 1, got.ch, got.attr, want.ch, want.attr);
    }
    return 0;
}
