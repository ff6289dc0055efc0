// SPDX-License-Identifier: MIT
// The ncursesw device's drawing: the frame on the terminal, through the frame writer where the
// terminal speaks ECMA-48 and through ncurses' own refresh elsewhere; the key hint on the row
// under the screen; the cursor's shape; the notice on a terminal too small; the redraw after a
// resize. Reads no keys and handles no signals.
#pragma once

#include <array>
#include <cstdint>

#include "frame/frame_writer.h"
#include "terminal/terminal.h"
#include "device/ncurses/terminal_caps.h"
#include "device/ncurses/terminal_locale.h"

// Whether ncurses was last asked to show the cursor or to hide it; unknown after the terminal
// may have been given another visibility (a suspend, a redraw whole).
enum class CursorShown : std::uint8_t { unknown, hidden, shown };

// What the terminal's screen holds, as the drawing knows it.
enum class DrawingState : std::uint8_t {
    stale,    // anything (at the start, after a resize where ncurses draws): the frame is drawn whole
    notice,   // the notice on a terminal too small; the frame waits
    // The last frame (or the clear it goes on) is drawn, its cursor not given yet: it is (its
    // visibility where the frame writer draws, its shape) when the device next waits or looks for
    // a break, so that a frame right before the end costs no cursor sent only to be given back.
    drawn,
    settled,  // the last frame and its cursor, all given to the terminal
};

struct TerminalDrawing {
    int out_fd = -1;
    TerminalColorKind color_kind = TerminalColorKind::none;
    TerminalGlyphs glyph{};      // what each byte is drawn as in this locale

    CellScreen frame{};          // the last frame the program showed
    int cursor_column = 1, cursor_row = 1;
    bool cursor_visible = true;
    bool have_frame = false;
    CellScreen drawn{};          // what was last handed to ncurses for the 80x25 area
    DrawingState state = DrawingState::stale;
    CursorShown cursor_shown = CursorShown::unknown;  // the visibility last asked of ncurses
    // The terminal's real size. ncurses is told no more than the 80x25 screen of it, since it
    // keeps a window and two copies of the screen of the size it is told, and one column where
    // the frame writer draws (terminal_draw_take_size).
    int columns = screen_columns, rows = screen_rows;
    const char* cursor_address = nullptr;  // cup and csr of the terminal, or nullptr
    const char* scroll_region = nullptr;

    BoundedString<screen_columns> hint;  // the keys of the screen in front of the reader
    bool hint_drawn = false;             // the hint row shows `hint` (or there is no such row)
    // Ss with the VGA's blinking underline, and with 0, the terminal's own shape back; empty where
    // the terminal cannot set the shape.
    // Worked out at the start, so that showing the cursor later needs no heap.
    BoundedString<32> set_cursor_shape;
    BoundedString<32> reset_cursor_shape;
    bool cursor_shape_set = false;       // the terminal's cursor has the VGA's shape now

    // On terminals that speak ECMA-48 the frames go out through the frame writer, which sends
    // fewer bytes than ncurses' refresh; ncurses keeps the modes, the clears, the notice and the
    // end, and its own window stays blank.
    bool own_writer = false;
    FrameTerminal writer_terminal;
    FrameState writer_state;
    // The writer's scratch space and the buffer of a frame's bytes (a whole one always fits),
    // records of their own that the device keeps beside this one (see terminal_draw_start).
    FrameTrials* writer_trials = nullptr;
    char* writer_bytes = nullptr;
    // The last frame's bytes, at the front of writer_bytes, not yet sent: they go to the terminal
    // when the device next waits for a key, looks for a break, rings the bell, draws again or
    // gives the terminal back, where they go out in one write with the end's.
    std::size_t pending_bytes = 0;
    // ncurses' end, where the frame writer draws, sent by the drawing itself (terminal_draw_end):
    // on a terminal of eight colours, whose pair 0 ncurses made light grey on black, the
    // terminal's own colours back and the bottom row erased in them; the cursor made normal; and
    // `leave` (the alternate screen left, a carriage return, the keypad's own mode back). Not
    // where a string holds a delay, which only ncurses' output pads.
    bool own_end = false;
    BoundedString<32> colors_back;
    BoundedString<32> cursor_normal;
    BoundedString<64> leave;

    // Where the frame writer draws and the drawing sends the end itself, and none of the strings
    // below holds a delay (nor is the terminal one of eight colours, whose clears ncurses makes in
    // light grey on black), the terminal is driven through terminfo alone and ncurses' screen is
    // never started (see terminal_draw_start): the drawing writes the start (`open`: the alternate
    // screen, the scroll region over the rows it knows of, the plain pen, insert mode off, the
    // margin's wrap as the terminal has it, the cursor hidden, the keypad's application mode), the
    // clears (the plain pen, clear), the notice and the cursor's visibility as ncurses would.
    bool own_terminal = false;
    BoundedString<64> enter;  // the alternate screen (smcup), before the scroll region
    BoundedString<64> open;   // what follows the region
    BoundedString<32> clear;
    BoundedString<16> cursor_hide;
    BoundedString<32> bell;
    // The visibility the drawing last sent, where it drives the terminal: a clear keeps it, so a
    // redraw whole sends it again only where it changes, as ncurses' own record of it does.
    CursorShown cursor_sent = CursorShown::unknown;
};

// Where the frame writer puts a frame's bytes.
using TerminalFrameBytes = std::array<char, frame_writer_max_bytes>;

// The size ncurses is to take whenever it looks for one (when it starts, and when it resumes after
// a suspend), in LINES and COLUMNS, which it reads before the terminal's own: always the size it
// was last told, or it would go back to another on resuming.
void terminal_draw_give_ncurses_size(int rows, int columns);

// Sets up the frame writer where the terminal allows it, with its scratch space and bytes, which
// live as long as the drawing. Before ncurses' screen is started (`ncurses_screen` false) it tells
// whether the drawing drives the terminal without it (own_terminal); once started, it starts
// ncurses' colours where ncurses needs them, with their pairs.
void terminal_draw_start(TerminalDrawing& drawing, TerminalCaps& caps, FrameTrials& trials,
                         TerminalFrameBytes& bytes, bool ncurses_screen);

// Where the drawing drives the terminal itself: the start written (at the start and on resuming),
// and the bell (bel, or the screen's flash where the terminal has no bell).
void terminal_draw_open(TerminalDrawing& drawing);
void terminal_draw_bell(const TerminalDrawing& drawing);

// The hint drawn with the next frame.
void terminal_draw_set_hint(TerminalDrawing& drawing, std::string_view hint);

// Draws the last frame shown, changes alone; where the frame writer draws, its bytes are left
// pending (after the ones still pending are sent).
void terminal_draw_frame(TerminalDrawing& drawing);

// Takes the terminal's size now and draws again whole: the frame, or the notice on a terminal
// smaller than the screen. `started` false before anything was drawn.
void terminal_draw_take_size(TerminalDrawing& drawing, bool started);

// The last frame's cursor, its visibility and shape, given to the terminal if it is not yet.
void terminal_draw_settle_cursor(TerminalDrawing& drawing);

// Writes all of `bytes` to the terminal on `fd`, waiting where it is full.
void terminal_draw_write_all(int fd, const char* bytes, std::size_t n);

// Sends the frame's bytes that are still pending, with `more` after them in the same write.
void terminal_draw_send_pending(TerminalDrawing& drawing, const char* more = nullptr, std::size_t more_n = 0);

// Before ncurses writes on its own (suspend, the end): the last frame's cursor shown or hidden
// as it asked, the terminal's own cursor shape back, the pen and cursor left as ncurses thinks.
// Written on the output descriptor in the order ncurses' own sends come, so that the device can
// lead that descriptor into a pipe and write it all with ncurses' end at once; a frame still
// pending is not sent, and is the device's to send before all that.
void terminal_draw_release(TerminalDrawing& drawing);

// At the end, where the frame writer draws: the frame still pending, the drawing's own end and the
// bytes ncurses' end would send, in one write, with no call to ncurses; false (nothing sent) where
// ncurses is to end itself. The line's modes are the device's to set after.
bool terminal_draw_end(TerminalDrawing& drawing);
