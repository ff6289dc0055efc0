// SPDX-License-Identifier: MIT
// The pictures' decoder and draw_screen; the pictures themselves are generated at build time from
// src/screen/art/. The crunched code, read one byte after another:
//   0-15   foreground := value              16-23  background := value - 16
//   24     new line: line start += 80 cells, position := line start
//   25 n   n + 1 blanks                     26 n c n + 1 cells of character c (any byte)
//   27     blink bit flipped                28-31  ignored
//   32-255 one cell of that character
// The attribute starts at 0 in every call. A run whose operands lie past the length ends the
// decoding there; cells past row 25, column 80 are discarded.
#include "screen/pictures.h"

#include <cstddef>

#include "screen/console.h"

namespace {

constexpr int screen_cells = screen_columns * screen_rows;

void put_cells(int& position, int count, std::uint8_t ch, std::uint8_t attr) {
    // The part of the run on the screen, found once.
    const int from = position < 0 ? 0 : position;
    const int to = position + count > screen_cells ? screen_cells : position + count;
    const Cell cell{ch, attr};
    for (int p = from; p < to; ++p) console.cells[static_cast<std::size_t>(p)] = cell;
    position += count;
}

}  // namespace

void uncrunch(const std::uint8_t* data, std::uint16_t length, int first_cell) {
    std::uint8_t attr = 0;
    int line_start = first_cell;
    int position = first_cell;
    std::size_t i = 0;
    while (i < length) {
        const std::uint8_t byte = data[i++];
        if (byte <= 15) {
            attr = static_cast<std::uint8_t>((attr & 0xF0) | byte);
        } else if (byte <= 23) {
            attr = static_cast<std::uint8_t>((attr & 0x8F) | ((byte - 16) << 4));
        } else if (byte == 24) {
            line_start += screen_columns;
            position = line_start;
        } else if (byte == 25) {
            if (i + 1 > length) return;
            put_cells(position, data[i] + 1, 32, attr);
            i += 1;
        } else if (byte == 26) {
            if (i + 2 > length) return;
            put_cells(position, data[i] + 1, data[i + 1], attr);
            i += 2;
        } else if (byte == 27) {
            attr ^= 0x80;
        } else if (byte >= 32) {
            if (position >= 0 && position < screen_cells) console.cells[static_cast<std::size_t>(position)] = {byte, attr};
            ++position;
        }
    }
}

void draw_screen(const CrunchedScreen& picture) {
    if (&picture == &MainScreen) clear_screen();
    uncrunch(picture.data, picture.length, 0);
}
