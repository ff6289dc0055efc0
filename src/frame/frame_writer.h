// SPDX-License-Identifier: MIT
// The frame writer: the bytes that take an ECMA-48 terminal (SGR colours, CSI cursor moves, line
// delete and insert, erase to end of line, scroll region, erase of n cells) from the screen it
// shows to the next frame, as few as it can find. It tries a plain repaint of the changed cells, a
// clear first, and moving a block of rows with line deletes and inserts or inside a scroll region,
// on a model of the terminal, and keeps the shortest. No curses here: the device gives it the
// terminal's colour parameters and glyph bytes once, at its start.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/bounded_string.h"
#include "base/cell.h"
#include "frame/terminal_colors.h"

// Each byte's glyph in the terminal's encoding, and each VGA colour's SGR parameters.
using FrameGlyphs = std::array<BoundedString<4>, 256>;
using FrameColorParams = std::array<BoundedString<24>, 16>;

// The SGR sequences the writer has sent, by the pen the terminal had (or none known) and the pen
// it was given: a pen change is worked out once and then copied. They follow from the terminal's
// colour parameters alone, which are set when it is made and never change after.
struct FramePenChanges {
    struct Change {
        std::uint64_t key;  // the pens after and before, as FramePainter::set_pen makes it; 0: empty
        std::uint8_t size;
        char bytes[31];
    };
    static constexpr int slots = 64;  // by a hash of the key, the last change of that hash kept
    std::array<Change, slots> changes{};
};

struct FrameTerminal {
    std::array<FrameLook, 256> looks{};                // each VGA attribute's look
    std::array<BoundedString<24>, 17> fg_params{};     // SGR parameters of each slot as foreground
    std::array<BoundedString<24>, 17> bg_params{};     // ... and as background; slot 16 "39" / "49"
    FrameGlyphs glyphs{};                              // each byte's glyph in the terminal's encoding
    std::array<bool, 256> blank{};                     // the glyph shows no ink
    bool back_color_erase = true;                      // erased and inserted cells take the pen's background
    bool last_cell_writable = true;                    // (80, 25) takes a glyph without scrolling
    // The terminal is exactly 80x25: line deletes and inserts, erases and clears then act on the
    // screen alone. On a larger one the area around the screen is blank in the terminal's own
    // colours and must stay so (the row under it may hold the key hints): rows are moved only
    // inside a scroll region over the rows that move, with the pen plain, and a row is erased to
    // its end only in the terminal's own background; no clear.
    bool exact_size = true;
    // Which of the shorter moves the terminal takes: ESC [ n G (column), ESC [ n d (row), ESC [ n C
    // (right by n), and ESC [ n M / ESC [ n L (n lines at once); without them, absolute moves and
    // single lines only.
    bool column_address = true, row_address = true, right_by = true, many_lines = true;
    // A full block that does not blink is sent as a blank on its foreground colour, where that
    // colour can stand behind a cell: it looks the same, without the seams a font's block glyph
    // leaves between rows. Walls of blocks take fewer bytes so; blocks strewn among blanks of
    // another colour take more, for the background changes between them.
    bool solid_blocks = false;
    // ESC [ t ; b r sets a scroll region; ESC [ n X erases n cells from the cursor without moving it.
    bool scroll_region = true, erase_chars = true;
    // Bytes a scroll of rows inside a region costs on the terminal's own side, beyond those the
    // writer sends: a terminal drawn again on another (a tmux pane) sets a region there for each
    // scroll and gives it back after every update, moving the cursor each time, whether the
    // writer's region was kept or not. The ways that scroll in a region are charged it when the
    // ways are compared, so that line deletes and inserts win where they take a few bytes more.
    int region_cost = 0;
    bool dim = false;  // ESC [ 2 m is the dim rendition (the key hint's)
    // Filled as pens change; a copy of the terminal takes what it holds along.
    mutable FramePenChanges pen_changes{};
};

// The frame writer's terminal from what is known of it, the one way it is made: each attribute's
// look on a terminal that shows colours as `kind`, each VGA colour's SGR parameters as foreground
// and background (read only where `kind` has colours) with the terminal's own colours as 39 and
// 49, and each byte's glyph, with the glyphs that show no ink. The moves, erases and the rest keep
// the defaults above, for the caller to set as its terminal has them.
FrameTerminal frame_terminal_make(TerminalColorKind kind, const FrameColorParams& fg, const FrameColorParams& bg,
                                  const FrameGlyphs& glyphs);

// Each byte's glyph in UTF-8, the code-page-437 glyphs.
FrameGlyphs frame_glyphs_utf8();

// A cell as the terminal shows it.
struct FrameCell {
    std::uint8_t ch = ' ';
    FrameLook look{};
};

// The cell the writer shows for `cell`: its byte and look, or the blank that stands for a full block.
FrameCell frame_cell_of(const FrameTerminal& terminal, Cell cell);

// The terminal as the writer knows it: the cells shown, the pen, the cursor, the scroll region.
// cursor 0 means not known (column 81 is known on a terminal wider than the screen); pen_known
// false after anything that may have changed the pen without the writer. The scroll region the
// writer set stays from one frame to the next (region_top 0: the terminal's whole height).
struct FrameModel {
    std::array<FrameCell, screen_columns * screen_rows> shown{};
    FrameLook pen{};
    bool pen_known = false;
    int cursor_column = 0, cursor_row = 0;
    int region_top = 0, region_bottom = 0;
};

// What the writer keeps from one frame to the next.
struct FrameState {
    FrameModel model;
    // A hash of each row as shown, where known (rows 1-25), so that it need not be worked out again.
    std::array<std::uint64_t, screen_rows + 1> row_hash{};
    std::array<bool, screen_rows + 1> row_hash_known{};
    // The last frame asked for, as given and as the writer reads it, with the hash of each row:
    // rows the program did not change are not read again.
    CellScreen last_frame{};
    std::array<FrameCell, screen_columns * screen_rows> last_target{};
    std::array<std::uint64_t, screen_rows + 1> last_target_hash{};
    std::array<std::uint8_t, screen_rows + 1> last_target_ink{};  // the cells with ink in each row
    bool have_last_frame = false;
};

// After the terminal was cleared in its own colours with the cursor anywhere, and its scroll
// region made its whole height.
void frame_state_cleared(FrameState& state);

// The bytes that make the scroll region the terminal's whole height again if the writer set one
// (empty otherwise), for whoever writes to the terminal next; the model then knows no cursor.
std::string_view frame_writer_release_region(FrameState& state);

// The writer's other bytes, which the device sends between frames: the writer keeps its model of
// the terminal, and nobody else writes to the terminal while it draws. Each puts at most
// `capacity` bytes in `out` and gives their number.

// The key hint on `row`, under the screen: the hint's bytes as their glyphs, dim where the
// terminal has it, then the terminal's own pen, and blanks after it, short of the last column
// (which would scroll some terminals), that wipe a longer one; no hint is the row erased in the
// terminal's own colours. The screen's cells are untouched; the pen and cursor not known after.
std::size_t frame_writer_hint_row(const FrameTerminal& terminal, FrameState& state, int row, std::string_view hint,
                                  char* out, std::size_t capacity);

// The terminal's own pen, before another writer (ncurses) clears the screen.
std::size_t frame_writer_plain_pen(FrameState& state, char* out, std::size_t capacity);

// The terminal handed to another writer: the pen plain, the scroll region its whole height, the
// cursor at the start of `row`; the model knows neither pen nor cursor after.
std::size_t frame_writer_release(FrameState& state, int row, char* out, std::size_t capacity);

// The terminal left at the end: the device's `before` (the cursor's own shape back), the release
// to `row`, and the device's `after` (the terminal's own colours, cursor and screen back).
std::size_t frame_writer_leave(FrameState& state, int row, std::string_view before, std::string_view after,
                               char* out, std::size_t capacity);

// The most bytes one frame can take: every cell with a cursor move and a full SGR sequence.
constexpr std::size_t frame_writer_max_bytes = screen_columns * screen_rows * 96;

// The rows one trial drew, for the trials after it. Once a row's first move has brought the
// cursor to its first change, its bytes, and how it leaves the pen, the cursor and its cells,
// follow from what the row showed and the pen alone. Trials of one frame mostly differ in how rows
// move and then draw the same rows alike (the row a scroll brings in, the header's bar), so a later
// trial that meets a row as an earlier one met it (its cells alike or looking alike, a blank row of
// fill beside a blank row moved in) makes that first move and then takes the rest of the row's
// bytes as they were.
struct FrameRowPaints {
    // Plain words, with nothing to set up: the scratch costs no memory until a frame uses it.
    struct Paint {
        int row;
        std::uint32_t pen;  // the look's bytes, as frame_look_word gives them
        bool pen_known;
        std::array<std::uint32_t, screen_columns> before;  // the row as it was shown, cell words
        int first;       // the column of its first change, where the first move goes
        bool over_gap;   // made by the loop over the cells (which may write a short gap)
        // After the row: its cells, the pen, the cursor; its bytes after the first move in `bytes`.
        std::array<std::uint32_t, screen_columns> after;
        std::uint32_t pen_after;
        bool pen_known_after;
        int cursor_column_after, cursor_row_after;
        std::size_t bytes_from, bytes_size;
    };
    static constexpr int most = 32;
    std::array<Paint, most> paints;
    int count = 0;
    std::array<char, 16384> bytes;
    std::size_t bytes_used = 0;
};

// Scratch space for the ways of drawing one frame that are tried side by side: a model of the
// terminal for each, and bytes for the one that is not written into the caller's buffer. Large (a
// frame's worth of bytes), so the caller keeps one for good rather than on the stack; it holds
// nothing from one frame to the next.
struct FrameTrials {
    // Made at run time with the bytes left unset: one of static storage then lies in zeroed
    // memory, whose pages cost nothing until a frame writes them, rather than in the image.
    FrameTrials() {}
    std::array<FrameModel, 2> models{};
    std::array<char, frame_writer_max_bytes> bytes;  // a trial's, beside the caller's `out`
    FrameRowPaints rows;  // the rows drawn so far in the frame's trials
};

// Writes to `out` (frame_writer_max_bytes long) what turns the terminal into `target` and leaves
// the cursor at (cursor_column, cursor_row) when `place_cursor`; updates `state` and gives the
// number of bytes. `out` is also a trial's scratch: what lies after those bytes is not kept.
std::size_t frame_writer_draw(const FrameTerminal& terminal, FrameState& state, FrameTrials& trials,
                              const CellScreen& target, bool place_cursor, int cursor_column, int cursor_row,
                              char* out);
