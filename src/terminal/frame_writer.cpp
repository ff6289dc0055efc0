// The frame writer. Every way of drawing a frame is run on a copy of the terminal's model, first
// only counting its bytes; the shortest is then run again for real. The model follows the terminal
// exactly (what a line delete, an insert, an erase or a clear leaves, the pen, the cursor), so
// whatever the way, the last pass over the cells makes the screen right.
#include "terminal/frame_writer.h"

#include <cstring>
#include <string_view>
#include <utility>

namespace {

constexpr int columns = screen_columns;
constexpr int rows = screen_rows;

// The look of a cell whose colours the writer does not know; it matches no look.
constexpr FrameLook unknown_look{frame_default_color, 255, false, false, false};

using Cells = std::array<FrameCell, columns * rows>;
static_assert(sizeof(FrameCell) == 4, "rows are compared as bytes");

int index_of(int column, int row) { return (row - 1) * columns + (column - 1); }

// Counts bytes, and writes them too when it has somewhere to put them.
struct Sink {
    char* out = nullptr;
    std::size_t size = 0;
    void put(char c) {
        if (out) out[size] = c;
        ++size;
    }
    void put(std::string_view s) {
        if (out) std::memcpy(out + size, s.data(), s.size());
        size += s.size();
    }
    void number(int n) {
        char digits[12];
        int k = 0;
        do {
            digits[k++] = static_cast<char>('0' + n % 10);
            n /= 10;
        } while (n > 0);
        while (k > 0) put(digits[--k]);
    }
};

int number_length(int n) { return n < 10 ? 1 : n < 100 ? 2 : 3; }

struct Painter {
    const FrameTerminal& terminal;
    FrameState& state;
    Sink& sink;

    bool same(const FrameCell& a, const FrameCell& b) const {
        if (a.look.bg == 255 || b.look.bg == 255) return false;
        if (terminal.blank[a.ch] && terminal.blank[b.ch] && a.look.reverse == b.look.reverse)
            return a.look.reverse ? a.look.fg == b.look.fg : a.look.bg == b.look.bg;
        return a.ch == b.ch && a.look == b.look;
    }

    bool row_same(const Cells& target, int row) const {
        if (std::memcmp(&state.shown[index_of(1, row)], &target[index_of(1, row)], sizeof(FrameCell) * columns) == 0)
            return true;
        for (int c = 1; c <= columns; ++c)
            if (!same(state.shown[index_of(c, row)], target[index_of(c, row)])) return false;
        return true;
    }

    // Before an erase, a clear or a line delete or insert: a terminal said to erase in its own
    // colours may still take the pen's (most emulators do), so the pen goes plain first.
    void plain_pen_unless_bce() {
        if (!terminal.back_color_erase) pen(FrameLook{});
    }

    // What an erase, a clear or a line delete or insert leaves in a cell.
    FrameLook fill_look() const {
        if (!terminal.back_color_erase) return FrameLook{};
        if (!state.pen_known || state.pen.reverse) return unknown_look;
        return FrameLook{state.pen.fg, state.pen.bg, false, false, false};
    }

    void forget_cursor() { state.cursor_column = state.cursor_row = 0; }

    void csi_count(int n, char final) {
        sink.put("\x1b[");
        if (n != 1) sink.number(n);
        sink.put(final);
    }

    void move(int column, int row) {
        const int at_column = state.cursor_column, at_row = state.cursor_row;
        if (at_column == column && at_row == row) return;
        // The absolute move, ESC [ row ; column H with the 1s left out.
        int best = 3 + (column > 1 ? number_length(row) + 1 + number_length(column) : row > 1 ? number_length(row) : 0);
        char how = 'H';
        if (at_row > 0 && at_column > 0) {
            auto consider = [&](int cost, char kind) {
                if (cost < best) {
                    best = cost;
                    how = kind;
                }
            };
            if (at_row == row) {
                if (column == 1) consider(1, '\r');
                if (column == at_column + 1) consider(3, 'C');
                if (column > at_column + 1 && terminal.right_by) consider(3 + number_length(column - at_column), 'C');
                if (column == at_column - 1) consider(1, '\b');
                if (terminal.column_address) consider(3 + number_length(column), 'G');
            } else if (row == at_row + 1 && column == 1) {
                consider(2, 'n');
            } else if (column == at_column && terminal.row_address) {
                consider(3 + number_length(row), 'd');
            }
        }
        switch (how) {
        case '\r': sink.put('\r'); break;
        case '\b': sink.put('\b'); break;
        case 'n': sink.put("\r\n"); break;
        case 'C': csi_count(column - at_column, 'C'); break;
        case 'G': sink.put("\x1b["); sink.number(column); sink.put('G'); break;
        case 'd': sink.put("\x1b["); sink.number(row); sink.put('d'); break;
        default:
            sink.put("\x1b[");
            if (row > 1 || column > 1) sink.number(row);
            if (column > 1) {
                sink.put(';');
                sink.number(column);
            }
            sink.put('H');
            break;
        }
        state.cursor_column = column;
        state.cursor_row = row;
    }

    // Parameters for one SGR sequence, joined by ";".
    struct Params {
        std::array<std::string_view, 6> parts;
        int count = 0;
        std::size_t length = 0;
        void add(std::string_view p) {
            length += p.size() + (count > 0 ? 1 : 0);
            parts[static_cast<std::size_t>(count++)] = p;
        }
    };

    void pen(FrameLook look) {
        if (state.pen_known && state.pen == look) return;
        Params full;
        full.add("0");
        if (look.fg != frame_default_color) full.add(terminal.fg_params[look.fg].view());
        if (look.bg != frame_default_color) full.add(terminal.bg_params[look.bg].view());
        if (look.bold) full.add("1");
        if (look.blink) full.add("5");
        if (look.reverse) full.add("7");
        Params delta;
        if (state.pen_known) {
            const FrameLook& was = state.pen;
            if (was.fg != look.fg) delta.add(terminal.fg_params[look.fg].view());
            if (was.bg != look.bg) delta.add(terminal.bg_params[look.bg].view());
            if (was.bold != look.bold) delta.add(look.bold ? "1" : "22");
            if (was.blink != look.blink) delta.add(look.blink ? "5" : "25");
            if (was.reverse != look.reverse) delta.add(look.reverse ? "7" : "27");
        }
        const bool use_delta = state.pen_known && delta.length < full.length - (full.count == 1 ? 1 : 0);
        const Params& p = use_delta ? delta : full;
        if (!use_delta && p.count == 1) {
            sink.put("\x1b[m");
        } else {
            // A parameter with sub-parameters (38:2::r:g:b) goes in a sequence of its own: not
            // every terminal reads it right among others.
            bool open = false;
            for (int i = 0; i < p.count; ++i) {
                const std::string_view part = p.parts[static_cast<std::size_t>(i)];
                const bool alone = part.find(':') != std::string_view::npos;
                if (open && alone) {
                    sink.put('m');
                    open = false;
                }
                sink.put(open ? ";" : "\x1b[");
                sink.put(part);
                open = true;
                if (alone) {
                    sink.put('m');
                    open = false;
                }
            }
            if (open) sink.put('m');
        }
        state.pen = look;
        state.pen_known = true;
    }

    // Writes the cell at the cursor, which stands at (column, row).
    void put_cell(int column, int row, const FrameCell& cell) {
        if (column == columns && row == rows && !terminal.last_cell_writable) return;
        pen(cell.look);
        sink.put(terminal.glyphs[cell.ch].view());
        state.shown[index_of(column, row)] = cell;
        // After the last column the cursor waits at the margin, where terminals differ.
        if (column == columns)
            forget_cursor();
        else
            state.cursor_column = column + 1;
    }

    void fill(int first, int last, FrameLook look) {
        for (int i = first; i <= last; ++i) state.shown[static_cast<std::size_t>(i)] = FrameCell{' ', look};
    }

    void delete_lines(int row, int n) {
        plain_pen_unless_bce();
        move(1, row);
        csi_count(n, 'M');
        const FrameLook look = fill_look();
        std::memmove(&state.shown[index_of(1, row)], &state.shown[index_of(1, row + n)],
                     sizeof(FrameCell) * columns * static_cast<std::size_t>(rows - row + 1 - n));
        fill(index_of(1, rows - n + 1), index_of(columns, rows), look);
        forget_cursor();
    }

    void insert_lines(int row, int n) {
        plain_pen_unless_bce();
        move(1, row);
        csi_count(n, 'L');
        const FrameLook look = fill_look();
        std::memmove(&state.shown[index_of(1, row + n)], &state.shown[index_of(1, row)],
                     sizeof(FrameCell) * columns * static_cast<std::size_t>(rows - row + 1 - n));
        fill(index_of(1, row), index_of(columns, row + n - 1), look);
        forget_cursor();
    }

    void clear(FrameLook look) {
        if (terminal.back_color_erase) pen(look);
        plain_pen_unless_bce();
        sink.put("\x1b[H\x1b[2J");
        fill(0, columns * rows - 1, fill_look());
        state.cursor_column = state.cursor_row = 1;
    }

    void draw_row(const Cells& target, int row) {
        // Most rows are already as they should be, cell for cell.
        if (std::memcmp(&state.shown[index_of(1, row)], &target[index_of(1, row)], sizeof(FrameCell) * columns) == 0)
            return;
        auto changed = [&](int c) { return !same(state.shown[index_of(c, row)], target[index_of(c, row)]); };
        int first = 1;
        while (first <= columns && !changed(first)) ++first;
        if (first > columns) return;

        // The blank tail of the row, in one look: erased with ESC [ K when that is shorter.
        int tail = columns + 1;
        const FrameCell& last = target[index_of(columns, row)];
        if (terminal.blank[last.ch] && !last.look.reverse &&
            (terminal.back_color_erase || last.look.bg == frame_default_color)) {
            tail = columns;
            while (tail > 1) {
                const FrameCell& c = target[index_of(tail - 1, row)];
                if (!terminal.blank[c.ch] || c.look.reverse || c.look.bg != last.look.bg) break;
                --tail;
            }
        }
        int erase_from = tail;
        while (erase_from <= columns && !changed(erase_from)) ++erase_from;
        int tail_changes = 0;
        for (int c = erase_from; c <= columns; ++c) tail_changes += changed(c) ? 1 : 0;
        const bool erase = erase_from <= columns && tail_changes > 3 && terminal.exact_size;
        const int end = erase ? erase_from - 1 : columns;

        for (int c = first; c <= end; ++c) {
            if (!changed(c)) continue;
            // A short gap in the pen's look is cheaper to write again than to move over.
            if (state.cursor_row == row && state.cursor_column > 0 && c > state.cursor_column &&
                c - state.cursor_column <= 4) {
                std::size_t gap_bytes = 0;
                bool plain = state.pen_known;
                for (int g = state.cursor_column; g < c && plain; ++g) {
                    const FrameCell& cell = target[index_of(g, row)];
                    plain = cell.look == state.pen;
                    gap_bytes += terminal.glyphs[cell.ch].size();
                }
                const int move_cost = c - state.cursor_column == 1 ? 3 : 4;
                if (plain && gap_bytes < static_cast<std::size_t>(move_cost))
                    for (int g = state.cursor_column; g < c; ++g) put_cell(g, row, target[index_of(g, row)]);
            }
            move(c, row);
            put_cell(c, row, target[index_of(c, row)]);
        }
        if (erase) {
            move(erase_from, row);
            pen(terminal.back_color_erase ? last.look : FrameLook{});
            sink.put("\x1b[K");
            fill(index_of(erase_from, row), index_of(columns, row), fill_look());
            for (int c = erase_from; c <= columns; ++c)
                if (changed(c)) {
                    move(c, row);
                    put_cell(c, row, target[index_of(c, row)]);
                }
        }
    }

    // The model takes the target's own form of every cell that already looks right (a blank whose
    // unseen foreground differs), so that the row compares alike byte for byte from now on.
    void settle_row(const Cells& target, int row) {
        const int first = index_of(1, row);
        if (std::memcmp(&state.shown[first], &target[first], sizeof(FrameCell) * columns) == 0) return;
        for (int i = first; i < first + columns; ++i)
            if (same(state.shown[i], target[i])) state.shown[i] = target[i];
    }

    void draw_cells(const Cells& target) {
        for (int row = 1; row <= rows; ++row) {
            draw_row(target, row);
            settle_row(target, row);
        }
    }
};

// One way of drawing: what is done before the pass over the cells.
struct Plan {
    enum Kind { plain, clear, up_delete, up_delete_insert, down_insert, down_delete_insert } kind = plain;
    int shift = 0, first = 0, last = 0;  // rows first..last of the target come from `shift` rows away
    FrameLook clear_look{};
    std::size_t at_least = 0;  // fewer bytes than this it cannot take
};

void run_plan(Painter& p, const Plan& plan, const Cells& target) {
    switch (plan.kind) {
    case Plan::plain: break;
    case Plan::clear: p.clear(plan.clear_look); break;
    case Plan::up_delete: p.delete_lines(plan.first, plan.shift); break;
    case Plan::up_delete_insert:
        p.delete_lines(plan.first, plan.shift);
        p.insert_lines(plan.last + 1, plan.shift);
        break;
    case Plan::down_insert: p.insert_lines(plan.first - plan.shift, plan.shift); break;
    case Plan::down_delete_insert:
        p.delete_lines(plan.last - plan.shift + 1, plan.shift);
        p.insert_lines(plan.first - plan.shift, plan.shift);
        break;
    }
    p.draw_cells(target);
}

// The block of rows that moved by the most rows' worth of gain: target rows first..last equal the
// shown rows `shift` below them (up) or above them (down), and are not already in place.
struct Block {
    int shift = 0, first = 0, last = 0, gain = 0;
};

// A row's cells as the eye sees them, folded into one number: rows that look alike hash alike.
std::uint64_t row_hash(const FrameTerminal&, const Cells& cells, int row) {
    // The row's bytes as words: the writer keeps cells in the target's own form wherever they look
    // right (settle_row), so rows that look alike are alike in bytes but for rare blanks.
    const auto* bytes = reinterpret_cast<const unsigned char*>(&cells[index_of(1, row)]);
    std::uint64_t h = 1469598103934665603ull;
    for (std::size_t i = 0; i < sizeof(FrameCell) * columns; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes + i, 8);
        h = (h ^ word) * 1099511628211ull;
        h ^= h >> 31;
    }
    return h;
}

bool has_unknown(const Cells& cells, int row) {
    for (int c = 1; c <= columns; ++c)
        if (cells[index_of(c, row)].look.bg == 255) return true;
    return false;
}

// Rows that look alike carry the same number: target rows at 1-25, shown rows at 26-50.
using RowKinds = std::array<int, 2 * rows + 1>;

// `hash` holds the target rows' hashes already; the shown rows' are added.
RowKinds row_kinds(const Painter& p, const Cells& target, std::array<std::uint64_t, 2 * rows + 1>& hash) {
    for (int r = 1; r <= rows; ++r) {
        const auto i = static_cast<std::size_t>(r);
        hash[rows + i] = p.state.row_hash_known[i] ? p.state.row_hash[i] : row_hash(p.terminal, p.state.shown, r);
    }
    auto cells_of = [&](int i) -> const Cells& { return i <= rows ? target : p.state.shown; };
    auto row_of = [](int i) { return i <= rows ? i : i - rows; };
    RowKinds kind{};
    for (int i = 1; i <= 2 * rows; ++i) {
        kind[static_cast<std::size_t>(i)] = i;
        for (int j = 1; j < i; ++j) {
            if (kind[static_cast<std::size_t>(j)] != j || hash[static_cast<std::size_t>(j)] != hash[static_cast<std::size_t>(i)])
                continue;
            // Alike byte for byte; two shown rows also must hold no cell of unknown colours (a target
            // row never does).
            const bool equal = std::memcmp(&cells_of(j)[index_of(1, row_of(j))], &cells_of(i)[index_of(1, row_of(i))],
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

Block find_block(const RowKinds& kind, bool up, const std::array<bool, rows + 1>& in_place) {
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

// What drawing changes: the cells shown, the pen and the cursor.
void copy_model(FrameState& to, const FrameState& from) {
    to.shown = from.shown;
    to.pen = from.pen;
    to.pen_known = from.pen_known;
    to.cursor_column = from.cursor_column;
    to.cursor_row = from.cursor_row;
}

}  // namespace

void frame_state_cleared(FrameState& state) {
    for (FrameCell& cell : state.shown) cell = FrameCell{' ', FrameLook{}};
    state.row_hash_known.fill(false);
    state.pen_known = false;
    state.cursor_column = state.cursor_row = 0;
}

std::size_t frame_writer_draw(const FrameTerminal& terminal, FrameState& state, const CellScreen& target_cells,
                              bool place_cursor, int cursor_column, int cursor_row, char* out) {
    // Only the rows the program changed since the last frame are read again.
    Cells& target = state.last_target;
    std::array<std::uint64_t, 2 * rows + 1> hash{};
    std::array<bool, rows + 1> frame_row_same{};
    for (int r = 1; r <= rows; ++r) {
        const auto i = static_cast<std::size_t>(r);
        const std::size_t first = static_cast<std::size_t>(index_of(1, r));
        frame_row_same[i] = state.have_last_frame && std::memcmp(&target_cells[first], &state.last_frame[first],
                                                                 sizeof(Cell) * columns) == 0;
        if (frame_row_same[i]) {
            hash[i] = state.last_target_hash[i];
            continue;
        }
        for (std::size_t k = first; k < first + columns; ++k)
            target[k] = FrameCell{target_cells[k].ch, terminal.looks[target_cells[k].attr]};
        hash[i] = row_hash(terminal, target, r);
        state.last_target_hash[i] = hash[i];
    }
    state.last_frame = target_cells;
    state.have_last_frame = true;

    Sink counter;
    Painter probe{terminal, state, counter};
    const RowKinds kind = row_kinds(probe, target, hash);
    std::array<bool, rows + 1> in_place{};
    int changed_rows = 0;
    for (int r = 1; r <= rows; ++r) {
        in_place[static_cast<std::size_t>(r)] = kind[static_cast<std::size_t>(r)] == kind[static_cast<std::size_t>(rows + r)];
        changed_rows += in_place[static_cast<std::size_t>(r)] ? 0 : 1;
    }

    // Every cell with ink that is to change costs at least its one byte.
    std::array<std::size_t, rows + 1> ink_changes{};
    std::size_t all_ink_changes = 0, ink = 0;
    for (int r = 1; r <= rows; ++r)
        for (int c = 1; c <= columns; ++c) {
            const FrameCell& cell = target[index_of(c, r)];
            if (terminal.blank[cell.ch]) continue;
            ++ink;
            if (!in_place[static_cast<std::size_t>(r)] && !probe.same(state.shown[index_of(c, r)], cell)) {
                ++ink_changes[static_cast<std::size_t>(r)];
                ++all_ink_changes;
            }
        }
    auto outside = [&](const Block& b) {
        std::size_t n = all_ink_changes;
        for (int r = b.first; r <= b.last; ++r) n -= ink_changes[static_cast<std::size_t>(r)];
        return n;
    };

    // The ways that move rows first: when one of them is cheap, the others need not be tried.
    std::array<Plan, 6> plans{};
    int plan_count = 0;
    auto add = [&](const Plan& plan) { plans[static_cast<std::size_t>(plan_count++)] = plan; };
    if (changed_rows > 0 && terminal.exact_size) {
        const Block up = find_block(kind, true, in_place);
        // Whether the rows below a block already come right when everything below it moves too:
        // then putting them back with a second line operation gains nothing.
        auto below_moves_along = [&](const Block& b, bool up_block) {
            for (int r = b.last + 1; r <= rows; ++r) {
                const int from = up_block ? r + b.shift : r - b.shift;
                if (from < 1 || from > rows) continue;
                if (kind[static_cast<std::size_t>(r)] != kind[static_cast<std::size_t>(rows + from)]) return false;
            }
            return true;
        };
        if (up.gain > 0 && (up.shift == 1 || terminal.many_lines)) {
            add(Plan{Plan::up_delete, up.shift, up.first, up.last, {}, outside(up)});
            if (up.last + up.shift < rows && !below_moves_along(up, true))
                add(Plan{Plan::up_delete_insert, up.shift, up.first, up.last, {}, outside(up)});
        }
        const Block down = find_block(kind, false, in_place);
        if (down.gain > 0 && (down.shift == 1 || terminal.many_lines)) {
            add(Plan{Plan::down_insert, down.shift, down.first, down.last, {}, outside(down)});
            if (down.last < rows && !below_moves_along(down, false))
                add(Plan{Plan::down_delete_insert, down.shift, down.first, down.last, {}, outside(down)});
        }
    }
    add(Plan{Plan::plain, 0, 0, 0, {}, all_ink_changes});
    // A clear pays only when most of the screen changes.
    if (changed_rows > rows / 2 && terminal.exact_size) {
        const FrameCell& corner = target[index_of(columns, rows)];
        add(Plan{Plan::clear, 0, 0, 0, terminal.blank[corner.ch] ? corner.look : FrameLook{}, ink + 7});
    }
    // The likeliest first, so that the bounds spare the rest.
    for (int i = 1; i < plan_count; ++i)
        for (int j = i; j > 0 && plans[static_cast<std::size_t>(j)].at_least < plans[static_cast<std::size_t>(j - 1)].at_least; --j)
            std::swap(plans[static_cast<std::size_t>(j)], plans[static_cast<std::size_t>(j - 1)]);

    auto finish = [&](Painter& p) {
        if (place_cursor) p.move(cursor_column, cursor_row);
    };
    // Each way is drawn on a copy of the model into a buffer of its own; the shortest is kept.
    static std::array<FrameState, 2> trials;
    static char trial_bytes[2][frame_writer_max_bytes];
    int best = -1;
    std::size_t best_bytes = 0;
    Sink sink{out, 0};
    if (plan_count > 1) {
        for (int i = 0; i < plan_count; ++i) {
            const Plan& plan = plans[static_cast<std::size_t>(i)];
            if (best >= 0 && plan.at_least >= best_bytes) continue;
            const int slot = best == 0 ? 1 : 0;
            copy_model(trials[static_cast<std::size_t>(slot)], state);
            Sink count{trial_bytes[slot], 0};
            Painter p{terminal, trials[static_cast<std::size_t>(slot)], count};
            run_plan(p, plan, target);
            finish(p);
            if (best < 0 || count.size < best_bytes) {
                best = slot;
                best_bytes = count.size;
            }
        }
        copy_model(state, trials[static_cast<std::size_t>(best)]);
        std::memcpy(out, trial_bytes[best], best_bytes);
        sink.size = best_bytes;
    } else {
        Painter p{terminal, state, sink};
        run_plan(p, plans[0], target);
        finish(p);
    }
    // The rows now shown as the target has them keep the target's hashes for the next frame.
    for (int r = 1; r <= rows; ++r) {
        const auto i = static_cast<std::size_t>(r);
        state.row_hash[i] = hash[i];
        state.row_hash_known[i] = std::memcmp(&state.shown[index_of(1, r)], &target[index_of(1, r)],
                                              sizeof(FrameCell) * columns) == 0;
    }
    return sink.size;
}
