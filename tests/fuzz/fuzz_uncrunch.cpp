// SPDX-License-Identifier: MIT
// uncrunch on any byte sequence of any length: it reads no byte past the length, writes no cell
// outside the screen, leaves the cursor and text_attr alone, and fills exactly the cells that the
// crunched code names, as a plain model of the code computes them.
#include <array>
#include <cstddef>
#include <cstdint>

#include "fuzz_check.h"
#include "screen/console.h"
#include "screen/pictures.h"

namespace {

constexpr int cells = screen_columns * screen_rows;

// The crunched code, decoded the slow and obvious way onto a copy of the screen.
void model_uncrunch(CellScreen& screen, const std::uint8_t* data, std::size_t length, int first_cell) {
    std::uint8_t attr = 0;
    int line_start = first_cell;
    int position = first_cell;
    auto put = [&](std::uint8_t ch) {
        if (position >= 0 && position < cells) screen[static_cast<std::size_t>(position)] = Cell{ch, attr};
        ++position;
    };
    std::size_t i = 0;
    while (i < length) {
        const std::uint8_t code = data[i];
        if (code < 16) {
            attr = static_cast<std::uint8_t>((attr & 0xF0) | code);
            i += 1;
        } else if (code < 24) {
            attr = static_cast<std::uint8_t>((attr & 0x8F) | ((code - 16) << 4));
            i += 1;
        } else if (code == 24) {
            line_start += 80;
            position = line_start;
            i += 1;
        } else if (code == 25) {
            if (length - i < 2) return;
            for (int n = 0; n <= data[i + 1]; ++n) put(' ');
            i += 2;
        } else if (code == 26) {
            if (length - i < 3) return;
            for (int n = 0; n <= data[i + 1]; ++n) put(data[i + 2]);
            i += 3;
        } else if (code == 27) {
            attr ^= 0x80;
            i += 1;
        } else if (code < 32) {
            i += 1;
        } else {
            put(code);
            i += 1;
        }
    }
}

void check_one(const std::uint8_t* data, std::size_t size, int first_cell) {
    // A screen where every cell differs from its neighbours, so a misplaced write shows.
    for (int i = 0; i < cells; ++i)
        console.cells[static_cast<std::size_t>(i)] = Cell{static_cast<std::uint8_t>(i * 7), static_cast<std::uint8_t>(i / 7)};
    console.cursor_x = 33;
    console.cursor_y = 17;
    console.text_attr = 0x5B;
    console.cursor_shape = cursor_shape_hidden;
    CellScreen expected = console.cells;
    model_uncrunch(expected, data, size, first_cell);

    uncrunch(data, static_cast<std::uint16_t>(size), first_cell);

    FUZZ_CHECK(console.cursor_x == 33 && console.cursor_y == 17, "cursor moved to (%d, %d)", console.cursor_x,
               console.cursor_y);
    FUZZ_CHECK(console.text_attr == 0x5B, "text_attr changed to 0x%02X", console.text_attr);
    FUZZ_CHECK(console.cursor_shape == cursor_shape_hidden, "cursor shape changed");
    for (int i = 0; i < cells; ++i) {
        const Cell got = console.cells[static_cast<std::size_t>(i)];
        const Cell want = expected[static_cast<std::size_t>(i)];
        FUZZ_CHECK(got == want, "first cell %d: cell (%d, %d) holds %d in 0x%02X, the code says %d in 0x%02X",
                   first_cell, i % 80 + 1, i / 80 + 1, got.ch, got.attr, want.ch, want.attr);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 65535) return -1;  // the length is a 16-bit count
    // Every caller starts at row 1, column 1; a start further down shows that nothing runs off the
    // end of the screen whatever the data.
    check_one(data, size, 0);
    check_one(data, size, static_cast<int>((size * 97) % cells));
    return 0;
}
