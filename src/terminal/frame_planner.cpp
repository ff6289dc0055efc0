// The planner: row kinds by hash, the block of rows that moved, and the list of ways to try.
#include "terminal/frame_planner.h"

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

Block find_block(const FrameRowKinds& kind, bool up, const std::array<bool, rows + 1>& in_place) {
    Block best;
    auto rows_equal = [&](int target_row, int shown_row) {
        return kind[static_cast<std::size_t>(target_row)] == kind[static_cast<std::size_t>(rows + shown_row)];
    };
    for (int shift = 1; shift < rows; ++shift) {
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

std::uint64_t frame_row_hash(const FrameCells& cells, int row) {
    // The row's bytes as words: the writer keeps cells in the target's own form wherever they look
    // right (the painter settles each row), so rows that look alike are alike in bytes but for rare
    // blanks.
    const auto* bytes = reinterpret_cast<const unsigned char*>(&cells[frame_index(1, row)]);
    std::uint64_t h = 1469598103934665603ull;
    for (std::size_t i = 0; i < sizeof(FrameCell) * columns; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes + i, 8);
        h = (h ^ word) * 1099511628211ull;
        h ^= h >> 31;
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
    FrameRowKinds kind{};
    for (int i = 1; i <= 2 * rows; ++i) {
        kind[static_cast<std::size_t>(i)] = i;
        for (int j = 1; j < i; ++j) {
            if (kind[static_cast<std::size_t>(j)] != j || hash[static_cast<std::size_t>(j)] != hash[static_cast<std::size_t>(i)])
                continue;
            // Alike byte for byte; two shown rows also must hold no cell of unknown colours (a target
            // row never does).
            const bool equal = std::memcmp(&cells_of(j)[frame_index(1, row_of(j))], &cells_of(i)[frame_index(1, row_of(i))],
                                           sizeof(FrameCell) * columns) == 0 &&
                               (j <= rows || !has_unknown(cells_of(i), row_of(i)));
            if (equal) {
                kind[static_cast<std::size_t>(i)] = j;
                break;
            }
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

    // Every cell with ink that is to change costs at least its one byte (rows in place have none).
    std::array<std::size_t, rows + 1> ink_changes{};
    std::size_t all_ink_changes = 0;
    for (int r = 1; r <= rows; ++r) {
        if (in_place[static_cast<std::size_t>(r)]) continue;
        const FrameCell* cells = &target[frame_index(1, r)];
        const FrameCell* shown = &state.model.shown[frame_index(1, r)];
        std::size_t n = 0;
        for (int c = 0; c < columns; ++c)
            n += !terminal.blank[cells[c].ch] && !frame_cells_look_same(terminal, shown[c], cells[c]) ? 1 : 0;
        ink_changes[static_cast<std::size_t>(r)] = n;
        all_ink_changes += n;
    }
    auto outside = [&](const Block& b) {
        std::size_t n = all_ink_changes;
        for (int r = b.first; r <= b.last; ++r) n -= ink_changes[static_cast<std::size_t>(r)];
        return n;
    };

    FramePlans list;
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
    auto add_region = [&](FramePlan::Kind kind, const Block& b, int top, int bottom) {
        add_both(FramePlan{kind, b.shift, b.first, b.last, top, bottom, {}, outside(b)});
    };
    // The region still set from an earlier frame, where it holds the block's rows: scrolling it
    // needs no new region, which often pays for a row or two at its edges written again.
    auto add_kept_region = [&](FramePlan::Kind kind, const Block& b) {
        const int top = state.model.region_top, bottom = state.model.region_bottom;
        const int block_top = kind == FramePlan::region_up ? b.first : b.first - b.shift;
        const int block_bottom = kind == FramePlan::region_up ? b.last + b.shift : b.last;
        if (top == 0 || (top == block_top && bottom == block_bottom) || bottom - top < b.shift) return;
        if (top > b.last || bottom < b.first) return;
        add_both(FramePlan{kind, b.shift, b.first, b.last, top, bottom, {}, outside(b)});
    };
    if (changed_rows > 0) {
        // At 80x25 line deletes and inserts; with a scroll region, also the block's rows alone
        // (on a larger terminal only those, with everything below if it moves along).
        const bool lines = terminal.exact_size, region = terminal.scroll_region;
        const Block up = find_block(kind, true, in_place);
        if (up.gain > 0 && (up.shift == 1 || terminal.many_lines)) {
            const bool along = below_moves_along(kind, up, true);
            if (lines) {
                add(FramePlan{FramePlan::up_delete, up.shift, up.first, up.last, 0, 0, {}, outside(up)});
                if (up.last + up.shift < rows && !along)
                    add(FramePlan{FramePlan::up_delete_insert, up.shift, up.first, up.last, 0, 0, {}, outside(up)});
            }
            if (region) {
                add_region(FramePlan::region_up, up, up.first, up.last + up.shift);
                if (!lines && along && up.last + up.shift < rows) add_region(FramePlan::region_up, up, up.first, rows);
                add_kept_region(FramePlan::region_up, up);
            }
        }
        const Block down = find_block(kind, false, in_place);
        if (down.gain > 0 && (down.shift == 1 || terminal.many_lines)) {
            const bool along = below_moves_along(kind, down, false);
            if (lines) {
                add(FramePlan{FramePlan::down_insert, down.shift, down.first, down.last, 0, 0, {}, outside(down)});
                if (down.last < rows && !along)
                    add(FramePlan{FramePlan::down_delete_insert, down.shift, down.first, down.last, 0, 0, {},
                                  outside(down)});
            }
            if (region) {
                add_region(FramePlan::region_down, down, down.first - down.shift, down.last);
                if (!lines && along && down.last < rows) add_region(FramePlan::region_down, down, down.first - down.shift, rows);
                add_kept_region(FramePlan::region_down, down);
            }
        }
    }
    add(FramePlan{FramePlan::plain, 0, 0, 0, 0, 0, {}, all_ink_changes});
    // A clear pays only when most of the screen changes; it writes every cell with ink.
    if (changed_rows > rows / 2 && terminal.exact_size) {
        std::size_t ink = 0;
        for (int r = 1; r <= rows; ++r) ink += state.last_target_ink[static_cast<std::size_t>(r)];
        const FrameCell& corner = target[frame_index(columns, rows)];
        add(FramePlan{FramePlan::clear, 0, 0, 0, 0, 0, terminal.blank[corner.ch] ? corner.look : FrameLook{}, ink + 7});
    }
    // The likeliest first, so that the bounds spare the rest.
    for (int i = 1; i < list.count; ++i)
        for (int j = i; j > 0 && list.plans[static_cast<std::size_t>(j)].at_least <
                                     list.plans[static_cast<std::size_t>(j - 1)].at_least;
             --j)
            std::swap(list.plans[static_cast<std::size_t>(j)], list.plans[static_cast<std::size_t>(j - 1)]);
    return list;
}
