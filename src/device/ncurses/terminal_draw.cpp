// SPDX-License-Identifier: MIT
// Drawing on the user's terminal: ncurses' colour pairs and cells, the frame writer's bytes, the
// too-small notice. Takes the terminal's capabilities as read once (terminal_caps) and asks
// terminfo nothing itself; reads no keys.
#include "device/ncurses/terminal_draw.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "device/ncurses/terminal_curses.h"

namespace {

// Pair 0 always; the pairs of the frame's colours only where ncurses draws the frames
// (`all_pairs`): where the frame writer draws, ncurses writes only the notice and its clears, in
// pair 0, and defining the rest would cost every start some hundreds of pairs' bookkeeping.
void define_color_pairs(const TerminalCaps& caps, bool all_pairs) {
    if (caps.color_kind == TerminalColorKind::none) return;
    if (caps.color_kind == TerminalColorKind::eight) {
        // Pair 0, which ncurses will not define, is light grey on black.
        curses().assume_default_colors(COLOR_WHITE, COLOR_BLACK);
    } else {
        // Pair 0 (the notice, the area beyond the 80x25 screen) keeps the terminal's own colours;
        // it also makes the reset ncurses sends at the end of every refresh one sequence shorter.
        curses().use_default_colors();
    }
    if (!all_pairs) return;
    int fg = 0, bg = 0;
    for (int pair = 1; terminal_pair_colors(caps.color_kind, pair, fg, bg); ++pair)
        curses().init_extended_pair(pair, caps.color_number[static_cast<std::size_t>(fg)],
                           caps.color_number[static_cast<std::size_t>(bg)]);
}

void draw_cell(const TerminalDrawing& drawing, int index, Cell cell) {
    const FrameLook look = terminal_look(drawing.color_kind, cell.attr);
    attr_t attrs = A_NORMAL;
    if (look.bold) attrs |= A_BOLD;
    if (look.blink) attrs |= A_BLINK;
    if (look.reverse) attrs |= A_REVERSE;
    int pair = terminal_color_pair(drawing.color_kind, look);
    const wchar_t text[2] = {drawing.glyph[cell.ch], 0};
    cchar_t cc;
    curses().setcchar(&cc, text, attrs, 0, &pair);
    curses().wmove(stdscr, index / screen_columns, index % screen_columns);
    curses().wadd_wch(stdscr, &cc);
}

// The terminal may have been left non-blocking by whoever shares it: a full one is waited for.
// Two runs of bytes, one after the other, in one write where the terminal takes them at once.
void write_all(int fd, const char* bytes, std::size_t n, const char* more = nullptr, std::size_t more_n = 0) {
    while (n + more_n > 0) {
        iovec parts[2] = {{const_cast<char*>(bytes), n}, {const_cast<char*>(more), more_n}};
        const ssize_t done = more_n > 0 ? ::writev(fd, parts, 2) : ::write(fd, bytes, n);
        if (done < 0 && errno == EINTR) continue;
        if (done < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd writable{fd, POLLOUT, 0};
            ::poll(&writable, 1, -1);
            continue;
        }
        if (done <= 0) return;
        auto written = static_cast<std::size_t>(done);
        const std::size_t first = std::min(written, n);
        bytes += first;
        n -= first;
        written -= first;
        more += written;
        more_n -= written;
        if (n == 0 && more_n > 0) {
            bytes = more;
            n = more_n;
            more_n = 0;
        }
    }
}

// The VGA's cursor, a blinking underline, and the terminal's own shape, in DECSCUSR's numbers.
constexpr int blinking_underline = 3;
constexpr int terminals_own_shape = 0;

// The rows ncurses is told of (or would be), where it keeps the terminal's last row.
int rows_told(const TerminalDrawing& drawing) { return std::min(drawing.rows, screen_rows); }

// The cursor's visibility sent at once: cnorm or civis, by the drawing where it drives the
// terminal, else by ncurses.
void set_cursor_visible(TerminalDrawing& drawing, bool visible) {
    const CursorShown shown = visible ? CursorShown::shown : CursorShown::hidden;
    if (shown == drawing.cursor_shown) return;
    if (drawing.own_terminal) {
        const std::string_view sequence = visible ? drawing.cursor_normal.view() : drawing.cursor_hide.view();
        if (shown != drawing.cursor_sent) write_all(drawing.out_fd, sequence.data(), sequence.size());
        drawing.cursor_sent = shown;
    } else {
        curses().curs_set(visible ? 1 : 0);
    }
    drawing.cursor_shown = shown;
}

// The screen cleared in the terminal's own colours with the pen plain, where the drawing drives
// the terminal; the cursor is then at the top left.
void clear_whole(const TerminalDrawing& drawing) { write_all(drawing.out_fd, drawing.clear.view().data(), drawing.clear.size()); }

// The key hint on the row under the screen, where the terminal has one: written again only when
// the hint changed or the terminal was cleared. Only where the frame writer draws: ncurses knows no
// more of the terminal than the 80x25 screen. On a terminal of 25 rows nothing is written.
void draw_hint(TerminalDrawing& drawing) {
    if (drawing.hint_drawn) return;
    drawing.hint_drawn = true;
    if (drawing.state == DrawingState::notice || drawing.rows <= screen_rows || !drawing.own_writer) return;
    std::array<char, 32 + screen_columns * 4> bytes;
    const std::size_t n = frame_writer_hint_row(drawing.writer_terminal, drawing.writer_state, screen_rows + 1,
                                                drawing.hint.view(), bytes.data(), bytes.size());
    write_all(drawing.out_fd, bytes.data(), n);
}

// The notice's words, each where it goes within the rows and columns ncurses is told of, as ncurses
// would draw them on a screen just cleared; the cursor hidden.
void show_notice(TerminalDrawing& drawing) {
    const bool own = drawing.own_terminal;
    const int lines = own ? rows_told(drawing) : LINES;
    const int columns = own ? std::min(drawing.columns, screen_columns) : COLS;
    if (!own) {
        curses().werase(stdscr);
        curses().wattrset(stdscr, A_NORMAL);
        curses().wmove(stdscr, 0, 0);
    }
    char bytes[512];
    std::size_t n = 0;
    auto put = [&](const char* s, std::size_t length) {
        if (!s) return;
        length = std::min(length, sizeof bytes - n);
        std::memcpy(bytes + n, s, length);
        n += length;
    };
    char text[160];
    std::snprintf(text, sizeof text,
                  "The reader needs a terminal of at least %d columns and %d rows; this one has %d "
                  "columns and %d rows. Please enlarge it.",
                  screen_columns, screen_rows, drawing.columns, drawing.rows);
    // Word by word, so that a narrow terminal breaks the notice between words.
    int row = 0;
    int column = 0;
    for (const char* word = text; *word != '\0';) {
        while (*word == ' ') ++word;
        const char* end = word;
        while (*end != '\0' && *end != ' ') ++end;
        const int length = static_cast<int>(end - word);
        if (length == 0) break;
        if (column > 0 && column + 1 + length > columns) {
            ++row;
            column = 0;
        } else if (column > 0) {
            ++column;
        }
        if (row >= lines) break;
        if (own) {
            const char* move = tiparm(drawing.cursor_address, row, column);
            put(move, move ? std::strlen(move) : 0);
            put(word, static_cast<std::size_t>(std::min(length, columns)));
        } else {
            curses().wmove(stdscr, row, column);
            curses().waddnstr(stdscr, word, std::min(length, columns));
        }
        column += length;
        word = end;
    }
    if (own) {
        write_all(drawing.out_fd, bytes, n);
        set_cursor_visible(drawing, false);
    } else {
        curses().curs_set(0);
        drawing.cursor_shown = CursorShown::hidden;
    }
    drawing.state = DrawingState::notice;
    if (own) return;
    curses().wnoutrefresh(stdscr);
    curses().doupdate();
}

// The screen was just cleared by ncurses in the terminal's own colours.
void writer_cleared(TerminalDrawing& drawing) {
    frame_state_cleared(drawing.writer_state);
    drawing.state = DrawingState::settled;
}

// ncurses sets the scroll region to the rows it knows of when it starts and resumes, and keeps it
// through a resize: a terminal that started smaller would scroll its first rows alone, and one
// taller than ncurses is told would not scroll the rows below for the shell after the reader. So
// the region is the terminal's whole height after every clear; the cursor then goes home, where
// ncurses believes it is.
void whole_height_scrolls(const TerminalDrawing& drawing) {
    if (!drawing.scroll_region || !drawing.cursor_address) return;
    const char* region = tiparm(drawing.scroll_region, 0, drawing.rows - 1);
    if (region) write_all(drawing.out_fd, region, std::strlen(region));
    const char* home = tiparm(drawing.cursor_address, 0, 0);
    if (home) write_all(drawing.out_fd, home, std::strlen(home));
}

// Whether a string can be written as it stands: absent, or without a delay.
bool plain_string(const char* s) { return !s || std::strstr(s, "$<") == nullptr; }

// The bytes of the terminal's giving back, gathered for one write.
struct EndBytes {
    char bytes[192];
    std::size_t n = 0;
    void put(std::string_view s) {
        for (char c : s)
            if (n < sizeof bytes) bytes[n++] = c;
    }
};

}  // namespace

void terminal_draw_give_ncurses_size(int rows, int columns) {
    char number[16];
    std::snprintf(number, sizeof number, "%d", rows);
    ::setenv("LINES", number, 1);
    std::snprintf(number, sizeof number, "%d", columns);
    ::setenv("COLUMNS", number, 1);
}

void terminal_draw_start(TerminalDrawing& drawing, TerminalCaps& caps, FrameTrials& trials,
                         TerminalFrameBytes& bytes, bool ncurses_screen) {
    drawing.writer_trials = &trials;
    drawing.writer_bytes = bytes.data();
    drawing.color_kind = caps.color_kind;
    drawing.cursor_address = caps.cursor_address_sequence;
    drawing.scroll_region = caps.scroll_region;
    // Given back with DECSCUSR 0, the shape the terminal has of its own (the one its user chose),
    // not Se, which names one fixed shape: a steady block in most descriptions.
    const char* shape = caps.set_cursor_shape ? tiparm(caps.set_cursor_shape, blinking_underline) : nullptr;
    if (shape && std::strlen(shape) <= drawing.set_cursor_shape.capacity) {
        drawing.set_cursor_shape.assign(shape);
        const char* own = tiparm(caps.set_cursor_shape, terminals_own_shape);
        if (own && std::strlen(own) <= drawing.reset_cursor_shape.capacity) drawing.reset_cursor_shape.assign(own);
        else drawing.set_cursor_shape.clear();
    }
    FrameGlyphs glyphs;
    drawing.own_writer = terminal_glyphs_encode(drawing.glyph, glyphs) &&
                         terminal_caps_frame_terminal(caps, glyphs, drawing.writer_terminal);
    // ncurses' own colours only where it draws the frames, or on eight colours, where its pair 0,
    // which its clears and the notice are drawn in, is light grey on black; elsewhere that pair is
    // the terminal's own colours, which ncurses gives without its colours started.
    const bool ncurses_needs_colors = !drawing.own_writer || caps.color_kind == TerminalColorKind::eight;
    if (ncurses_screen && caps.color_kind != TerminalColorKind::none && ncurses_needs_colors &&
        terminal_caps_start_ncurses_colors(caps))
        define_color_pairs(caps, !drawing.own_writer);
    // ncurses draws in colour only with its own colours started.
    if (!drawing.own_writer && !caps.ncurses_colors) drawing.color_kind = TerminalColorKind::none;
    // ncurses' end, as it sends it.
    auto plain = [](const char* s, std::size_t capacity) {
        return !s || (std::strlen(s) <= capacity && std::strstr(s, "$<") == nullptr);
    };
    const bool eight = caps.ncurses_colors && caps.color_kind == TerminalColorKind::eight;
    const std::size_t leave_capacity = drawing.leave.capacity / 2;
    drawing.own_end = drawing.own_writer && (!eight || (caps.orig_pair && plain(caps.orig_pair, 16))) &&
                      plain(caps.cursor_normal, drawing.cursor_normal.capacity) &&
                      plain(caps.exit_ca_mode, leave_capacity) && plain(caps.keypad_local, leave_capacity - 1);
    if (drawing.own_end) {
        if (eight) {
            drawing.colors_back.assign(caps.orig_pair);
            drawing.colors_back.append("\x1b[K");
        }
        if (caps.cursor_normal) drawing.cursor_normal.assign(caps.cursor_normal);
        drawing.leave.assign(caps.exit_ca_mode ? caps.exit_ca_mode : "");
        drawing.leave.append('\r');
        drawing.leave.append(caps.keypad_local ? caps.keypad_local : "");
    }
    drawing.own_terminal = false;
    if (ncurses_screen || !drawing.own_end || caps.color_kind == TerminalColorKind::eight || !caps.clear_screen ||
        !caps.cursor_address_sequence)
        return;
    // The start as ncurses sends it, with the keypad's mode after; each string whole and without a
    // delay, or ncurses' screen drives the terminal.
    BoundedString<64> enter, open;
    BoundedString<32> clear;
    BoundedString<16> hide;
    BoundedString<32> bell;
    auto add = [&](auto& to, const char* s) {
        if (!s) return true;
        if (std::strstr(s, "$<") || std::strlen(s) > to.capacity - to.size()) return false;
        to.append(s);
        return true;
    };
    const bool writable = add(enter, caps.enter_ca_mode) && plain_string(caps.scroll_region) &&
                       add(open, caps.exit_attribute_mode) && add(open, caps.exit_insert_mode) &&
                       add(open, caps.enter_am_mode) && add(open, caps.cursor_invisible) &&
                       add(open, caps.keypad_transmit) && add(clear, caps.exit_attribute_mode) &&
                       add(clear, caps.clear_screen) && add(hide, caps.cursor_invisible) &&
                       add(bell, caps.bell ? caps.bell : caps.flash_screen);
    if (!writable) return;
    drawing.own_terminal = true;
    drawing.enter = enter;
    drawing.open = open;
    drawing.clear = clear;
    drawing.cursor_hide = hide;
    drawing.bell = bell;
}

void terminal_draw_bell(const TerminalDrawing& drawing) { write_all(drawing.out_fd, drawing.bell.view().data(), drawing.bell.size()); }

void terminal_draw_open(TerminalDrawing& drawing) {
    // The alternate screen, then the scroll region over the rows ncurses would be told of now.
    const char* region = drawing.scroll_region ? tiparm(drawing.scroll_region, 0, rows_told(drawing) - 1) : nullptr;
    EndBytes out;
    out.put(drawing.enter.view());
    if (region) out.put(region);
    out.put(drawing.open.view());
    write_all(drawing.out_fd, out.bytes, out.n);
    drawing.cursor_shown = drawing.cursor_sent = CursorShown::hidden;
}

void terminal_draw_set_hint(TerminalDrawing& drawing, std::string_view hint) {
    if (drawing.hint.view() == hint) return;
    drawing.hint.assign(hint);
    drawing.hint_drawn = false;
}

void terminal_draw_frame(TerminalDrawing& drawing) {
    if (drawing.state == DrawingState::notice || !drawing.have_frame) return;
    if (drawing.own_writer) {
        terminal_draw_send_pending(drawing);
        if (drawing.state == DrawingState::stale) {
            // ncurses clears the screen (its window is blank) and sets its modes again; it knows
            // of no scroll region the writer left.
            const std::string_view region = frame_writer_release_region(drawing.writer_state);
            write_all(drawing.out_fd, region.data(), region.size());
            if (drawing.own_terminal) {
                clear_whole(drawing);
            } else {
                curses().clearok(curscr, TRUE);
                curses().wnoutrefresh(stdscr);
                curses().doupdate();
            }
            writer_cleared(drawing);
            drawing.hint_drawn = false;
        }
        draw_hint(drawing);
        const std::size_t n =
            frame_writer_draw(drawing.writer_terminal, drawing.writer_state, *drawing.writer_trials, drawing.frame,
                              drawing.cursor_visible, drawing.cursor_column, drawing.cursor_row,
                              drawing.writer_bytes);
        drawing.pending_bytes = n;
        drawing.state = DrawingState::drawn;
        return;
    }
    const bool whole = drawing.state == DrawingState::stale;
    for (int i = 0; i < screen_columns * screen_rows; ++i)
        if (whole || drawing.frame[i] != drawing.drawn[i]) draw_cell(drawing, i, drawing.frame[i]);
    drawing.drawn = drawing.frame;
    set_cursor_visible(drawing, drawing.cursor_visible);
    drawing.state = DrawingState::drawn;  // the cursor's shape still to give
    // A hidden cursor need not be put anywhere: ncurses then spares the moves.
    curses().leaveok(stdscr, drawing.cursor_visible ? FALSE : TRUE);
    if (drawing.cursor_visible) curses().wmove(stdscr, drawing.cursor_row - 1, drawing.cursor_column - 1);
    curses().wnoutrefresh(stdscr);
    curses().doupdate();
}

void terminal_draw_take_size(TerminalDrawing& drawing, bool started) {
    terminal_draw_send_pending(drawing);
    // ncurses is about to clear, and it thinks the pen is its own plain one.
    if (drawing.own_writer && started) {
        char pen[8];
        write_all(drawing.out_fd, pen, frame_writer_plain_pen(drawing.writer_state, pen, sizeof pen));
    }
    // A terminal that tells no size keeps the one it had (at the start, its description's).
    winsize size{};
    if (::ioctl(drawing.out_fd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
        drawing.columns = size.ws_col;
        drawing.rows = size.ws_row;
    }
    const bool too_small = drawing.columns < screen_columns || drawing.rows < screen_rows;
    // Any size from 1x1 to 65535x65535 costs ncurses no more than the screen: it draws, clears and
    // places the notice within its top left 80x25 at most, which is all the reader uses. Where the
    // frame writer draws the frames, ncurses only clears, which it does whole whatever its width:
    // one column spares it the screen's windows.
    if (!drawing.own_terminal) {
        const bool draws = !drawing.own_writer || too_small;
        const int rows = rows_told(drawing);
        const int columns = draws ? std::min(drawing.columns, screen_columns) : 1;
        terminal_draw_give_ncurses_size(rows, columns);
        curses().resizeterm(rows, columns);
        // Rows below what ncurses knows of are not its to scroll through by inserting lines.
        curses().idlok(stdscr, drawing.rows == LINES ? TRUE : FALSE);
    }
    drawing.writer_terminal.exact_size = drawing.columns == screen_columns && drawing.rows == screen_rows;
    drawing.state = DrawingState::stale;
    drawing.hint_drawn = false;
    // Cleared first: ncurses sends its clear, and on resuming its modes and scroll region.
    if (drawing.own_terminal) {
        clear_whole(drawing);
    } else {
        curses().werase(stdscr);
        curses().clearok(curscr, TRUE);
        curses().wnoutrefresh(stdscr);
        curses().doupdate();
    }
    // The screen is clear: the frame need not clear it again.
    if (drawing.own_writer) writer_cleared(drawing);
    whole_height_scrolls(drawing);
    if (too_small) {
        show_notice(drawing);
        return;
    }
    drawing.cursor_shown = CursorShown::unknown;
    terminal_draw_frame(drawing);
}

void terminal_draw_settle_cursor(TerminalDrawing& drawing) {
    terminal_draw_send_pending(drawing);
    if (drawing.state != DrawingState::drawn) return;
    drawing.state = DrawingState::settled;
    set_cursor_visible(drawing, drawing.cursor_visible);
    // The shape is set once the cursor is first seen, after the sequence that showed it, which
    // on some terminals (xterm's cnorm) makes the cursor steady; it stays until the terminal is
    // given back.
    if (drawing.cursor_visible && !drawing.set_cursor_shape.empty() && !drawing.cursor_shape_set) {
        write_all(drawing.out_fd, drawing.set_cursor_shape.view().data(), drawing.set_cursor_shape.size());
        drawing.cursor_shape_set = true;
    }
}

void terminal_draw_write_all(int fd, const char* bytes, std::size_t n) { write_all(fd, bytes, n); }

void terminal_draw_send_pending(TerminalDrawing& drawing, const char* more, std::size_t more_n) {
    const std::size_t n = drawing.pending_bytes;
    drawing.pending_bytes = 0;
    if (n + more_n > 0) write_all(drawing.out_fd, drawing.writer_bytes, n, more, more_n);
}

bool terminal_draw_end(TerminalDrawing& drawing) {
    if (!drawing.own_end) return false;
    // As terminal_draw_release and then ncurses' end: the cursor's own shape, the pen, the region
    // and the cursor as it leaves them, in its first column; on eight colours the terminal's own
    // colours back and that row erased in them; the cursor normal where it was hidden; the
    // alternate screen left, a carriage return, the keypad's own mode.
    EndBytes before, after;
    if (drawing.cursor_shape_set) before.put(drawing.reset_cursor_shape.view());
    drawing.cursor_shape_set = false;
    if (drawing.state == DrawingState::drawn) drawing.state = DrawingState::settled;
    after.put(drawing.colors_back.view());
    if (drawing.cursor_shown != CursorShown::shown) after.put(drawing.cursor_normal.view());
    drawing.cursor_sent = CursorShown::unknown;
    after.put(drawing.leave.view());
    char out[sizeof before.bytes + 32 + sizeof after.bytes];
    const int last_row = drawing.own_terminal ? rows_told(drawing) : LINES;
    const std::size_t n = frame_writer_leave(drawing.writer_state, last_row, std::string_view(before.bytes, before.n),
                                             std::string_view(after.bytes, after.n), out, sizeof out);
    terminal_draw_send_pending(drawing, out, n);
    return true;
}

void terminal_draw_release(TerminalDrawing& drawing) {
    // The last frame's cursor as it asked, if the terminal was not told yet; its shape is not set
    // only to be given back.
    if (drawing.state == DrawingState::drawn) {
        set_cursor_visible(drawing, drawing.cursor_visible);
        drawing.state = DrawingState::settled;
    }
    // The drawing's own bytes in one write, after ncurses' send of the cursor's visibility.
    EndBytes out;
    if (drawing.cursor_shape_set) {
        out.put(drawing.reset_cursor_shape.view());
        drawing.cursor_shape_set = false;
    }
    // ncurses is told where the cursor is, never having seen the writer's moves.
    if (drawing.own_writer)
        out.n += frame_writer_release(drawing.writer_state, LINES, out.bytes + out.n, sizeof out.bytes - out.n);
    if (out.n > 0) write_all(drawing.out_fd, out.bytes, out.n);
    if (drawing.own_writer) curses().mvcur(LINES - 1, 0, LINES - 1, 0);
}
