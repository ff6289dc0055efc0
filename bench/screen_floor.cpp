// The floor of a step, counted from two screens as the emulated terminal holds them.
#include "screen_floor.h"

#include <cstdint>

namespace {

std::size_t digits(std::uint32_t n) { return n < 10 ? 1 : n < 100 ? 2 : 3; }

// The parameter that sets one colour: 39/49, 3N/4N, 9N/10N, 38;5;N/48;5;N or 38;2;R;G;B/48;2;R;G;B.
std::size_t color_param(const PtyColor& c, bool fg) {
    if (c.is_default) return 2;
    if (c.is_indexed) {
        if (c.index < 8) return 2;
        if (c.index < 16) return fg ? 2 : 3;
        return 5 + digits(static_cast<std::uint32_t>(c.index));
    }
    return 5 + digits(c.red) + 1 + digits(c.green) + 1 + digits(c.blue);
}

// ESC [ row ; column H, with the parts a terminal takes as 1 left out.
std::size_t move_bytes(int column, int row) {
    if (column == 1 && row == 1) return 3;
    if (column == 1) return 3 + digits(static_cast<std::uint32_t>(row));
    return 4 + digits(static_cast<std::uint32_t>(row)) + digits(static_cast<std::uint32_t>(column));
}

// Colours as the terminal was told them: its default, a palette index or RGB.
bool same_color(const PtyColor& a, const PtyColor& b) {
    if (a.is_default || b.is_default) return a.is_default == b.is_default;
    if (a.is_indexed || b.is_indexed) return a.is_indexed == b.is_indexed && a.index == b.index;
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

// What a viewer tells apart: the glyph, the colours and the renditions that carry colour here.
bool looks_the_same(const PtyCell& a, const PtyCell& b) {
    return a.glyph == b.glyph && same_color(a.fg, b.fg) && same_color(a.bg, b.bg) && a.bold == b.bold && a.blink == b.blink &&
           a.reverse == b.reverse;
}

}  // namespace

std::size_t sgr_bytes(const PtyCell& from, const PtyCell& to) {
    std::size_t params = 0, count = 0;
    auto add = [&](std::size_t n) {
        params += n;
        ++count;
    };
    if (!same_color(from.fg, to.fg)) add(color_param(to.fg, true));
    if (!same_color(from.bg, to.bg)) add(color_param(to.bg, false));
    if (from.bold != to.bold) add(to.bold ? 1 : 2);
    if (from.blink != to.blink) add(to.blink ? 1 : 2);
    if (from.reverse != to.reverse) add(to.reverse ? 1 : 2);
    return count == 0 ? 0 : 3 + params + (count - 1);
}

std::size_t floor_bytes(const PtyScreen& before, const PtyScreen& after, FloorPen& pen) {
    std::size_t total = 0;
    for (int row = 1; row <= after.rows; ++row) {
        bool in_run = false;
        for (int column = 1; column <= after.columns; ++column) {
            const PtyCell& cell = after.at(column, row);
            if (looks_the_same(cell, before.at(column, row))) {
                in_run = false;
                continue;
            }
            if (!in_run) total += move_bytes(column, row);
            in_run = true;
            total += sgr_bytes(pen.pen, cell) + pty_utf8(cell.glyph).size();
            pen.pen = cell;
        }
    }
    return total;
}
