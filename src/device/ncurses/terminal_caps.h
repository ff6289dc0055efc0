// SPDX-License-Identifier: MIT
// What the user's terminal can do, as its terminfo description and ncurses say: read once, when
// its description is loaded, into one record that the rest of the device reads. Sends nothing to the
// terminal and keeps no other state.
#pragma once

#include <array>

#include "frame/frame_writer.h"
#include "frame/terminal_colors.h"

struct TerminalCaps {
    bool cursor_address = false;  // cup: the terminal places the cursor (it is a full-screen one)
    // cup and csr as they stand (nullptr where absent), for the scroll region of a terminal taller
    // than ncurses is told (terminal_draw_take_size).
    const char* cursor_address_sequence = nullptr;
    const char* scroll_region = nullptr;
    TerminalColorKind color_kind = TerminalColorKind::none;
    // Whether ncurses' own colours may be started: not for a description that claims more colours
    // or pairs than any terminal has, whose counts are capped instead. And whether they were.
    bool colors_startable = false;
    bool ncurses_colors = false;
    std::array<int, 16> color_number{};    // each VGA colour's number here (see terminal_color_number)
    const char* set_foreground = nullptr;  // setaf, or nullptr where absent
    const char* set_background = nullptr;  // setab
    // cup, el, dl1 and il1 are the ECMA-48 sequences the frame writer sends.
    bool speaks_ecma48 = false;
    bool back_color_erase = false;   // bce
    bool last_cell_writable = true;  // no automatic margins, or the newline glitch (xenl)
    // ESC [ n G, ESC [ n d, ESC [ n C, and ESC [ n M with ESC [ n L.
    bool column_address = false, row_address = false, right_by = false, many_lines = false;
    // Ss and Se: the cursor's shape set (DECSCUSR, with the shape's number) and a fixed shape back;
    // both, or neither. The device gives the terminal's own shape back with Ss itself.
    const char* set_cursor_shape = nullptr;
    const char* reset_cursor_shape = nullptr;
    bool dim = false;  // ESC [ 2 m is the dim rendition
    // csr is ESC [ t ; b r, and ech ESC [ n X.
    bool scroll_region_csi = false, erase_chars_csi = false;
    // The description is one of tmux's own (tmux, tmux-256color, tmux-direct): the terminal is a
    // tmux pane, which tmux draws again on its own terminal.
    bool tmux = false;
    // rmcup leaves an alternate screen (ESC [ ? 1049 l, 1047 l or 47 l): what was drawn there is
    // gone once the terminal is given back, and the normal screen shows again as it was.
    bool leaves_alternate_screen = false;
    // What ncurses' end sends, or nullptr: cnorm (the cursor normal), rmcup, rmkx (the keypad's own
    // mode back), op (the terminal's own colours).
    const char* cursor_normal = nullptr;
    const char* exit_ca_mode = nullptr;
    const char* keypad_local = nullptr;
    const char* keypad_transmit = nullptr;  // smkx: the keypad's application mode
    // What ncurses' start sends, or nullptr, for a device that starts the terminal itself: smcup,
    // sgr0, clear, civis, rmir, and smam where the terminal wraps at the margin (rmam where not);
    // and the bell (bel, else flash).
    const char* enter_ca_mode = nullptr;
    const char* exit_attribute_mode = nullptr;
    const char* clear_screen = nullptr;
    const char* cursor_invisible = nullptr;
    const char* exit_insert_mode = nullptr;
    const char* enter_am_mode = nullptr;
    const char* bell = nullptr;
    const char* flash_screen = nullptr;
    const char* orig_pair = nullptr;
};

// Reads the capabilities of the terminal `term` whose description terminfo has loaded (setupterm,
// or ncurses' start); with `no_color` the terminal is taken to have no colours.
TerminalCaps terminal_caps_read(const char* term, bool no_color);

// Starts ncurses' own colours where the terminal has colours whose counts allow it (only ncurses'
// own drawing and clears use them); false where they were not started.
bool terminal_caps_start_ncurses_colors(TerminalCaps& caps);

// Whether the user asked for no colour: NO_COLOR set and not empty.
bool terminal_caps_no_color_asked();

// The frame writer's view of the terminal, drawing `glyphs`: false where the terminal does not
// speak the sequences the writer sends, or its colours are not SGR sequences.
bool terminal_caps_frame_terminal(const TerminalCaps& caps, const FrameGlyphs& glyphs, FrameTerminal& terminal);
