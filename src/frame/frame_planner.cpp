// SPDX-License-Identifier: MIT
// The planner: row kinds by hash, the block of rows that moved, and the list of ways to try.
#include "frame/frame_planner.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

namespace {

constexpr int rows = screen_rows;
constexpr int columns = screen_columns;

bool has_unknown(const FrameCells& cells, int row) {
    for (int c = 1; c <= columns; ++c)
        if (cells[frame_index(c, row)].look.bg == 255) return true;
    return false;
}

// The block of rows that moved by the most rows' worth of gain: target rows first..last equal the
// shown rows `shift` below them (up) or above them (down), and are not already in place.
struct Block {
    int shift = 0, first = 0, last = 0, gain = 0;
};

// Only the shifts that bring some row not in place its content can gain: `shifts` has bit n set
// for each such shift n (see moving_shifts).
Block find_block(const FrameRowKinds& kind, bool up, const std::array<bool, rows + 1>& in_place, std::uint32_t shifts) {
    Block best;
    auto rows_equal = [&](int target_row, int shown_row) {
        return kind[static_cast<std::size_t>(target_row)] == kind[static_cast<std::size_t>(rows + shown_row)];
    };
    for (; shifts != 0; shifts &= shifts - 1) {
        const int shift = std::countr_zero(shifts);
        int first = 0, gain = 0;
        const int from = up ? 1 : shift + 1, to = up ? rows - shift : rows;
        for (int r = from; r <= to + 1; ++r) {
            const bool equal = r <= to && rows_equal(r, up ? r + shift : r - shift);
            if (equal) {
                if (first == 0) {
                    first = r;
                    gain = 0;
                }
                gain += in_place[static_cast<std::size_t>(r)] ? 0 : 1;
            } else if (first != 0) {
                if (gain > best.gain) best = Block{shift, first, r - 1, gain};
                first = 0;
            }
        }
    }
    return best;
}

// The shifts up (target row r alike the shown row r + n) and down (alike the shown row r - n)
// that bring a row not in place its content, as bits n.
void moving_shifts(const FrameRowKinds& kind, const std::array<bool, rows + 1>& in_place, std::uint32_t& up,
                   std::uint32_t& down) {
    static_assert(rows < 32, "a row's shifts fit in a word");
    std::array<std::uint32_t, 2 * rows + 1> shown_of_kind{};  // bit s: shown row s is of that kind
    for (int s = 1; s <= rows; ++s) shown_of_kind[static_cast<std::size_t>(kind[static_cast<std::size_t>(rows + s)])] |= 1u << s;
    up = down = 0;
    for (int r = 1; r <= rows; ++r) {
        if (in_place[static_cast<std::size_t>(r)]) continue;
        const std::uint32_t alike = shown_of_kind[static_cast<std::size_t>(kind[static_cast<std::size_t>(r)])];
        up |= alike >> r & ~1u;
        for (std::uint32_t below = alike & ((1u << r) - 1); below != 0; below &= below - 1)
            down |= 1u << (r - std::countr_zero(below));
    }
}

// The cells with ink of target row `row` that do not look right yet, counted once.
std::size_t row_ink_changes(const FrameTerminal& terminal, const FrameState& state, const FrameCells& target,
                            FramePlans& plans, int row) {
    auto& n = plans.ink_changes[static_cast<std::size_t>(row)];
    if (n < 0) {
        const FrameCell* cells = &target[frame_index(1, row)];
        const FrameCell* shown = &state.model.shown[frame_index(1, row)];
        // A target cell's colours are always known: a cell of ink is shown where the shown cell
        // has its glyph and look, compared as words.
        constexpr std::uint32_t glyph_and_look = frame_look_bits << 8 | 0xFFu;
        int changes = 0;
        for (int c = 0; c < columns; ++c)
            changes += !terminal.blank[cells[c].ch] &&
                               ((frame_cell_word(shown[c]) ^ frame_cell_word(cells[c])) & glyph_and_look) != 0
                           ? 1
                           : 0;
        n = static_cast<std::int16_t>(changes);
    }
    return static_cast<std::size_t>(n);
}

// Whether the rows below a block already come right when everything below it moves too: then
// putting them back with a second line operation gains nothing.
bool below_moves_along(const FrameRowKinds& kind, const Block& b, bool up) {
    for (int r = b.last + 1; r <= rows; ++r) {
        const int from = up ? r + b.shift : r - b.shift;
        if (from < 1 || from > rows) continue;
        if (kind[static_cast<std::size_t>(r)] != kind[static_cast<std::size_t>(rows + from)]) return false;
    }
    return true;
}

}  // namespace

std::size_t frame_plan_at_least(const FrameTerminal& terminal, const FrameState& state, const FrameCells& target,
                                FramePlans& plans, const FramePlan& plan, std::size_t enough) {
    std::size_t n = plan.extra;
    for (int r = 1; r <= rows && n < enough; ++r)
        if (r < plan.first || r > plan.last) n += row_ink_changes(terminal, state, target, plans, r);
    return n;
}

std::uint64_t frame_row_hash(const FrameCells& cells, int row) {
    // The row's bytes as words: the writer keeps cells in the target's own form wherever they look
    // right (the painter settles each row), so rows that look alike are alike in bytes but for rare
    // blanks.
    // Four lanes side by side, so that the multiplications need not wait on each other.
    const auto* bytes = reinterpret_cast<const unsigned char*>(&cells[frame_index(1, row)]);
    constexpr std::size_t row_bytes = sizeof(FrameCell) * columns;
    static_assert(row_bytes % 32 == 0);
    std::uint64_t lane[4] = {1469598103934665603ull, 0x9e3779b97f4a7c15ull, 0xc2b2ae3d27d4eb4full, 0x165667b19e3779f9ull};
    for (std::size_t i = 0; i < row_bytes; i += 32)
        for (std::size_t k = 0; k < 4; ++k) {
            std::uint64_t word;
            std::memcpy(&word, bytes + i + 8 * k, 8);
            lane[k] = (lane[k] ^ word) * 1099511628211ull;
            lane[k] ^= lane[k] >> 31;
        }
    std::uint64_t h = lane[0];
    for (std::size_t k = 1; k < 4; ++k) {
        h = (h ^ lane[k]) * 1099511628211ull;
        h ^= h >> 29;
    }
    return h;
}

FrameRowKinds frame_row_kinds(const FrameState& state, const FrameCells& target, FrameRowHashes& hash) {
    const FrameCells& shown = state.model.shown;
    for (int r = 1; r <= rows; ++r) {
        const auto i = static_cast<std::size_t>(r);
        hash[rows + i] = state.row_hash_known[i] ? state.row_hash[i] : frame_row_hash(shown, r);
    }
    auto cells_of = [&](int i) -> const FrameCells& { return i <= rows ? target : shown; };
    auto row_of = [](int i) { return i <= rows ? i : i - rows; };
    // Each row's kind is the first row before it alike byte for byte, or its own number. The rows
    // that head a kind are found by their hash in a small open table, each slot the first of a
    // chain of the heads of that hash in order (different rows share a hash only by chance).
    constexpr std::size_t slots = 128;
    static_assert(slots >= 2 * (2 * rows + 1), "the table stays at most half full");
    std::array<std::uint64_t, slots> slot_hash{};
    std::array<int, slots> slot_first{}, slot_last{};  // 0: the slot is empty
    std::array<int, 2 * rows + 1> next_head{};
    FrameRowKinds kind{};
    for (int i = 1; i <= 2 * rows; ++i) {
        const auto ii = static_cast<std::size_t>(i);
        kind[ii] = i;
        std::size_t s = static_cast<std::size_t>(hash[ii] >> 57) & (slots - 1);
        while (slot_first[s] != 0 && slot_hash[s] != hash[ii]) s = (s + 1) & (slots - 1);
        if (slot_first[s] == 0) {
            slot_hash[s] = hash[ii];
            slot_first[s] = slot_last[s] = i;
            continue;
        }
        for (int j = slot_first[s]; j != 0; j = next_head[static_cast<std::size_t>(j)]) {
            // Alike byte for byte; two shown rows also must hold no cell of unknown colours (a target
            // row never does).
            const bool equal = std::memcmp(&cells_of(j)[frame_index(1, row_of(j))], &cells_of(i)[frame_index(1, row_of(i))],
                                           sizeof(FrameCell) * columns) == 0 &&
                               (j <= rows || !has_unknown(cells_of(i), row_of(i)));
            if (equal) {
                kind[ii] = j;
                break;
            }
        }
        if (kind[ii] == i) {
            next_head[static_cast<std::size_t>(slot_last[s])] = i;
            slot_last[s] = i;
        }
    }
    return kind;
}

FramePlans frame_plans(const FrameTerminal& terminal, const FrameState& state, const FrameCells& target,
                       const FrameRowKinds& kind) {
    std::array<bool, rows + 1> in_place{};
    int changed_rows = 0;
    for (int r = 1; r <= rows; ++r) {
        in_place[static_cast<std::size_t>(r)] = kind[static_cast<std::size_t>(r)] == kind[static_cast<std::size_t>(rows + r)];
        changed_rows += in_place[static_cast<std::size_t>(r)] ? 0 : 1;
    }

    // Every cell with ink that is to change costs at least its one byte (rows in place have none),
    // counted for a row only once some bound needs it.
    FramePlans list;
    for (int r = 1; r <= rows; ++r) list.ink_changes[static_cast<std::size_t>(r)] = in_place[static_cast<std::size_t>(r)] ? 0 : -1;
    auto outside = [&](const Block& b) {
        std::size_t n = 0;
        for (int r = 1; r <= rows; ++r)
            if (r < b.first || r > b.last) n += row_ink_changes(terminal, state, target, list, r);
        return n;
    };

    auto add = [&](const FramePlan& plan) { list.plans[static_cast<std::size_t>(list.count++)] = plan; };
    // On a larger terminal each region both ways: with the pen made plain, and with it kept.
    auto add_both = [&](FramePlan plan) {
        plan.extra = static_cast<std::size_t>(terminal.region_cost);
        plan.at_least += plan.extra;
        add(plan);
        if (!terminal.exact_size) {
            plan.plain_pen = false;
            add(plan);
        }
    };
    // Each way that moves a block is bound by the cells with ink to change outside it; the block
    // that brings fewer rows their content (most often rows of blanks alike by chance) is counted
    // only when its turn comes, and only as far as it must be: its ways rarely get that far.
    bool counted = true;
    auto bound = [&](const Block& b) { return counted ? outside(b) : 0; };
    auto add_region = [&](FramePlan::Kind kind, const Block& b, int top, int bottom) {
        add_both(FramePlan{kind, b.shift, b.first, b.last, top, bottom, {}, bound(b)});
    };
    // The region still set from an earlier frame, where it holds the block's rows: scrolling it
    // needs no new region, which often pays for a row or two at its edges written again.
    auto add_kept_region = [&](FramePlan::Kind kind, const Block& b) {
        const int top = state.model.region_top, bottom = state.model.region_bottom;
        const int block_top = kind == FramePlan::region_up ? b.first : b.first - b.shift;
        const int block_bottom = kind == FramePlan::region_up ? b.last + b.shift : b.last;
        if (top == 0 || (top == block_top && bottom == block_bottom) || bottom - top < b.shift) return;
        if (top > b.last || bottom < b.first) return;
        add_both(FramePlan{kind, b.shift, b.first, b.last, top, bottom, {}, bound(b)});
    };
    if (changed_rows > 0) {
        // At 80x25 line deletes and inserts; with a scroll region, also the block's rows alone
        // (on a larger terminal only those, with everything below if it moves along).
        const bool lines = terminal.exact_size, region = terminal.scroll_region;
        std::uint32_t up_shifts = 0, down_shifts = 0;
        moving_shifts(kind, in_place, up_shifts, down_shifts);
        const Block up = find_block(kind, true, in_place, up_shifts);
        const Block down = find_block(kind, false, in_place, down_shifts);
        const bool count_up = up.gain >= down.gain;
        int later_from = 0, later_to = 0;  // the ways whose bounds wait: plans later_from..later_to-1
        counted = count_up;
        if (!counted) later_from = list.count;
        if (up.gain > 0 && (up.shift == 1 || terminal.many_lines)) {
            const bool along = below_moves_along(kind, up, true);
            if (lines) {
                add(FramePlan{FramePlan::up_delete, up.shift, up.first, up.last, 0, 0, {}, bound(up)});
                if (up.last + up.shift < rows && !along)
                    add(FramePlan{FramePlan::up_delete_insert, up.shift, up.first, up.last, 0, 0, {}, bound(up)});
            }
            if (region) {
                add_region(FramePlan::region_up, up, up.first, up.last + up.shift);
                if (!lines && along && up.last + up.shift < rows) add_region(FramePlan::region_up, up, up.first, rows);
                add_kept_region(FramePlan::region_up, up);
            }
        }
        if (!counted) later_to = list.count;
        counted = !count_up;
        if (!counted) later_from = list.count;
        if (down.gain > 0 && (down.shift == 1 || terminal.many_lines)) {
            const bool along = below_moves_along(kind, down, false);
            if (lines) {
                add(FramePlan{FramePlan::down_insert, down.shift, down.first, down.last, 0, 0, {}, bound(down)});
                if (down.last < rows && !along)
                    add(FramePlan{FramePlan::down_delete_insert, down.shift, down.first, down.last, 0, 0, {},
                                  bound(down)});
            }
            if (region) {
                add_region(FramePlan::region_down, down, down.first - down.shift, down.last);
                if (!lines && along && down.last < rows) add_region(FramePlan::region_down, down, down.first - down.shift, rows);
                add_kept_region(FramePlan::region_down, down);
            }
        }
        if (!counted) later_to = list.count;
        // They go after the ways counted in full.
        std::size_t after = 0;
        for (int i = 0; i < list.count; ++i)
            if (i < later_from || i >= later_to) after = std::max(after, list.plans[static_cast<std::size_t>(i)].at_least);
        for (int i = later_from; i < later_to; ++i) {
            list.plans[static_cast<std::size_t>(i)].at_least_later = true;
            list.plans[static_cast<std::size_t>(i)].at_least = after;
        }
    }
    // The plain pass's bound, every row's changes, is at least each block's, whose own rows it
    // adds: it goes after them (and before a clear, which writes every cell with ink), and is
    // counted only when its turn comes, only as far as it must be. Where a way is charged what the
    // terminal adds, the plain pass may come before it: counted then as far as it takes to place it
    // (below).
    FramePlan plain{FramePlan::plain, 0, 0, 0, 0, 0, {}, 0};
    bool charged = false;
    for (int i = 0; i < list.count; ++i) {
        const FramePlan& p = list.plans[static_cast<std::size_t>(i)];
        plain.at_least = std::max(plain.at_least, p.at_least);
        charged = charged || p.extra > 0;
    }
    plain.at_least_later = !charged;
    const int plain_index = list.count;
    add(plain);
    // A clear writes every cell with ink: it pays when most of the screen changes, and when little
    // ink is left (the blank screen the reader ends on: a pen and a clear, where every other way
    // erases row by row). Its bound keeps it from being tried where it cannot.
    if (changed_rows > 0 && terminal.exact_size) {
        std::size_t ink = 0;
        for (int r = 1; r <= rows; ++r) ink += state.last_target_ink[static_cast<std::size_t>(r)];
        const FrameCell& corner = target[frame_index(columns, rows)];
        add(FramePlan{FramePlan::clear, 0, 0, 0, 0, 0, terminal.blank[corner.ch] ? corner.look : FrameLook{}, ink + 7});
    }
    // Counted up to a byte past every other way's bound: where it gets there it goes after them
    // all, and is counted further when its turn comes; short of it, the count is whole.
    if (charged) {
        std::size_t most = 0;
        for (int i = 0; i < list.count; ++i)
            if (i != plain_index) most = std::max(most, list.plans[static_cast<std::size_t>(i)].at_least);
        FramePlan& p = list.plans[static_cast<std::size_t>(plain_index)];
        p.at_least = frame_plan_at_least(terminal, state, target, list, p, most + 1);
        p.at_least_later = p.at_least > most;
    }
    // The likeliest first, so that the bounds spare the rest. A clear whose bound is a byte a
    // changed row or less leads: every other way moves to each of those rows and writes there,
    // and, tried after it, gives up within a row or two.
    auto before = [&](const FramePlan& a, const FramePlan& b) {
        const bool a_leads = a.kind == FramePlan::clear && a.at_least <= static_cast<std::size_t>(changed_rows);
        const bool b_leads = b.kind == FramePlan::clear && b.at_least <= static_cast<std::size_t>(changed_rows);
        if (a_leads != b_leads) return a_leads;
        // Ways counted in full before the ways whose bounds wait, at the same bound.
        return a.at_least != b.at_least ? a.at_least < b.at_least : !a.at_least_later && b.at_least_later;
    };
    for (int i = 1; i < list.count; ++i)
        for (int j = i; j > 0 && before(list.plans[static_cast<std::size_t>(j)], list.plans[static_cast<std::size_t>(j - 1)]); --j)
            std::swap(list.plans[static_cast<std::size_t>(j)], list.plans[static_cast<std::size_t>(j - 1)]);
    return list;
}
