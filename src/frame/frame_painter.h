// SPDX-License-Identifier: MIT
// The frame writer's painter: the model of the terminal and the bytes that change it. Every
// operation it sends (a cursor move, a pen change, a glyph, a line delete or insert, an erase, a
// clear) changes the model exactly as the terminal changes, so that the last pass over the cells
// makes the screen right whatever came before. It decides no plan: that is the planner's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "frame/frame_writer.h"

using FrameCells = std::array<FrameCell, screen_columns * screen_rows>;
static_assert(sizeof(FrameCell) == 4, "rows are compared as bytes");

// The cell at (column, row), 1-based.
constexpr int frame_index(int column, int row) { return (row - 1) * screen_columns + (column - 1); }

// The look of a cell whose colours the writer does not know; it matches no look.
constexpr FrameLook frame_unknown_look{frame_default_color, 255, false, false, false};

// A cell's four bytes as one word: cells alike byte for byte are alike in every field.
inline std::uint32_t frame_cell_word(const FrameCell& cell) {
    std::uint32_t word;
    std::memcpy(&word, &cell, sizeof word);
    return word;
}

// The bits of a look's word that hold its colours and its three renditions (bold, blink and
// reverse in the low bits of its third byte); the other bits of that byte may hold anything, so
// looks alike may differ in the rest of their words.
constexpr std::uint32_t frame_look_bits = 0x07FFFFu;

// A look's three bytes as one word, and back.
inline std::uint32_t frame_look_word(FrameLook look) {
    std::uint32_t word = 0;
    std::memcpy(&word, &look, sizeof look);
    return word;
}
inline FrameLook frame_look_of_word(std::uint32_t word) {
    FrameLook look;
    std::memcpy(static_cast<void*>(&look), &word, sizeof look);
    return look;
}

// Whether two cells look alike on the terminal: blanks alike wherever the colour behind them is.
// Called for every cell the writer looks at, so here where it inlines: most cells compared are
// alike byte for byte.
inline bool frame_cells_look_same(const FrameTerminal& terminal, const FrameCell& a, const FrameCell& b) {
    if (frame_cell_word(a) == frame_cell_word(b)) return a.look.bg != 255;
    if (a.look.bg == 255 || b.look.bg == 255) return false;
    if (terminal.blank[a.ch] && terminal.blank[b.ch] && a.look.reverse == b.look.reverse)
        return a.look.reverse ? a.look.fg == b.look.fg : a.look.bg == b.look.bg;
    return a.ch == b.ch && a.look == b.look;
}

// frame_cells_look_same(shown, ink) where `ink`, a cell of the target, shows ink: glyphs alike
// and looks alike, the colours known.
inline bool frame_ink_cell_shown(const FrameCell& shown, const FrameCell& ink) {
    return shown.ch == ink.ch && shown.look == ink.look && ink.look.bg != 255;
}

// Whether row `row` of two screens is alike byte for byte.
bool frame_rows_equal(const FrameCells& a, const FrameCells& b, int row);

// Counts bytes, and writes them too when it has somewhere to put them. A trial that reaches
// `give_up_at` bytes cannot be the shortest: the pass over the cells stops there.
struct FrameSink {
    char* out = nullptr;
    std::size_t size = 0;
    std::size_t give_up_at = SIZE_MAX;
    void put(char c) {
        if (out) out[size] = c;
        ++size;
    }
    void put(std::string_view s) {
        if (out) {
            // A row kept from an earlier trial runs long; most are a few bytes.
            if (s.size() > 16)
                std::memcpy(out + size, s.data(), s.size());
            else
                for (std::size_t i = 0; i < s.size(); ++i) out[size + i] = s[i];
        }
        size += s.size();
    }
    // The first n of the `N` bytes at `from`, all N copied at once where the buffer has room for
    // them (a sink that writes has frame_writer_max_bytes, which no frame comes near): only the n
    // count. A glyph's four bytes, a pen change kept whole.
    template <std::size_t N>
    void put_first(const char* from, std::size_t n) {
        if (out) {
            if (size + N <= frame_writer_max_bytes)
                std::memcpy(out + size, from, N);
            else
                for (std::size_t i = 0; i < n; ++i) out[size + i] = from[i];
        }
        size += n;
    }
    void put(const BoundedString<4>& glyph) { put_first<4>(glyph.view().data(), glyph.size()); }
    void number(int n);
};

struct FramePainter {
    const FrameTerminal& terminal;
    FrameModel& model;
    FrameSink& sink;
    // Rows whose cells past the 80 columns of a larger terminal may show other than its own
    // blanks, since rows came in there in the pen's colours: erased after their row's cells.
    std::array<bool, screen_rows + 1> stained{};
    // Rows drawn by earlier trials of this frame, taken again where a row begins alike; none
    // kept where null.
    FrameRowPaints* paints = nullptr;

    // The painter's most frequent calls, cheap where nothing is to be sent.
    void move(int column, int row) {
        if (model.cursor_column != column || model.cursor_row != row) move_to(column, row);
    }
    void pen(FrameLook look) {
        if (!model.pen_known || !(model.pen == look)) set_pen(look);
    }
    // At exactly 80x25: rows from `row` down move up (delete) or down (insert) by n.
    void delete_lines(int row, int n);
    void insert_lines(int row, int n);
    // Rows top..bottom alone move up (or down) by n inside a scroll region, the rest of the
    // terminal where it was; the region stays set, for the next frame's moves alike. On a larger
    // terminal with `plain_pen` the pen goes plain first; without, the new rows' cells past the
    // screen are erased again once their row is written.
    void scroll_up(int top, int bottom, int n, bool plain_pen = true);
    void scroll_down(int top, int bottom, int n, bool plain_pen = true);
    // Clears the screen; in `look` where the terminal erases in the pen's colours.
    void clear(FrameLook look);
    // Writes every cell of `target` that does not look right yet (or stops, row by row, once the
    // sink has given up). The rows with bit r set in `alike` are known to be shown as the target
    // has them, byte for byte, and are not compared.
    void draw_cells(const FrameCells& target, std::uint32_t alike = 0);


private:
    void move_to(int column, int row);
    void set_pen(FrameLook look);
    void put_pen(FrameLook look);
    bool same(const FrameCell& a, const FrameCell& b) const { return frame_cells_look_same(terminal, a, b); }
    void set_region(int top, int bottom, bool plain_pen);
    void stain_new_rows(int first, int last);
    void clean_past_screen(int row);
    void whole_region();
    bool pen_shows_blank_as(FrameLook look) const;
    int erasable_run(const FrameCells& target, int column, int row, int end, int& stop) const;
    FrameLook fill_look() const;
    void forget_cursor();
    void csi_count(int n, char final);
    void put_cell(int column, int row, const FrameCell& cell);
    void fill(int first, int last, FrameLook look);
    // Row `row`, which differs from the target somewhere. Where the row makes its first move (to
    // its first change) `arrival` learns where that move ended in the sink, and how it was made.
    struct Arrival {
        std::size_t at = 0;
        int column = 0;
        bool over_gap = false;
    };
    void draw_row(const FrameCells& target, int row, Arrival* arrival = nullptr);
    // To (column, row) from the cursor, writing a short gap in the pen's look where that is shorter.
    void move_over_gap(const FrameCells& target, int column, int row);
    void settle_row(const FrameCells& target, int row);
    // draw_row and settle_row, or an earlier trial's bytes for the row met alike.
    void paint_row(const FrameCells& target, int row);
};
