// The floor of a step, counted from two screens as libvterm holds them.
#include "screen_floor.h"

#include <string>

namespace {

std::size_t digits(std::uint32_t n) { return n < 10 ? 1 : n < 100 ? 2 : 3; }

std::size_t utf8_bytes(char32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

// The parameter that sets one colour: 39/49, 3N/4N, 9N/10N, 38;5;N/48;5;N or 38;2;R;G;B/48;2;R;G;B.
std::size_t color_param(std::uint8_t kind, std::uint32_t value, bool fg) {
    if (kind == 0) return 2;
    if (kind == 1) {
        if (value < 8) return 2;
        if (value < 16) return fg ? 2 : 3;
        return 5 + digits(value);
    }
    return 5 + digits(value >> 16 & 0xFF) + 1 + digits(value >> 8 & 0xFF) + 1 + digits(value & 0xFF);
}

// ESC [ row ; column H, with the parts a terminal takes as 1 left out.
std::size_t move_bytes(int column, int row) {
    if (column == 1 && row == 1) return 3;
    if (column == 1) return 3 + digits(static_cast<std::uint32_t>(row));
    return 4 + digits(static_cast<std::uint32_t>(row)) + digits(static_cast<std::uint32_t>(column));
}

}  // namespace

std::size_t sgr_bytes(const TermCell& from, const TermCell& to) {
    std::size_t params = 0, count = 0;
    auto add = [&](std::size_t n) {
        params += n;
        ++count;
    };
    if (from.fg_kind != to.fg_kind || from.fg != to.fg) add(color_param(to.fg_kind, to.fg, true));
    if (from.bg_kind != to.bg_kind || from.bg != to.bg) add(color_param(to.bg_kind, to.bg, false));
    if (from.bold != to.bold) add(to.bold ? 1 : 2);
    if (from.blink != to.blink) add(to.blink ? 1 : 2);
    if (from.reverse != to.reverse) add(to.reverse ? 1 : 2);
    return count == 0 ? 0 : 3 + params + (count - 1);
}

std::size_t floor_bytes(const TermScreen& before, const TermScreen& after, FloorPen& pen) {
    std::size_t total = 0;
    for (int row = 1; row <= pty_rows; ++row) {
        bool in_run = false;
        for (int column = 1; column <= pty_columns; ++column) {
            const TermCell& cell = after.at(column, row);
            if (cell == before.at(column, row)) {
                in_run = false;
                continue;
            }
            if (!in_run) total += move_bytes(column, row);
            in_run = true;
            total += sgr_bytes(pen.pen, cell) + utf8_bytes(cell.glyph);
            pen.pen = cell;
        }
    }
    return total;
}
