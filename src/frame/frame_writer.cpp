// SPDX-License-Identifier: MIT
// The frame writer's driver: reads the rows the program changed, classifies the rows by kind,
// lists the ways of drawing, tries each on a copy of the model (counting its bytes), and keeps
// the shortest. The painter (frame_painter) sends bytes and keeps the model; the planner
// (frame_planner) finds moved rows and the ways worth trying.
#include "frame/frame_writer.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>

#include "base/cp437.h"
#include "frame/frame_painter.h"
#include "frame/frame_planner.h"

namespace {

constexpr int rows = screen_rows;
constexpr int columns = screen_columns;

// Writes frame_cell_of(cell) to `to` as one word: a cell put together field by field in memory and
// then read or copied as a whole waits on those stores (this runs for every cell of every row the
// program changed). Gives whether the cell shows ink.
bool put_cell_of(const FrameTerminal& terminal, Cell cell, FrameCell& to) {
    constexpr std::uint8_t full_block = 0xDB;
    if (cell.ch == full_block && terminal.solid_blocks) [[unlikely]] {
        to = frame_cell_of(terminal, cell);
        return !terminal.blank[to.ch];
    }
    static_assert(std::endian::native == std::endian::little && sizeof(FrameLook) == 3 &&
                      sizeof terminal.looks == 3 * 256,
                  "a cell is its byte, then its look; the looks lie three bytes apart");
    // The look's three bytes and the next look's first, read as one word, that byte shifted out;
    // the last look is read alone.
    const auto* looks = reinterpret_cast<const unsigned char*>(terminal.looks.data());
    std::uint32_t look = 0;
    if (cell.attr != 255) [[likely]]
        std::memcpy(&look, looks + 3 * cell.attr, 4);
    else
        std::memcpy(&look, looks + 3 * 255, 3);
    const std::uint32_t word = look << 8 | cell.ch;
    std::memcpy(static_cast<void*>(&to), &word, sizeof word);
    return !terminal.blank[cell.ch];
}

// Reads again only the rows of `frame` that differ from the last frame asked for, into the
// writer's own form of the cells (state.last_target), with their hashes and cells with ink; gives
// every target row's hash. A row the program only moved (a scroll moves most of them, all by the
// same number of rows) is taken from where it was, already read.
FrameRowHashes read_changed_rows(const FrameTerminal& terminal, FrameState& state, const CellScreen& frame) {
    auto same_cells = [&](int row, int last_row) {
        const auto at = static_cast<std::size_t>(frame_index(1, row)), was = static_cast<std::size_t>(frame_index(1, last_row));
        return std::memcmp(&frame[at], &state.last_frame[was], sizeof(Cell) * columns) == 0;
    };
    // Where each row of the frame was in the last one: itself, `shift` rows away, or 0 (read anew).
    std::array<int, rows + 1> from{};
    int shift = 0;
    for (int r = 1; r <= rows && state.have_last_frame; ++r) {
        if (same_cells(r, r)) {
            from[static_cast<std::size_t>(r)] = r;
            continue;
        }
        for (const int d : {shift, 1, -1}) {
            if (d == 0 || r + d < 1 || r + d > rows || (shift != 0 && d != shift)) continue;
            if (same_cells(r, r + d)) {
                from[static_cast<std::size_t>(r)] = r + d;
                shift = d;
                break;
            }
        }
    }
    // Rows that come from below are taken top down, from above bottom up, so that every row is
    // taken before it is overwritten.
    FrameCells& target = state.last_target;
    for (int k = 0; k < rows; ++k) {
        const int r = shift < 0 ? rows - k : k + 1;
        const auto i = static_cast<std::size_t>(r);
        const int was = from[i];
        if (was == r) continue;
        if (was != 0) {
            std::memcpy(static_cast<void*>(&target[static_cast<std::size_t>(frame_index(1, r))]),
                        &target[static_cast<std::size_t>(frame_index(1, was))], sizeof(FrameCell) * columns);
            state.last_target_hash[i] = state.last_target_hash[static_cast<std::size_t>(was)];
            state.last_target_ink[i] = state.last_target_ink[static_cast<std::size_t>(was)];
            continue;
        }
        const auto first = static_cast<std::size_t>(frame_index(1, r));
        int ink = 0;
        for (std::size_t c = first; c < first + columns; ++c) ink += put_cell_of(terminal, frame[c], target[c]) ? 1 : 0;
        state.last_target_hash[i] = frame_row_hash(target, r);
        state.last_target_ink[i] = static_cast<std::uint8_t>(ink);
    }
    FrameRowHashes hash{};
    for (int r = 1; r <= rows; ++r) hash[static_cast<std::size_t>(r)] = state.last_target_hash[static_cast<std::size_t>(r)];
    state.last_frame = frame;
    state.have_last_frame = true;
    return hash;
}

struct CursorPlace {
    bool place = false;
    int column = 1, row = 1;
};

// The rows a plan moves, inserts, deletes or clears before its cells are drawn, as bits 1-25.
std::uint32_t rows_moved_by(const FramePlan& plan) {
    auto from = [](int first, int last) {
        first = std::max(first, 1);
        return first > last ? 0u : (~0u >> (31 - last)) & ~((1u << first) - 1);
    };
    static_assert(rows < 31, "a screen's rows fit in a word's bits 1-25");
    switch (plan.kind) {
    case FramePlan::plain: return 0;
    case FramePlan::clear: return from(1, rows);
    // A line delete or insert moves every row from it down to the bottom.
    case FramePlan::up_delete:
    case FramePlan::up_delete_insert: return from(plan.first, rows);
    case FramePlan::down_insert: return from(plan.first - plan.shift, rows);
    case FramePlan::down_delete_insert: return from(std::min(plan.last - plan.shift + 1, plan.first - plan.shift), rows);
    case FramePlan::region_up:
    case FramePlan::region_down: return from(plan.top, plan.bottom);
    }
    return from(1, rows);
}

// `alike`: the rows shown as the target has them before any plan, byte for byte (bits 1-25); a
// plan draws them only where it moved them.
void run_plan(const FrameTerminal& terminal, FrameModel& model, FrameSink& sink, const FramePlan& plan,
              const FrameCells& target, CursorPlace cursor, std::uint32_t alike, FrameRowPaints* paints = nullptr) {
    FramePainter p{terminal, model, sink, {}, paints};
    switch (plan.kind) {
    case FramePlan::plain: break;
    case FramePlan::clear: p.clear(plan.clear_look); break;
    case FramePlan::up_delete: p.delete_lines(plan.first, plan.shift); break;
    case FramePlan::up_delete_insert:
        p.delete_lines(plan.first, plan.shift);
        p.insert_lines(plan.last + 1, plan.shift);
        break;
    case FramePlan::down_insert: p.insert_lines(plan.first - plan.shift, plan.shift); break;
    case FramePlan::down_delete_insert:
        p.delete_lines(plan.last - plan.shift + 1, plan.shift);
        p.insert_lines(plan.first - plan.shift, plan.shift);
        break;
    case FramePlan::region_up: p.scroll_up(plan.top, plan.bottom, plan.shift, plan.plain_pen); break;
    case FramePlan::region_down: p.scroll_down(plan.top, plan.bottom, plan.shift, plan.plain_pen); break;
    }
    p.draw_cells(target, alike & ~rows_moved_by(plan));
    if (cursor.place) p.move(cursor.column, cursor.row);
}

// Tries each plan on a copy of the model, skipping those that cannot beat the shortest so far and
// giving up on a trial once it has taken as many bytes; keeps the shortest: its model becomes the
// state's, its bytes go to `out`. A trial writes into whichever of `out` and the trials' one buffer
// does not hold the shortest so far, so that the shortest is copied only when it ends in the
// trials' buffer, and a frame's bytes touch two buffers' worth of memory, not three.
std::size_t try_plans_keep_shortest(const FrameTerminal& terminal, FrameState& state, FrameTrials& trials,
                                    FramePlans& list, const FrameCells& target, CursorPlace cursor,
                                    std::uint32_t alike, char* out) {
    // A plan's cost is its bytes and what the terminal adds for it on its own side.
    int best = -1;
    std::size_t best_size = 0, best_cost = 0;
    trials.rows.count = 0;
    trials.rows.bytes_used = 0;
    char* const buffers[2] = {out, trials.bytes.data()};
    for (int i = 0; i < list.count; ++i) {
        const FramePlan& plan = list.plans[static_cast<std::size_t>(i)];
        if (best >= 0) {
            const std::size_t at_least =
                plan.at_least_later ? frame_plan_at_least(terminal, state, target, list, plan, best_cost) : plan.at_least;
            if (at_least >= best_cost) continue;
        }
        const auto slot = static_cast<std::size_t>(best == 0 ? 1 : 0);
        trials.models[slot] = state.model;
        // It cannot be kept once its bytes and what the terminal adds reach the shortest's.
        const std::size_t give_up_at = best < 0 ? SIZE_MAX : best_cost > plan.extra ? best_cost - plan.extra : 0;
        FrameSink sink{buffers[slot], 0, give_up_at};
        run_plan(terminal, trials.models[slot], sink, plan, target, cursor, alike, &trials.rows);
        if (best < 0 || sink.size + plan.extra < best_cost) {
            best = static_cast<int>(slot);
            best_size = sink.size;
            best_cost = sink.size + plan.extra;
        }
    }
    const auto kept = static_cast<std::size_t>(best);
    state.model = trials.models[kept];
    if (kept == 1) std::memcpy(out, trials.bytes.data(), best_size);
    return best_size;
}

// The rows now shown as the target has them keep the target's hashes for the next frame.
void keep_row_hashes(FrameState& state, const FrameCells& target, const FrameRowHashes& hash) {
    for (int r = 1; r <= rows; ++r) {
        const auto i = static_cast<std::size_t>(r);
        state.row_hash[i] = hash[i];
        state.row_hash_known[i] = frame_rows_equal(state.model.shown, target, r);
    }
}

}  // namespace

FrameCell frame_cell_of(const FrameTerminal& terminal, Cell cell) {
    constexpr std::uint8_t full_block = 0xDB;
    const FrameLook look = terminal.looks[cell.attr];
    // A bright colour shown as bold, or a colour shown by reverse, cannot stand behind a cell.
    if (cell.ch != full_block || !terminal.solid_blocks || look.blink || look.bold || look.reverse ||
        look.fg == frame_default_color)
        return FrameCell{cell.ch, look};
    FrameLook solid = look;
    solid.bg = look.fg;
    return FrameCell{' ', solid};
}

void frame_state_cleared(FrameState& state) {
    for (FrameCell& cell : state.model.shown) cell = FrameCell{' ', FrameLook{}};
    state.row_hash_known.fill(false);
    state.model.pen_known = false;
    state.model.cursor_column = state.model.cursor_row = 0;
    state.model.region_top = state.model.region_bottom = 0;
}

std::string_view frame_writer_release_region(FrameState& state) {
    FrameModel& model = state.model;
    if (model.region_top == 0) return {};
    model.region_top = model.region_bottom = 0;
    model.cursor_column = model.cursor_row = 0;
    return "\x1b[r";
}

namespace {

// Bytes put in a buffer of a known size; what does not fit is left out.
struct BoundedBytes {
    char* out;
    std::size_t capacity;
    std::size_t size = 0;
    void put(std::string_view s) {
        for (char c : s)
            if (size < capacity) out[size++] = c;
    }
    void number(int n) {
        char digits[16];
        const char* end = std::to_chars(digits, digits + sizeof digits, n).ptr;
        put(std::string_view(digits, static_cast<std::size_t>(end - digits)));
    }
    void move_to_row(int row) {
        put("\x1b[");
        number(row);
        put("H");
    }
};

void forget_pen_and_cursor(FrameModel& model) {
    model.pen_known = false;
    model.cursor_column = model.cursor_row = 0;
}

void put_release(FrameState& state, int row, BoundedBytes& bytes) {
    bytes.put("\x1b[m");
    bytes.put(frame_writer_release_region(state));
    bytes.move_to_row(row);
    forget_pen_and_cursor(state.model);
}

}  // namespace

std::size_t frame_writer_hint_row(const FrameTerminal& terminal, FrameState& state, int row, std::string_view hint,
                                  char* out, std::size_t capacity) {
    BoundedBytes bytes{out, capacity};
    bytes.move_to_row(row);
    if (hint.empty()) {
        bytes.put("\x1b[m\x1b[K");
    } else {
        bytes.put(terminal.dim ? "\x1b[0;2m" : "\x1b[m");
        for (char c : hint) bytes.put(terminal.glyphs[static_cast<std::uint8_t>(c)].view());
        bytes.put("\x1b[m");
        for (std::size_t c = hint.size(); c + 1 < screen_columns; ++c) bytes.put(" ");
    }
    forget_pen_and_cursor(state.model);
    return bytes.size;
}

std::size_t frame_writer_plain_pen(FrameState& state, char* out, std::size_t capacity) {
    BoundedBytes bytes{out, capacity};
    bytes.put("\x1b[m");
    state.model.pen_known = false;
    return bytes.size;
}

std::size_t frame_writer_release(FrameState& state, int row, char* out, std::size_t capacity) {
    BoundedBytes bytes{out, capacity};
    put_release(state, row, bytes);
    return bytes.size;
}

std::size_t frame_writer_leave(FrameState& state, int row, std::string_view before, std::string_view after,
                               char* out, std::size_t capacity) {
    BoundedBytes bytes{out, capacity};
    bytes.put(before);
    put_release(state, row, bytes);
    bytes.put(after);
    return bytes.size;
}

FrameTerminal frame_terminal_make(TerminalColorKind kind, const FrameColorParams& fg, const FrameColorParams& bg,
                                  const FrameGlyphs& glyphs) {
    FrameTerminal t;
    for (std::size_t vga = 0; vga < fg.size(); ++vga) {
        t.fg_params[vga] = fg[vga];
        t.bg_params[vga] = bg[vga];
    }
    t.fg_params[frame_default_color].assign("39");
    t.bg_params[frame_default_color].assign("49");
    for (int attr = 0; attr < 256; ++attr)
        t.looks[static_cast<std::size_t>(attr)] = terminal_look(kind, static_cast<std::uint8_t>(attr));
    t.glyphs = glyphs;
    for (std::size_t b = 0; b < t.glyphs.size(); ++b) t.blank[b] = t.glyphs[b] == " ";
    return t;
}

FrameGlyphs frame_glyphs_utf8() {
    FrameGlyphs glyphs;
    for (std::size_t b = 0; b < glyphs.size(); ++b) {
        char bytes[4];
        const int n = cp437_glyph_utf8(static_cast<std::uint8_t>(b), bytes);
        glyphs[b].assign(std::string_view(bytes, static_cast<std::size_t>(n)));
    }
    return glyphs;
}

std::size_t frame_writer_draw(const FrameTerminal& terminal, FrameState& state, FrameTrials& trials,
                              const CellScreen& frame, bool place_cursor, int cursor_column, int cursor_row,
                              char* out) {
    // The console knew which rows it moved (its line deletes and inserts), but that fact does not
    // cross the seam, which carries cells alone: the rows are matched here again by their hashes.
    // That costs a few microseconds a frame (only changed rows are hashed; 25 rows are matched
    // against 25), a small part of the time a key takes from the terminal and back; and a frame
    // may hold several moves and redraws since the last one shown, which the hashes see as they
    // end up.
    FrameRowHashes hash = read_changed_rows(terminal, state, frame);
    const FrameCells& target = state.last_target;
    const FrameRowKinds kind = frame_row_kinds(state, target, hash);
    FramePlans plans = frame_plans(terminal, state, target, kind);
    const CursorPlace cursor{place_cursor, cursor_column, cursor_row};
    // Rows of one kind are alike byte for byte.
    std::uint32_t alike = 0;
    for (int r = 1; r <= rows; ++r)
        if (kind[static_cast<std::size_t>(r)] == kind[static_cast<std::size_t>(rows + r)]) alike |= 1u << r;
    std::size_t size = 0;
    if (plans.count == 1) {
        // Only the plain pass: drawn straight into `out`, on the state's own model.
        FrameSink sink{out, 0};
        run_plan(terminal, state.model, sink, plans.plans[0], target, cursor, alike);
        size = sink.size;
    } else {
        size = try_plans_keep_shortest(terminal, state, trials, plans, target, cursor, alike, out);
    }
    keep_row_hashes(state, target, hash);
    return size;
}
