// SPDX-License-Identifier: MIT
// The device's frame writer on any run of frames: what it writes, fed to an emulated terminal
// (libvterm) that started cleared, makes that terminal show every frame exactly (glyph, colours,
// bold, blink, reverse) with the cursor where it was asked; its bytes are glyphs, CR, LF, BS and
// CSI sequences only, never a string or any other control; and its own picture of the terminal
// agrees with the terminal's.
//
// On a terminal larger than 80x25 (the sizes readers use, and one a column and a row larger) the
// frames stand at its top left, nothing the writer sends reaches the cells around them, and the
// row under the screen, which may hold key hints, stays as it was.
//
// A terminal without the shorter moves (column or row address, right by n, n lines at once) is
// never sent them; nor a scroll region or an erase of n cells to one without those. One without
// background colour erase may fill erased cells either way: the writer must not count on them.
//
// A terminal told to send full blocks as blanks shows each one that does not blink, where its
// colour can stand behind a cell, as a blank on that colour.
//
// Input: byte 0 picks the terminal; its low 6 bits v: v mod 3 how it shows colours (a 256-colour
// palette, eight colours with bold, or none: bold and reverse), v / 3 odd whether full blocks go
// out as blanks, v / 6 mod 3 which larger size it has (132x43, 200x60, 81x26), v / 18 what it
// lacks (nothing; background colour erase and ESC [ n X; background colour erase alone; the
// scroll region); bit 6 whether it lacks the shorter moves and bit 7 whether it is larger. Then
// pieces of 6 bytes, each changing the frame before it and drawing the result: a kind (fill a
// block, move a block of rows up or down, or change one cell), a place, a size and a cell. Its low
// bit on the last byte of a piece asks for the cursor.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

extern "C" {
#include <vterm.h>
}

#include "base/cp437.h"
#include "fuzz_check.h"
#include "frame/frame_writer.h"
#include "frame/terminal_colors.h"

namespace {

enum class Colors : std::uint8_t { palette, eight, none };

TerminalColorKind kind_of(Colors colors) {
    switch (colors) {
    case Colors::palette: return TerminalColorKind::palette;
    case Colors::eight: return TerminalColorKind::eight;
    default: return TerminalColorKind::none;
    }
}

FrameTerminal make_terminal(Colors colors) {
    FrameColorParams fg, bg;
    for (std::size_t slot = 0; slot < fg.size(); ++slot) {
        char fg_text[24], bg_text[24];
        const int n = static_cast<int>(slot);
        if (colors == Colors::palette) {
            std::snprintf(fg_text, sizeof fg_text, "38;5;%d", 16 + n * 13);
            std::snprintf(bg_text, sizeof bg_text, "48;5;%d", 16 + n * 13);
        } else {
            std::snprintf(fg_text, sizeof fg_text, "%d", 30 + n % 8);
            std::snprintf(bg_text, sizeof bg_text, "%d", 40 + n % 8);
        }
        fg[slot].assign(fg_text);
        bg[slot].assign(bg_text);
    }
    FrameTerminal t = frame_terminal_make(kind_of(colors), fg, bg, frame_glyphs_utf8());
    // As the emulated terminal behaves: erases take the pen's background, the last cell takes a
    // glyph without scrolling.
    t.back_color_erase = true;
    t.last_cell_writable = true;
    return t;
}

// The terminal's own colours differ from each other, which shows when reverse swaps them.
constexpr int default_fg = frame_default_color, default_bg = frame_default_color + 1;

int wanted_slot(std::uint8_t slot, bool foreground) {
    return slot != frame_default_color ? slot : foreground ? default_fg : default_bg;
}

// The slot of an indexed colour the terminal shows, or default_fg or default_bg.
int shown_slot(const VTermColor& c, Colors colors) {
    if (VTERM_COLOR_IS_DEFAULT_FG(&c)) return default_fg;
    if (VTERM_COLOR_IS_DEFAULT_BG(&c)) return default_bg;
    FUZZ_CHECK(VTERM_COLOR_IS_INDEXED(&c), "a colour that is neither the default nor from the palette");
    const int index = c.indexed.idx;
    if (colors == Colors::palette) {
        FUZZ_CHECK(index >= 16 && (index - 16) % 13 == 0 && (index - 16) / 13 < 16, "palette colour %d", index);
        return (index - 16) / 13;
    }
    return index;
}

// The bytes: glyphs, CR, LF, BS and CSI sequences (ESC [, parameters, a final byte) alone, and
// none of the shorter moves that the terminal lacks.
// `region`: a scroll region is set, from one frame to the next.
void check_bytes(const FrameTerminal& terminal, const char* bytes, std::size_t n, bool& region) {
    for (std::size_t i = 0; i < n; ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b == 0x1B && i + 1 < n && bytes[i + 1] == 'M') {  // reverse index
            ++i;
            continue;
        }
        if (b == 0x1B) {
            FUZZ_CHECK(i + 1 < n && bytes[i + 1] == '[', "ESC not followed by [ or M at byte %zu", i);
            i += 2;
            const std::size_t parameters = i;
            while (i < n && static_cast<unsigned char>(bytes[i]) >= 0x30 && static_cast<unsigned char>(bytes[i]) <= 0x3F) ++i;
            FUZZ_CHECK(i < n && bytes[i] >= 0x40 && bytes[i] <= 0x7E, "a CSI sequence without its final byte");
            const char final_byte = bytes[i];
            const bool counted = i > parameters;
            FUZZ_CHECK(terminal.column_address || final_byte != 'G', "a column address the terminal lacks");
            FUZZ_CHECK(terminal.row_address || final_byte != 'd', "a row address the terminal lacks");
            FUZZ_CHECK(terminal.right_by || final_byte != 'C' || !counted, "a move right by n the terminal lacks");
            FUZZ_CHECK(terminal.many_lines || (final_byte != 'M' && final_byte != 'L') || !counted,
                       "several lines at once on a terminal that moves one");
            FUZZ_CHECK(terminal.scroll_region || final_byte != 'r', "a scroll region the terminal lacks");
            FUZZ_CHECK(terminal.erase_chars || final_byte != 'X', "an erase of n cells the terminal lacks");
            FUZZ_CHECK(terminal.exact_size || final_byte != 'J', "a clear that reaches past the screen");
            FUZZ_CHECK(terminal.exact_size || region || (final_byte != 'M' && final_byte != 'L'),
                       "a line delete or insert outside a scroll region that reaches past the screen");
            if (final_byte == 'r') region = counted;
            continue;
        }
        FUZZ_CHECK(b >= 0x20 || b == '\r' || b == '\n' || b == '\b', "control byte %d at byte %zu", b, i);
        FUZZ_CHECK(b != 0x7F, "DEL at byte %zu", i);
        // The 8-bit controls, in UTF-8, begin with 0xC2 and 0x80-0x9F.
        if (b == 0xC2 && i + 1 < n) {
            const auto next = static_cast<unsigned char>(bytes[i + 1]);
            FUZZ_CHECK(next < 0x80 || next > 0x9F, "8-bit control U+%04X at byte %zu", next, i);
        }
    }
}

struct Size {
    int columns, rows;
};
constexpr Size large_sizes[] = {{132, 43}, {200, 60}, {81, 26}};
// What the row under the screen holds on a larger terminal.
constexpr char hint_row[] = "F1 Help  Esc Back";

struct Emulator {
    VTerm* vt;
    VTermScreen* screen;
    Emulator(int rows, int columns) : vt(vterm_new(rows, columns)) {
        vterm_set_utf8(vt, 1);
        screen = vterm_obtain_screen(vt);
        vterm_screen_reset(screen, 1);
    }
    ~Emulator() { vterm_free(vt); }
    Emulator(const Emulator&) = delete;
    Emulator& operator=(const Emulator&) = delete;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > 6 * 64 + 1) return -1;
    const int v = data[0] & 0x3F;
    const Colors colors = static_cast<Colors>(v % 3);
    const int lacks = v / 18;
    const bool large = data[0] & 0x80;
    const Size shape = large ? large_sizes[v / 6 % 3] : Size{screen_columns, screen_rows};
    const bool short_moves = !(data[0] & 0x40);
    static const FrameTerminal terminals[3] = {make_terminal(Colors::palette), make_terminal(Colors::eight),
                                               make_terminal(Colors::none)};
    FrameTerminal terminal = terminals[static_cast<int>(colors)];
    terminal.exact_size = !large;
    terminal.column_address = terminal.row_address = terminal.right_by = terminal.many_lines = short_moves;
    terminal.solid_blocks = v / 3 % 2 == 1;
    terminal.back_color_erase = lacks == 0 || lacks == 3;
    terminal.erase_chars = lacks != 1;
    terminal.scroll_region = lacks != 3;

    Emulator emulator(shape.rows, shape.columns);
    if (large) {
        const std::string hint = "\x1b[" + std::to_string(screen_rows + 1) + "H" + hint_row + "\x1b[H";
        vterm_input_write(emulator.vt, hint.data(), hint.size());
    }
    static FrameState state;
    static FrameTrials trials;
    state = FrameState{};
    frame_state_cleared(state);
    static std::vector<char> out(frame_writer_max_bytes);
    CellScreen frame;
    frame.fill(Cell{' ', 0x07});
    bool region = false;

    for (std::size_t p = 1; p + 6 <= size; p += 6) {
        const std::uint8_t* piece = data + p;
        const int kind = piece[0] % 4;
        const int column = piece[1] % screen_columns, row = piece[2] % screen_rows;
        const int width = piece[3] % screen_columns + 1, height = piece[3] / 16 % screen_rows + 1;
        const Cell cell{piece[4], piece[5]};
        auto at = [&](int c, int r) -> Cell& { return frame[static_cast<std::size_t>(r * screen_columns + c)]; };
        if (kind == 0) {
            for (int r = row; r < row + height && r < screen_rows; ++r)
                for (int c = column; c < column + width && c < screen_columns; ++c) at(c, r) = cell;
        } else if (kind == 1 || kind == 2) {
            // A block of rows moves by `shift`, as the viewer scrolls; the row it uncovers is new.
            const int first = row, last = std::min(screen_rows - 1, row + height), shift = piece[1] % 4 + 1;
            CellScreen before = frame;
            for (int r = first; r <= last; ++r) {
                const int from = kind == 1 ? r + shift : r - shift;
                for (int c = 0; c < screen_columns; ++c)
                    at(c, r) = from >= first && from <= last ? before[static_cast<std::size_t>(from * screen_columns + c)]
                                                             : cell;
            }
        } else {
            at(column, row) = cell;
        }
        const bool place_cursor = piece[5] & 1;
        const int cursor_column = column + 1, cursor_row = row + 1;
        const std::size_t n =
            frame_writer_draw(terminal, state, trials, frame, place_cursor, cursor_column, cursor_row, out.data());
        FUZZ_CHECK(n <= frame_writer_max_bytes, "%zu bytes for one frame", n);
        check_bytes(terminal, out.data(), n, region);
        vterm_input_write(emulator.vt, out.data(), n);

        for (int r = 0; r < screen_rows; ++r) {
            for (int c = 0; c < screen_columns; ++c) {
                const Cell want = frame[static_cast<std::size_t>(r * screen_columns + c)];
                const FrameLook look = terminal.looks[want.attr];
                VTermScreenCell shown;
                FUZZ_CHECK(vterm_screen_get_cell(emulator.screen, VTermPos{r, c}, &shown), "no cell at (%d, %d)",
                           c + 1, r + 1);
                const char32_t glyph = shown.chars[0] ? shown.chars[0] : U' ';
                // Bold and reverse carry colour on terminals with few: those blocks stay blocks.
                const bool solid = terminal.solid_blocks && want.ch == 0xDB && !look.blink && !look.bold &&
                                   !look.reverse && look.fg != frame_default_color;
                const bool ink = !solid && !terminal.blank[want.ch];
                const int fg = shown_slot(shown.fg, colors), bg = shown_slot(shown.bg, colors);
                // Where no ink shows only the colour behind it matters, which reverse takes from the
                // foreground; behind a solid block it is the block's own colour.
                const int want_behind = solid          ? look.fg
                                        : look.reverse ? wanted_slot(look.fg, true)
                                                       : wanted_slot(look.bg, false);
                const int shown_behind = shown.attrs.reverse ? fg : bg;
                FUZZ_CHECK(shown_behind == want_behind, "piece %zu: cell (%d, %d) of %d in 0x%02X shows colour %d behind, not %d",
                           p / 6, c + 1, r + 1, want.ch, want.attr, shown_behind, want_behind);
                if (!ink) {
                    FUZZ_CHECK(glyph == U' ', "piece %zu: cell (%d, %d) shows U+%04X for a blank", p / 6, c + 1, r + 1,
                               static_cast<unsigned>(glyph));
                    continue;
                }
                FUZZ_CHECK(glyph == cp437_glyph(want.ch), "piece %zu: cell (%d, %d) shows U+%04X, not the glyph of %d",
                           p / 6, c + 1, r + 1, static_cast<unsigned>(glyph), want.ch);
                const int want_ink = look.reverse ? wanted_slot(look.bg, false) : wanted_slot(look.fg, true);
                const int shown_ink = shown.attrs.reverse ? bg : fg;
                FUZZ_CHECK(shown_ink == want_ink && shown.attrs.bold == look.bold && shown.attrs.blink == look.blink,
                           "piece %zu: cell (%d, %d) of %d in 0x%02X shows ink %d bold %d blink %d, not %d %d %d", p / 6,
                           c + 1, r + 1, want.ch, want.attr, shown_ink, shown.attrs.bold, shown.attrs.blink, want_ink,
                           look.bold, look.blink);
            }
        }
        if (large) {
            for (int r = 0; r < shape.rows; ++r)
                for (int c = r < screen_rows ? screen_columns : 0; c < shape.columns; ++c) {
                    VTermScreenCell shown;
                    vterm_screen_get_cell(emulator.screen, VTermPos{r, c}, &shown);
                    const bool in_hint = r == screen_rows && c < static_cast<int>(sizeof hint_row - 1);
                    const std::uint32_t want = in_hint ? static_cast<unsigned char>(hint_row[c]) : 0;
                    FUZZ_CHECK((shown.chars[0] == want || (want == ' ' && shown.chars[0] == 0)) &&
                                   VTERM_COLOR_IS_DEFAULT_BG(&shown.bg) && !shown.attrs.reverse,
                               "piece %zu: cell (%d, %d) outside the screen was written", p / 6, c + 1, r + 1);
                }
        }
        if (place_cursor) {
            VTermPos cursor;
            vterm_state_get_cursorpos(vterm_obtain_state(emulator.vt), &cursor);
            FUZZ_CHECK(cursor.col + 1 == cursor_column && cursor.row + 1 == cursor_row,
                       "the cursor stands at (%d, %d), not (%d, %d)", cursor.col + 1, cursor.row + 1, cursor_column,
                       cursor_row);
        }
    }
    return 0;
}
