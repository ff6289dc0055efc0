// SPDX-License-Identifier: MIT
// The floor of a step, counted from two screens as the emulated terminal holds them.
#include "screen_floor.h"

#include <algorithm>
#include <cstdint>
#include <vector>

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
// Two blanks differ only in the colour behind them.
bool looks_the_same(const PtyCell& a, const PtyCell& b) {
    const auto blank = [](const PtyCell& c) { return c.glyph == U' ' || c.glyph == 0; };
    if (blank(a) && blank(b)) return same_color(a.shown_bg(), b.shown_bg());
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

namespace {

// The cells alone: each run of changed cells in a row, written from the pen left by the last.
std::size_t cells_floor(const PtyScreen& before, const PtyScreen& after, FloorPen& pen) {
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

std::uint64_t row_hash(const PtyScreen& screen, int row) {
    std::uint64_t h = 1469598103934665603ull;
    for (int column = 1; column <= screen.columns; ++column) {
        const PtyCell& c = screen.at(column, row);
        const std::uint64_t parts[] = {c.glyph, static_cast<std::uint64_t>(c.fg.is_default) << 40 | static_cast<std::uint64_t>(c.fg.index + 1) << 8 | c.fg.red,
                                       static_cast<std::uint64_t>(c.bg.is_default) << 40 | static_cast<std::uint64_t>(c.bg.index + 1) << 8 | c.bg.red,
                                       static_cast<std::uint64_t>(c.bold | c.blink << 1 | c.reverse << 2)};
        for (std::uint64_t p : parts) h = (h ^ p) * 1099511628211ull;
    }
    return h;
}

// A row's cost alone (from a plain pen) where it shows `shown` (nullptr: blanks like `blank`).
std::size_t row_floor(const PtyScreen& after, int row, const PtyScreen* shown, int shown_row, const PtyCell& blank = {}) {
    PtyCell pen{};
    std::size_t total = 0;
    bool in_run = false;
    for (int column = 1; column <= after.columns; ++column) {
        const PtyCell& cell = after.at(column, row);
        if (looks_the_same(cell, shown ? shown->at(column, shown_row) : blank)) {
            in_run = false;
            continue;
        }
        if (!in_run) total += move_bytes(column, row);
        in_run = true;
        total += sgr_bytes(pen, cell) + pty_utf8(cell.glyph).size();
        pen = cell;
    }
    return total;
}

// Rows top..bottom scrolled by `shift` (up when positive), the new rows like `blank`.
PtyScreen scrolled(const PtyScreen& before, int top, int bottom, int shift, const PtyCell& blank) {
    PtyScreen moved = before;
    for (int row = top; row <= bottom; ++row) {
        const int from = row + shift;
        for (int column = 1; column <= before.columns; ++column)
            moved.cells[static_cast<std::size_t>((row - 1) * before.columns + column - 1)] =
                from >= top && from <= bottom ? before.at(column, from) : blank;
    }
    return moved;
}

std::size_t count_bytes(int n) { return n == 1 ? 0 : digits(static_cast<std::uint32_t>(n)); }

// The fewest bytes that scroll rows top..bottom by `shift`: in a scroll region (set, a move to its
// edge, line feeds or reverse indexes, reset), or a line delete or insert where the block reaches
// the terminal's bottom.
std::size_t scroll_bytes(int rows, int top, int bottom, int shift) {
    const int n = shift > 0 ? shift : -shift;
    const std::size_t region = 4 + digits(static_cast<std::uint32_t>(top)) + digits(static_cast<std::uint32_t>(bottom)) +
                               move_bytes(1, shift > 0 ? bottom : top) +
                               std::min<std::size_t>(static_cast<std::size_t>(n) * (shift > 0 ? 1 : 2), 3 + count_bytes(n)) + 3;
    if (bottom != rows) return region;
    return std::min(region, move_bytes(1, top) + 3 + count_bytes(n));
}

// A blank in the background of the row's first cell: what a terminal that erases in the pen's
// colours can fill a new row with.
PtyCell row_blank(const PtyScreen& after, int row) {
    PtyCell blank{};
    blank.bg = after.at(1, row).shown_bg();
    return blank;
}

}  // namespace

std::size_t floor_bytes(const PtyScreen& before, const PtyScreen& after, FloorPen& pen, bool back_color_erase) {
    const int rows = after.rows;
    std::vector<std::uint64_t> was(static_cast<std::size_t>(rows) + 1), now(static_cast<std::size_t>(rows) + 1);
    for (int r = 1; r <= rows; ++r) {
        was[static_cast<std::size_t>(r)] = row_hash(before, r);
        now[static_cast<std::size_t>(r)] = row_hash(after, r);
    }
    // Each row's cost where nothing moves, where it is blank, and (for a shift that brings some
    // changed row its content) where it shows the row `shift` away; prefix sums over rows.
    auto prefix = [&](auto cost) {
        std::vector<std::size_t> sum(static_cast<std::size_t>(rows) + 1, 0);
        for (int r = 1; r <= rows; ++r) sum[static_cast<std::size_t>(r)] = sum[static_cast<std::size_t>(r - 1)] + cost(r);
        return sum;
    };
    const auto still = prefix([&](int r) { return was[static_cast<std::size_t>(r)] == now[static_cast<std::size_t>(r)] ? 0 : row_floor(after, r, &before, r); });
    // The new rows blank in the terminal's own colours, or, on a terminal that erases in the
    // pen's, in a colour of the pen's (the SGR that sets it counted on top).
    const auto blank = prefix([&](int r) {
        std::size_t cost = row_floor(after, r, nullptr, 0);
        if (back_color_erase) {
            const PtyCell fill = row_blank(after, r);
            cost = std::min(cost, sgr_bytes(PtyCell{}, fill) + row_floor(after, r, nullptr, 0, fill));
        }
        return cost;
    });
    std::size_t best = SIZE_MAX;
    int best_top = 0, best_bottom = 0, best_shift = 0;
    for (int shift = -(rows - 1); shift < rows; ++shift) {
        if (shift == 0) continue;
        bool useful = false;
        for (int r = 1; r <= rows && !useful; ++r) {
            const int from = r + shift;
            useful = from >= 1 && from <= rows && now[static_cast<std::size_t>(r)] == was[static_cast<std::size_t>(from)] &&
                     now[static_cast<std::size_t>(r)] != was[static_cast<std::size_t>(r)];
        }
        if (!useful) continue;
        const auto moved = prefix([&](int r) {
            const int from = r + shift;
            if (from < 1 || from > rows) return std::size_t{0};
            return now[static_cast<std::size_t>(r)] == was[static_cast<std::size_t>(from)] ? 0 : row_floor(after, r, &before, from);
        });
        auto sum = [](const std::vector<std::size_t>& s, int a, int b) { return b < a ? 0 : s[static_cast<std::size_t>(b)] - s[static_cast<std::size_t>(a - 1)]; };
        const int n = shift > 0 ? shift : -shift;
        for (int top = 1; top <= rows; ++top)
            for (int bottom = top + n; bottom <= rows; ++bottom) {
                // Up: top..bottom-n show the rows n below, bottom-n+1..bottom come in blank; down alike.
                const int kept_from = shift > 0 ? top : top + n, kept_to = shift > 0 ? bottom - n : bottom;
                const int blank_from = shift > 0 ? bottom - n + 1 : top, blank_to = shift > 0 ? bottom : top + n - 1;
                const std::size_t cost = scroll_bytes(rows, top, bottom, shift) + sum(still, 1, top - 1) +
                                         sum(still, bottom + 1, rows) + sum(moved, kept_from, kept_to) +
                                         sum(blank, blank_from, blank_to);
                if (cost < best) {
                    best = cost;
                    best_top = top;
                    best_bottom = bottom;
                    best_shift = shift;
                }
            }
    }
    FloorPen plain_pen = pen;
    const std::size_t plain = cells_floor(before, after, plain_pen);
    if (best_shift == 0 || best >= plain) {
        pen = plain_pen;
        return plain;
    }
    // Exactly, with the fill that suits the first new row.
    const int first_new = best_shift > 0 ? best_bottom - best_shift + 1 : best_top;
    std::size_t moved = SIZE_MAX;
    FloorPen moved_pen = pen;
    for (const bool colored : {false, true}) {
        if (colored && !back_color_erase) continue;
        const PtyCell fill = colored ? row_blank(after, first_new) : PtyCell{};
        FloorPen trial = pen;
        const std::size_t bytes = scroll_bytes(rows, best_top, best_bottom, best_shift) + sgr_bytes(PtyCell{}, fill) +
                                  cells_floor(scrolled(before, best_top, best_bottom, best_shift, fill), after, trial);
        if (bytes < moved) {
            moved = bytes;
            moved_pen = trial;
        }
    }
    if (moved >= plain) {
        pen = plain_pen;
        return plain;
    }
    pen = moved_pen;
    return moved;
}
