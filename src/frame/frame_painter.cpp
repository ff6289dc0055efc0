// SPDX-License-Identifier: MIT
// The painter: each operation sends its bytes and changes the model as the terminal changes.
#include "frame/frame_painter.h"

#include <cstring>

namespace {

int number_length(int n) { return n < 10 ? 1 : n < 100 ? 2 : 3; }

// Parameters for one SGR sequence, joined by ";".
// Its parts are plain words, left unset past `count`: it is made for every pen change.
struct Params {
    struct Part {
        const char* data;
        std::size_t size;
    };
    std::array<Part, 6> parts;
    int count = 0;
    std::size_t length = 0;
    void add(std::string_view p) {
        length += p.size() + (count > 0 ? 1 : 0);
        parts[static_cast<std::size_t>(count++)] = Part{p.data(), p.size()};
    }
};

}  // namespace

bool frame_rows_equal(const FrameCells& a, const FrameCells& b, int row) {
    const int first = frame_index(1, row);
    return std::memcmp(&a[first], &b[first], sizeof(FrameCell) * screen_columns) == 0;
}

void FrameSink::number(int n) {
    char digits[12];
    int k = 0;
    do {
        digits[k++] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n > 0);
    while (k > 0) put(digits[--k]);
}

// Line deletes and inserts keep the pen: a terminal that erases in its pen's colours fills the new
// rows with them, and one said not to may fill them either way, which the model leaves unknown
// (they are written whole after). On a larger terminal rows move only in a scroll region, whose
// new rows reach past the screen, where only the terminal's own colours may stand: the pen goes
// plain first. The region stays set after the frame, so that the next scroll of the same rows
// needs no new one.
void FramePainter::set_region(int top, int bottom, bool plain_pen) {
    if (!terminal.exact_size && plain_pen) pen(FrameLook{});
    if (model.region_top == top && model.region_bottom == bottom) return;
    sink.put("\x1b[");
    sink.number(top);
    sink.put(';');
    sink.number(bottom);
    sink.put('r');
    model.region_top = top;
    model.region_bottom = bottom;
    // Setting a region puts the cursor home.
    forget_cursor();
}

// Before the line deletes and inserts that act down to the screen's bottom row.
void FramePainter::whole_region() {
    if (model.region_top == 0) return;
    sink.put("\x1b[r");
    model.region_top = model.region_bottom = 0;
    forget_cursor();
}

// What an erase, a clear or a line delete or insert leaves in a cell.
FrameLook FramePainter::fill_look() const {
    if (!model.pen_known || model.pen.reverse) return frame_unknown_look;
    if (terminal.back_color_erase) return FrameLook{model.pen.fg, model.pen.bg, false, false, false};
    // Without background colour erase only the plain background is sure to come out as the pen's.
    return model.pen.bg == frame_default_color ? FrameLook{} : frame_unknown_look;
}

// Whether a blank written in the pen as it stands looks as a blank of `look` does: the colour
// behind it alike (and, reversed, the colour and the bold that show as that).
bool FramePainter::pen_shows_blank_as(FrameLook look) const {
    if (!model.pen_known || model.pen.reverse != look.reverse) return false;
    return look.reverse ? model.pen.fg == look.fg && model.pen.bold == look.bold : model.pen.bg == look.bg;
}

void FramePainter::forget_cursor() { model.cursor_column = model.cursor_row = 0; }

void FramePainter::csi_count(int n, char final) {
    sink.put("\x1b[");
    if (n != 1) sink.number(n);
    sink.put(final);
}

void FramePainter::move_to(int column, int row) {
    const int at_column = model.cursor_column, at_row = model.cursor_row;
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
        } else if (row == at_row + 1 && column == 1 && at_row != model.region_bottom) {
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
    model.cursor_column = column;
    model.cursor_row = row;
}

void FramePainter::set_pen(FrameLook look) {
    // The pen it becomes (from bit 32), whether the pen was known (bit 31) and what it was (bits
    // 0-19); each pen's bit 19 is set, so a key is never 0.
    auto bits = [](FrameLook l) { return std::uint64_t{frame_look_word(l) & frame_look_bits} | std::uint64_t{1} << 19; };
    const std::uint64_t key = bits(look) << 32 | (model.pen_known ? std::uint64_t{1} << 31 | bits(model.pen) : 0);
    FramePenChanges::Change& change =
        terminal.pen_changes.changes[static_cast<std::size_t>(key * 0x9e3779b97f4a7c15ull >> 58)];
    static_assert(FramePenChanges::slots == 64, "the hash gives six bits");
    if (change.key == key) {
        sink.put_first<sizeof change.bytes>(change.bytes, change.size);
        model.pen = look;
        model.pen_known = true;
        return;
    }
    const std::size_t from = sink.size;
    put_pen(look);
    if (sink.out && sink.size - from <= sizeof change.bytes) {
        change.key = key;
        change.size = static_cast<std::uint8_t>(sink.size - from);
        std::memcpy(change.bytes, sink.out + from, change.size);
    }
}

void FramePainter::put_pen(FrameLook look) {
    const std::string_view fg = terminal.fg_params[look.fg].view(), bg = terminal.bg_params[look.bg].view();
    const bool fg_own = look.fg != frame_default_color, bg_own = look.bg != frame_default_color;
    // The whole pen from the terminal's own, "0" first; only its length is needed to choose.
    const int flags = (look.bold ? 1 : 0) + (look.blink ? 1 : 0) + (look.reverse ? 1 : 0);
    const int full_count = 1 + (fg_own ? 1 : 0) + (bg_own ? 1 : 0) + flags;
    const std::size_t full_length =
        1 + (fg_own ? 1 + fg.size() : 0) + (bg_own ? 1 + bg.size() : 0) + 2 * static_cast<std::size_t>(flags);
    // Or only what changes from the pen the terminal has: the shorter goes out ("ESC [ m" for the
    // terminal's own pen, a byte short of its "0").
    Params p;
    if (model.pen_known) {
        const FrameLook& was = model.pen;
        if (was.fg != look.fg) p.add(fg);
        if (was.bg != look.bg) p.add(bg);
        if (was.bold != look.bold) p.add(look.bold ? "1" : "22");
        if (was.blink != look.blink) p.add(look.blink ? "5" : "25");
        if (was.reverse != look.reverse) p.add(look.reverse ? "7" : "27");
    }
    const bool use_delta = model.pen_known && p.length < full_length - (full_count == 1 ? 1 : 0);
    model.pen = look;
    model.pen_known = true;
    if (!use_delta) {
        if (full_count == 1) {
            sink.put("\x1b[m");
            return;
        }
        p.count = 0;
        p.add("0");
        if (fg_own) p.add(fg);
        if (bg_own) p.add(bg);
        if (look.bold) p.add("1");
        if (look.blink) p.add("5");
        if (look.reverse) p.add("7");
    }
    // A parameter with sub-parameters (38:2::r:g:b) goes in a sequence of its own: not every
    // terminal reads it right among others.
    bool open = false;
    for (int i = 0; i < p.count; ++i) {
        const std::string_view part(p.parts[static_cast<std::size_t>(i)].data, p.parts[static_cast<std::size_t>(i)].size);
        bool alone = false;
        for (const char c : part) alone |= c == ':';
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

// Writes the cell at the cursor, which stands at (column, row).
[[gnu::always_inline]] inline void FramePainter::put_cell(int column, int row, const FrameCell& cell) {
    if (column == screen_columns && row == screen_rows && !terminal.last_cell_writable) return;
    // A blank shows no foreground: the pen changes only where the background would.
    if (!terminal.blank[cell.ch] || !pen_shows_blank_as(cell.look)) pen(cell.look);
    sink.put(terminal.glyphs[cell.ch]);
    model.shown[frame_index(column, row)] = cell;
    // After the last column of an 80-column terminal the cursor waits at the margin, where
    // terminals differ; on a wider one it stands in column 81.
    if (column == screen_columns && terminal.exact_size)
        forget_cursor();
    else
        model.cursor_column = column + 1;
}

void FramePainter::fill(int first, int last, FrameLook look) {
    // One word put in every cell (the cell built once: built cell by cell, field by field, each
    // waits on the stores of the last).
    const std::uint32_t word = frame_cell_word(FrameCell{' ', look});
    if (last < first) return;
    // Sixteen cells at a time from a block of them (a clear fills 2000).
    std::array<std::uint32_t, 16> block;
    block.fill(word);
    auto* to = reinterpret_cast<unsigned char*>(&model.shown[static_cast<std::size_t>(first)]);
    std::size_t n = static_cast<std::size_t>(last - first + 1);
    for (; n >= block.size(); n -= block.size(), to += sizeof block) std::memcpy(to, block.data(), sizeof block);
    std::memcpy(to, block.data(), n * sizeof word);
}

void FramePainter::delete_lines(int row, int n) {
    whole_region();
    move(1, row);
    csi_count(n, 'M');
    const FrameLook look = fill_look();
    std::memmove(&model.shown[frame_index(1, row)], &model.shown[frame_index(1, row + n)],
                 sizeof(FrameCell) * screen_columns * static_cast<std::size_t>(screen_rows - row + 1 - n));
    fill(frame_index(1, screen_rows - n + 1), frame_index(screen_columns, screen_rows), look);
    forget_cursor();
}

void FramePainter::insert_lines(int row, int n) {
    whole_region();
    move(1, row);
    csi_count(n, 'L');
    const FrameLook look = fill_look();
    std::memmove(&model.shown[frame_index(1, row + n)], &model.shown[frame_index(1, row)],
                 sizeof(FrameCell) * screen_columns * static_cast<std::size_t>(screen_rows - row + 1 - n));
    fill(frame_index(1, row), frame_index(screen_columns, row + n - 1), look);
    forget_cursor();
}

// On a larger terminal, rows first..last that came in other than blank in the terminal's own
// colours past the screen.
void FramePainter::stain_new_rows(int first, int last) {
    if (terminal.exact_size) return;
    const FrameLook look = fill_look();
    if (look.bg == frame_default_color && !look.reverse) return;
    for (int r = first; r <= last; ++r) stained[static_cast<std::size_t>(r)] = true;
}

// Erases the cells of `row` past the screen, in a pen whose background is the terminal's own.
void FramePainter::clean_past_screen(int row) {
    stained[static_cast<std::size_t>(row)] = false;
    move(screen_columns + 1, row);
    FrameLook look = model.pen_known ? model.pen : FrameLook{};
    look.bg = frame_default_color;
    look.reverse = false;
    pen(look);
    sink.put("\x1b[K");
}

void FramePainter::scroll_up(int top, int bottom, int n, bool plain_pen) {
    set_region(top, bottom, plain_pen);
    // A line feed on the region's last row scrolls it and leaves the cursor there.
    if (n <= 3 || !terminal.many_lines) {
        move(1, bottom);
        for (int i = 0; i < n; ++i) sink.put('\n');
    } else {
        move(1, top);
        csi_count(n, 'M');
        forget_cursor();
    }
    const FrameLook look = fill_look();
    std::memmove(&model.shown[frame_index(1, top)], &model.shown[frame_index(1, top + n)],
                 sizeof(FrameCell) * screen_columns * static_cast<std::size_t>(bottom - top + 1 - n));
    fill(frame_index(1, bottom - n + 1), frame_index(screen_columns, bottom), look);
    stain_new_rows(bottom - n + 1, bottom);
}

void FramePainter::scroll_down(int top, int bottom, int n, bool plain_pen) {
    set_region(top, bottom, plain_pen);
    // A reverse index on the region's first row scrolls it down and leaves the cursor there.
    move(1, top);
    if (n <= 3 || !terminal.many_lines) {
        for (int i = 0; i < n; ++i) sink.put("\x1bM");
    } else {
        csi_count(n, 'L');
        forget_cursor();
    }
    const FrameLook look = fill_look();
    std::memmove(&model.shown[frame_index(1, top + n)], &model.shown[frame_index(1, top)],
                 sizeof(FrameCell) * screen_columns * static_cast<std::size_t>(bottom - top + 1 - n));
    fill(frame_index(1, top), frame_index(screen_columns, top + n - 1), look);
    stain_new_rows(top, top + n - 1);
}

void FramePainter::clear(FrameLook look) {
    // A terminal said to erase in its own colours may still take the pen's (most emulators do),
    // so the pen goes plain there first.
    pen(terminal.back_color_erase ? look : FrameLook{});
    sink.put("\x1b[H\x1b[2J");
    fill(0, screen_columns * screen_rows - 1, fill_look());
    model.cursor_column = model.cursor_row = 1;
}

[[gnu::always_inline]] inline void FramePainter::move_over_gap(const FrameCells& target, int c, int row) {
    // A short gap in the pen's look is cheaper to write again than to move over.
    if (model.cursor_row == row && model.cursor_column > 0 && c > model.cursor_column && c - model.cursor_column <= 4) {
        std::size_t gap_bytes = 0;
        bool plain = model.pen_known;
        for (int g = model.cursor_column; g < c && plain; ++g) {
            const FrameCell& cell = target[frame_index(g, row)];
            plain = cell.look == model.pen;
            gap_bytes += terminal.glyphs[cell.ch].size();
        }
        const int move_cost = c - model.cursor_column == 1 ? 3 : 4;
        if (plain && gap_bytes < static_cast<std::size_t>(move_cost))
            for (int g = model.cursor_column; g < c; ++g) put_cell(g, row, target[frame_index(g, row)]);
    }
    move(c, row);
}

void FramePainter::draw_row(const FrameCells& target, int row, Arrival* arrival) {
    auto changed = [&](int c) { return !same(model.shown[frame_index(c, row)], target[frame_index(c, row)]); };
    int first = 1;
    while (first <= screen_columns && !changed(first)) ++first;
    if (first > screen_columns) return;

    // The blank tail of the row, in one look: erased with ESC [ K when that is shorter.
    int tail = screen_columns + 1;
    const FrameCell& last = target[frame_index(screen_columns, row)];
    if (terminal.blank[last.ch] && !last.look.reverse &&
        (terminal.back_color_erase || last.look.bg == frame_default_color)) {
        tail = screen_columns;
        while (tail > 1) {
            const FrameCell& c = target[frame_index(tail - 1, row)];
            // (A cell alike the last byte for byte is one.)
            if (frame_cell_word(c) != frame_cell_word(last) &&
                (!terminal.blank[c.ch] || c.look.reverse || c.look.bg != last.look.bg))
                break;
            --tail;
        }
    }
    int erase_from = tail;
    while (erase_from <= screen_columns && !changed(erase_from)) ++erase_from;
    int tail_changes = 0;
    for (int c = erase_from; c <= screen_columns; ++c) tail_changes += changed(c) ? 1 : 0;
    // Past the screen only the terminal's own background may be erased into.
    const bool erase = erase_from <= screen_columns && tail_changes > 3 &&
                       (terminal.exact_size || last.look.bg == frame_default_color);
    const int end = erase ? erase_from - 1 : screen_columns;
    int run_stop = 0;  // where the last run of blanks measured stopped

    for (int c = first; c <= end; ++c) {
        if (!changed(c)) continue;
        move_over_gap(target, c, row);
        if (arrival && arrival->column == 0) *arrival = Arrival{sink.size, c, true};
        const bool blank = terminal.blank[target[frame_index(c, row)].ch];
        if (const int n = blank ? erasable_run(target, c, row, end, run_stop) : 0; n > 0) {
            // A long run of blanks erased at once: the cursor stays where it was.
            const FrameCell& cell = target[frame_index(c, row)];
            const FrameLook look = terminal.back_color_erase ? cell.look : FrameLook{};
            if (!pen_shows_blank_as(look)) pen(look);
            csi_count(n, 'X');
            fill(frame_index(c, row), frame_index(c + n - 1, row), fill_look());
            c += n - 1;
            continue;
        }
        put_cell(c, row, target[frame_index(c, row)]);
        // The cells after it that show ink in the pen's look and are to change go out as they
        // stand, as each would by the way above (the cursor on it, no gap, no pen change), up to
        // the last column, whose cell leaves the cursor elsewhere.
        // (The cursor, the row and the pen stay as they are along the run.)
        // A cell of ink in the pen's look (whose colours are known) is to change unless the cell
        // shown has its glyph and look, compared as words.
        if (model.cursor_column == c + 1 && model.cursor_row == row && model.pen_known) {
            const std::uint32_t pen = frame_look_word(model.pen) & frame_look_bits;
            const int from = c;
            while (c + 1 < screen_columns && c + 1 <= end) {
                const FrameCell& next = target[frame_index(c + 1, row)];
                const std::uint32_t word = frame_cell_word(next);
                if (terminal.blank[next.ch] || (word >> 8 & frame_look_bits) != pen ||
                    ((frame_cell_word(model.shown[frame_index(c + 1, row)]) ^ word) & (frame_look_bits << 8 | 0xFFu)) == 0)
                    break;
                ++c;
                sink.put(terminal.glyphs[next.ch]);
                model.shown[frame_index(c, row)] = next;
            }
            if (c != from) model.cursor_column = c + 1;
        }
    }
    if (erase) {
        move(erase_from, row);
        if (arrival && arrival->column == 0) *arrival = Arrival{sink.size, erase_from, false};
        pen(terminal.back_color_erase ? last.look : FrameLook{});
        sink.put("\x1b[K");
        fill(frame_index(erase_from, row), frame_index(screen_columns, row), fill_look());
        for (int c = erase_from; c <= screen_columns; ++c)
            if (changed(c)) {
                move(c, row);
                put_cell(c, row, target[frame_index(c, row)]);
            }
    }
}

// The length of the run of blanks in one background from (column, row) up to `end`, where erasing
// it with ESC [ n X and moving past it is shorter than writing it; 0 where not.
int FramePainter::erasable_run(const FrameCells& target, int column, int row, int end, int& stop) const {
    // A column inside the run measured last (up to the same end) is in a run that stops where
    // that one did: every cell of it is a blank of the same background.
    // ESC [ n X, then ESC [ n C past it where the run stops inside the screen; a pen change is
    // paid either way.
    auto erasable = [](int n, int run_stop) {
        const int cost = 3 + number_length(n) + (run_stop <= screen_columns ? 3 + number_length(n) : 0);
        return n > cost ? n : 0;
    };
    if (column < stop) return erasable(stop - column, stop);
    if (!terminal.erase_chars) return 0;
    const FrameCell& first = target[frame_index(column, row)];
    if (!terminal.blank[first.ch] || first.look.reverse) return 0;
    if (!terminal.back_color_erase && first.look.bg != frame_default_color) return 0;
    int n = 0;
    while (column + n <= end) {
        const FrameCell& c = target[frame_index(column + n, row)];
        if (frame_cell_word(c) != frame_cell_word(first) &&
            (!terminal.blank[c.ch] || c.look.reverse || c.look.bg != first.look.bg))
            break;
        ++n;
    }
    stop = column + n;
    return erasable(n, stop);
}

// The model takes the target's own form of every cell that already looks right (a blank whose
// unseen foreground differs), so that the row compares alike byte for byte from now on.
void FramePainter::settle_row(const FrameCells& target, int row) {
    if (frame_rows_equal(model.shown, target, row)) return;
    const int first = frame_index(1, row);
    for (int i = first; i < first + screen_columns; ++i)
        if (frame_cell_word(model.shown[i]) != frame_cell_word(target[i]) && same(model.shown[i], target[i]))
            model.shown[i] = target[i];
}

void FramePainter::paint_row(const FrameCells& target, int row) {
    // A row of one cell all along (most often blanks) over a row of one cell that looks the same,
    // as after a clear: nothing to write, and the row takes the target's form.
    {
        FrameCell* shown = &model.shown[frame_index(1, row)];
        const FrameCell* wanted = &target[frame_index(1, row)];
        constexpr std::size_t rest = sizeof(FrameCell) * (screen_columns - 1);
        if (same(shown[0], wanted[0]) && std::memcmp(shown, shown + 1, rest) == 0 &&
            std::memcmp(wanted, wanted + 1, rest) == 0) {
            std::memcpy(static_cast<void*>(shown), wanted, sizeof(FrameCell) * screen_columns);
            return;
        }
    }
    if (!paints || !sink.out) {
        draw_row(target, row);
        settle_row(target, row);
        return;
    }
    FrameCell* cells = &model.shown[frame_index(1, row)];
    const std::uint32_t pen_word = model.pen_known ? frame_look_word(model.pen) : 0;
    for (int i = 0; i < paints->count; ++i) {
        const FrameRowPaints::Paint& p = paints->paints[static_cast<std::size_t>(i)];
        if (p.row != row || p.pen_known != model.pen_known || p.pen != pen_word) continue;
        // The row met alike: cell for cell as it was, or looking so (a blank row of fill beside
        // a blank row moved in), which makes the same cells change.
        if (std::memcmp(p.before.data(), cells, sizeof p.before) != 0) {
            bool alike = true;
            for (int c = 0; c < screen_columns && alike; ++c) {
                FrameCell was;
                std::memcpy(static_cast<void*>(&was), &p.before[static_cast<std::size_t>(c)], sizeof was);
                alike = frame_cell_word(was) == frame_cell_word(cells[c]) || same(was, cells[c]);
            }
            if (!alike) continue;
        }
        if (p.over_gap)
            move_over_gap(target, p.first, row);
        else
            move(p.first, row);
        sink.put(std::string_view(&paints->bytes[p.bytes_from], p.bytes_size));
        std::memcpy(static_cast<void*>(cells), p.after.data(), sizeof p.after);
        model.pen = frame_look_of_word(p.pen_after);
        model.pen_known = p.pen_known_after;
        model.cursor_column = p.cursor_column_after;
        model.cursor_row = p.cursor_row_after;
        return;
    }
    FrameRowPaints::Paint* p = paints->count < FrameRowPaints::most ? &paints->paints[static_cast<std::size_t>(paints->count)] : nullptr;
    if (p) {
        std::memcpy(p->before.data(), static_cast<const void*>(cells), sizeof p->before);
        p->row = row;
        p->pen_known = model.pen_known;
        p->pen = pen_word;
    }
    Arrival arrival;
    draw_row(target, row, &arrival);
    settle_row(target, row);
    // A row that never moved wrote nothing, and one whose bytes do not fit is not kept; nor one
    // that did not come out as the target's cells (a last cell the terminal cannot take).
    if (!p || arrival.column == 0) return;
    const std::size_t size = sink.size - arrival.at;
    if (paints->bytes_used + size > paints->bytes.size() ||
        std::memcmp(cells, &target[frame_index(1, row)], sizeof(FrameCell) * screen_columns) != 0)
        return;
    ++paints->count;
    p->first = arrival.column;
    p->over_gap = arrival.over_gap;
    std::memcpy(p->after.data(), static_cast<const void*>(cells), sizeof p->after);
    p->pen_after = frame_look_word(model.pen);
    p->pen_known_after = model.pen_known;
    p->cursor_column_after = model.cursor_column;
    p->cursor_row_after = model.cursor_row;
    p->bytes_from = paints->bytes_used;
    p->bytes_size = size;
    std::memcpy(&paints->bytes[paints->bytes_used], sink.out + arrival.at, size);
    paints->bytes_used += size;
}

void FramePainter::draw_cells(const FrameCells& target, std::uint32_t alike) {
    for (int row = 1; row <= screen_rows; ++row) {
        // Most rows are already as they should be, cell for cell.
        if ((alike >> row & 1) == 0 && !frame_rows_equal(model.shown, target, row)) paint_row(target, row);
        if (stained[static_cast<std::size_t>(row)]) clean_past_screen(row);
        if (sink.size >= sink.give_up_at) return;
    }
}
