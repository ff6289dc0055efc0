// SPDX-License-Identifier: MIT
// A small program over the real ncursesw device alone, for the pseudo-terminal tests of the
// device: "bytes" shows every byte value in the cells; "keys" writes the code of every key it
// reads (extended keys as e<scan>) on the screen, and rings the bell for "b". "q" ends with 0, the
// break with 255 and "^C".
#include <cstring>
#include <string>

#include "driver_frames.h"
#include "terminal/terminal.h"

namespace {

void write_log(CellScreen& cells, const std::string& log) {
    for (std::size_t i = 0; i < log.size() && screen_columns + i < cells.size(); ++i)
        cells[screen_columns + i] = Cell{static_cast<std::uint8_t>(log[i]), 0x07};
}

}  // namespace

int main(int argc, char** argv) {
    const bool bytes = argc > 1 && std::strcmp(argv[1], "bytes") == 0;
    terminal_start();
    CellScreen cells;
    cells.fill(Cell{32, 0x07});
    if (bytes) {
        for (int i = 0; i < static_cast<int>(cells.size()); ++i) cells[i] = driver_bytes_cell(i);
    } else {
        for (int i = 0; i < 5; ++i) cells[i] = Cell{static_cast<std::uint8_t>("keys:"[i]), 0x0F};
    }
    std::string log;
    terminal_show(cells, 1, 2, !bytes);
    while (true) {
        const int key = terminal_read_key();
        if (key == terminal_break) terminal_end(255, "^C\r\n");
        if (key == 'q') terminal_end(0, "driver done\r\n");
        if (bytes) continue;
        if (key == 'b') terminal_bell();
        if (key >= terminal_extended_key) log += 'e';
        log += std::to_string(key >= terminal_extended_key ? key & 0xFF : key);
        log += ' ';
        write_log(cells, log);
        terminal_show(cells, 1, 2, true);
    }
}
