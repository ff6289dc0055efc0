// SPDX-License-Identifier: MIT
// The real device over ncursesw: start, show, read a key, end. It holds the device's one record
// and puts the parts together: the signals (terminal_signals), the locale and glyphs
// (terminal_locale), the terminal's capabilities (terminal_caps), the drawing (terminal_draw) and
// the key queue (terminal_keys). It keeps only what showing needs, and no program state.
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <new>
#include <type_traits>

#include "device/ncurses/terminal_curses.h"

#include "base/pc_keys.h"
#include "terminal/terminal.h"
#include "device/ncurses/terminal_caps.h"
#include "device/ncurses/terminal_description.h"
#include "device/ncurses/terminal_draw.h"
#include "device/ncurses/terminal_keys.h"
#include "device/ncurses/terminal_locale.h"
#include "device/ncurses/terminal_signals.h"

namespace {

struct Device {
    bool started = false;
    bool ending = false;
    SCREEN* screen = nullptr;
    FILE* out = nullptr;
    FILE* in = nullptr;
    int in_fd = -1;
    int out_fd = -1;
    // The terminal's modes as the reader found them, read and given back on out_fd, the
    // descriptor ncurses sets its own modes on.
    termios original{};
    bool have_original = false;
    TerminalDrawing drawing;
    // A frame shown and not drawn yet. A frame is drawn when the terminal is next needed: at the
    // key wait, a look for a break, the bell, a suspend, so that the last one, which leaving the
    // alternate screen throws away at the end, is never drawn there.
    bool frame_due = false;
    bool leaves_alternate_screen = false;  // the terminal's rmcup does
    TerminalKeyQueue keys;
    // Where ncurses' end is gathered (give_back_terminal), where ncurses' screen is started; made
    // at the start, so that the end makes none.
    int gather[2] = {-1, -1};
};

Device device;

// The frame writer's scratch space and the buffer of a frame's bytes: apart from the device's
// record, so that they lie in zeroed memory whose pages cost nothing until a frame writes them.
// The scratch space holds nothing from one frame to the next, and its constructor would only fill
// its two models (some 50 KiB, which a frame that tries plans copies its own model over before it
// reads them) at every start: it is taken as it lies, an object of a type that a run of bytes
// holds as soon as its storage exists.
static_assert(std::is_trivially_copyable_v<FrameTrials> && std::is_trivially_destructible_v<FrameTrials>);
alignas(FrameTrials) unsigned char writer_trials_space[sizeof(FrameTrials)];
TerminalFrameBytes writer_bytes;

FrameTrials& writer_trials() { return *std::launder(reinterpret_cast<FrameTrials*>(writer_trials_space)); }

bool open_terminal() {
    if (::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO)) {
        device.in = stdin;
        device.out = stdout;
    } else {
        device.in = std::fopen("/dev/tty", "r");
        device.out = std::fopen("/dev/tty", "w");
        if (!device.in || !device.out) return false;
    }
    device.in_fd = ::fileno(device.in);
    device.out_fd = ::fileno(device.out);
    return true;
}

// Sets the line's modes once the output has drained (or at once): one system call where the C
// library's termios record begins as the kernel's does (its tcsetattr reads the modes back before
// and after setting them, two more).
int set_line_modes(int fd, bool drain, const termios& modes) {
#if defined(__linux__) && (defined(__x86_64__) || defined(__i386__) || defined(__aarch64__) || defined(__arm__) || \
                           defined(__riscv))
    static_assert(offsetof(termios, c_line) == 16 && offsetof(termios, c_cc) == 17);
    return ::ioctl(fd, drain ? TCSETSW : TCSETS, &modes);
#else
    return ::tcsetattr(fd, drain ? TCSADRAIN : TCSANOW, &modes);
#endif
}

// Once the output was dropped (terminal_signals), the modes are set at once through the
// terminal's other descriptor: waiting for output to drain is what the drop ended.
void restore_modes() {
    if (!device.have_original) return;
    for (;;) {
        const bool dropped = terminal_signals_output_dropped();
        const int fd = dropped ? terminal_signals_terminal_fd() : device.out_fd;
        if (set_line_modes(fd, !dropped, device.original) == 0 || errno != EINTR) return;
    }
}

// Long work between key waits looks for its end this often at most; the look for a lost terminal
// is a system call, the signals' flags are not.
constexpr long hang_up_look_ns = 100'000'000;
timespec last_hang_up_look{};

bool time_to_look_for_a_hang_up() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    const long long elapsed = (now.tv_sec - last_hang_up_look.tv_sec) * 1'000'000'000LL +
                              (now.tv_nsec - last_hang_up_look.tv_nsec);
    if (elapsed < hang_up_look_ns) return false;
    last_hang_up_look = now;
    return true;
}

// ncurses takes its size at the start from LINES and COLUMNS before the terminal's own: the
// terminal's real size goes there, so that neither a stale environment nor a huge terminal (nor a
// description's absurd numbers, where the terminal tells no size) decides what ncurses allocates.
// No more than the screen's rows are given, and one column: ncurses keeps a window and two copies
// of the screen of the size it is told, which only its own drawing needs, and
// terminal_draw_take_size gives it the columns where it draws. The size found is the drawing's
// until the terminal tells another.
void give_ncurses_the_real_size(const char* term) {
    winsize size{};
    int rows = 0, columns = 0;
    if (::ioctl(device.out_fd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
        rows = size.ws_row;
        columns = size.ws_col;
    } else {
        terminal_description_size(term, device.out_fd, rows, columns);
    }
    device.drawing.rows = std::clamp(rows, 1, screen_rows);
    device.drawing.columns = std::clamp(columns, 1, screen_columns);
    terminal_draw_give_ncurses_size(device.drawing.rows, 1);
}

// The final lines on the normal screen: CR and LF end lines, every other byte is its glyph in the
// locale, so that nothing in them (an answer typed in the vote form) reaches the terminal as a
// control.
void write_final_lines(FILE* out, std::string_view lines) {
    std::mbstate_t state{};
    for (char c : lines) {
        const auto byte = static_cast<std::uint8_t>(c);
        if (byte == '\r' || byte == '\n') {
            std::fputc(byte, out);
            continue;
        }
        const wchar_t glyph = device.drawing.glyph[byte];
        char bytes[MB_LEN_MAX];
        const std::size_t n = glyph ? std::wcrtomb(bytes, glyph, &state) : static_cast<std::size_t>(-1);
        if (n == static_cast<std::size_t>(-1)) {
            std::fputc(byte >= 0x20 && byte < 0x7F ? byte : '?', out);
            state = std::mbstate_t{};
        } else {
            std::fwrite(bytes, 1, n, out);
        }
    }
}

[[noreturn]] void fail_to_start(const char* message) {
    std::fprintf(stderr, "quillmere: %s\n", message);
    std::exit(1);
}

// The modes ncurses' start, cbreak(), noecho() and nonl() give the line, and the reader's own
// below (set_modes), set in one call where the device drives the terminal without ncurses' screen:
// no canonical input, echo or CR and LF translation either way, the signals' characters on, tabs
// not expanded. The terminal's own modes are given back at the end and on a suspend.
void set_own_modes() {
    if (!device.have_original) return;
    termios modes = device.original;
    modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL);
    modes.c_lflag |= ISIG;
    modes.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | IXOFF);
    modes.c_oflag &= ~static_cast<tcflag_t>(ONLCR);
    if ((modes.c_oflag & TABDLY) == TAB3) modes.c_oflag &= ~static_cast<tcflag_t>(TABDLY);
    modes.c_cc[VQUIT] = _POSIX_VDISABLE;
    modes.c_cc[VMIN] = 0;
    modes.c_cc[VTIME] = 0;
    while (set_line_modes(device.out_fd, true, modes) != 0 && errno == EINTR) {
    }
}

// ncurses' modes as the reader needs them: keys as they are typed, no echo, no scrolling; no flow control, so that Ctrl-S
// and Ctrl-Q are keys like the other control keys rather than a frozen screen; and no quit
// character, so that Ctrl-\ is code 28 rather than the line's SIGQUIT, which would end the reader
// with a vote half typed (Ctrl-C stays the break, Ctrl-Z the suspend). A read of the line never
// waits (VMIN and VTIME 0): the key wait reads only after its poll saw a byte, and Ctrl-C or
// Ctrl-Z between the poll and the read throws away what the line held (and signals the reader),
// where a read that waited for the next byte would wait for ever. ncurses keeps the line's modes
// as they stand then as its own, and sets them again after a suspend.
void set_modes() {
    if (device.drawing.own_terminal) {
        set_own_modes();
        return;
    }
    curses().cbreak();
    curses().noecho();
    curses().nonl();
    curses().typeahead(-1);
    curses().idlok(stdscr, TRUE);
    curses().idcok(stdscr, TRUE);
    curses().scrollok(stdscr, FALSE);
    termios modes{};
    if (::tcgetattr(device.out_fd, &modes) == 0) {
        modes.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF);
        modes.c_cc[VQUIT] = _POSIX_VDISABLE;
        modes.c_cc[VMIN] = 0;
        modes.c_cc[VTIME] = 0;
        ::tcsetattr(device.out_fd, TCSADRAIN, &modes);
        curses().def_prog_mode();
    }
}

// The cursor keys and the keypad in application mode (the decoder knows both modes), sent by the
// device after ncurses' start, which curs_set has flushed: ncurses' keypad() would send the same
// and also build its table of the terminal's key strings, which only its own reading of keys uses
// (and every start would pay for). ncurses' end sends the keypad's own mode back in any case.
// Where the string holds a delay, which only ncurses' output pads, keypad() sends it.
void keypad_in_application_mode(const TerminalCaps& caps) {
    const char* transmit = caps.keypad_transmit;
    if (!transmit || !*transmit) return;
    if (std::strstr(transmit, "$<")) curses().keypad(stdscr, TRUE);
    else terminal_draw_write_all(device.out_fd, transmit, std::strlen(transmit));
}

// The frame shown last, if it is not drawn yet.
void draw_due() {
    if (!device.frame_due) return;
    device.frame_due = false;
    terminal_draw_frame(device.drawing);
}

// The frame shown last, if it is not drawn yet, and any frame's bytes still pending, sent now.
void draw_now() {
    draw_due();
    terminal_draw_send_pending(device.drawing);
}

// The terminal's size taken again and the last frame drawn for it.
void take_size() {
    device.frame_due = false;
    terminal_draw_take_size(device.drawing, device.started);
}

// The terminal given back, for a suspend or the end: the drawing's own bytes and ncurses' end
// go out in one write, then the modes are set once. The frame shown last is drawn first, but at
// the end on an alternate screen, which the terminal then leaves for the normal one. At the end
// the drawing sends ncurses' end itself where it can; elsewhere ncurses writes on the output
// descriptor, which meanwhile leads into a pipe whose bytes then go to the terminal together; its
// own setting of the modes there fails, and restore_modes sets the ones it would have set, the
// line's as the reader found them.
void give_back_terminal(bool ending) {
    if (ending && device.leaves_alternate_screen) {
        device.frame_due = false;
    } else {
        // What a terminal that keeps it shows after the end, or while the reader is stopped, holds
        // no key hint for keys that do nothing then.
        if (!device.leaves_alternate_screen) {
            terminal_draw_set_hint(device.drawing, {});
            device.frame_due = device.frame_due || !device.drawing.hint_drawn;
        }
        draw_due();
    }
    // Where the drawing ends the terminal itself, ncurses' end is not run: one write, then the modes.
    // Where the device drives the terminal without ncurses' screen, a suspend gives it back so too.
    if ((ending || device.drawing.own_terminal) && terminal_draw_end(device.drawing)) {
        restore_modes();
        return;
    }
    const bool gathering = terminal_signals_gather_output(device.gather[1]);
    if (!gathering) terminal_draw_send_pending(device.drawing);
    terminal_draw_release(device.drawing);
    curses().endwin();
    if (gathering) {
        terminal_signals_output_to_terminal();
        // The last frame's bytes, if they are still pending, go out in the same write.
        char chunk[1024];
        ssize_t n = ::read(device.gather[0], chunk, sizeof chunk);
        terminal_draw_send_pending(device.drawing, chunk, n > 0 ? static_cast<std::size_t>(n) : 0);
        while (n == sizeof chunk) {
            n = ::read(device.gather[0], chunk, sizeof chunk);
            if (n > 0) terminal_draw_write_all(device.out_fd, chunk, static_cast<std::size_t>(n));
        }
    }
    restore_modes();
}

void suspend() {
    // The screen's hint comes back with the redraw on resuming.
    const BoundedString<screen_columns> hint = device.drawing.hint;
    give_back_terminal(false);
    terminal_signals_stop_self();
    if (device.drawing.own_terminal) {
        // ncurses would set its modes and its start again on resuming.
        set_own_modes();
        terminal_draw_open(device.drawing);
    }
    terminal_draw_set_hint(device.drawing, hint.view());
    device.drawing.cursor_shown = CursorShown::unknown;
    take_size();
    terminal_signals_take_resize();  // the SIGCONT that woke us asks for the redraw just done
}

// Waits for keys, a signal or the end of an escape wait, and does what a signal asks. The wake
// descriptor is drained only when the wait saw a byte on it, before the flags are looked at again,
// so that a key costs no read of it.
void wait_for_keys() {
    if (const int sig = terminal_signals_end()) terminal_end(128 + sig, {});
    if (terminal_signals_break()) return;
    if (terminal_signals_take_suspend()) {
        suspend();
        return;
    }
    if (terminal_signals_take_resize()) {
        take_size();
        return;
    }
    draw_now();
    terminal_draw_settle_cursor(device.drawing);
    // Keys typed while the notice stands are thrown away, so that none of them acts the moment the
    // terminal is enlarged; Ctrl-C still ends the reader, and Ctrl-L still draws the notice again.
    const bool keep_keys = device.drawing.state != DrawingState::notice;
    const TerminalKeyWait wait = terminal_keys_wait(device.keys, device.in_fd, terminal_signals_wake_fd(), keep_keys);
    if (wait == TerminalKeyWait::hung_up) terminal_end(128 + SIGHUP, {});
    if (wait == TerminalKeyWait::signaled) terminal_signals_drain();
    // The wait's poll looked at the terminal too: the work the key starts need not look again at once.
    ::clock_gettime(CLOCK_MONOTONIC_COARSE, &last_hang_up_look);
}

}  // namespace

void terminal_start() {
    if (!open_terminal()) fail_to_start("needs a terminal to run in.");
    device.have_original = ::tcgetattr(device.out_fd, &device.original) == 0;
    // Installed before ncurses starts, so it leaves these signals to us: its own handlers would
    // end the process without the reader's end.
    if (!terminal_signals_start()) fail_to_start("cannot set up its signals.");
    terminal_signals_watch_output(device.out_fd);

    terminal_locale_choose();
    device.drawing.glyph = terminal_glyphs_choose();
    const char* term = std::getenv("TERM");
    if (!term || !*term) fail_to_start("TERM is not set, so the terminal's type is not known.");
    give_ncurses_the_real_size(term);
    // The description alone first: where the frame writer draws and the drawing can start and end
    // the terminal itself, ncurses' screen is never started (its windows, its key table, its
    // drawing's state), and the device drives the terminal through terminfo.
    void* const description = terminal_description_load(term, device.out_fd);
    if (!description) {
        std::fprintf(stderr, "quillmere: the terminal type \"%s\" is not known here.\n", term);
        std::exit(1);
    }
    const bool no_color = terminal_caps_no_color_asked();
    TerminalCaps caps = terminal_caps_read(term, no_color);
    if (!caps.cursor_address) {
        std::fprintf(stderr, "quillmere: the terminal type \"%s\" cannot place the cursor; the reader needs "
                     "a full-screen terminal.\n", term);
        std::exit(1);
    }
    device.drawing.out_fd = device.out_fd;
    terminal_draw_start(device.drawing, caps, writer_trials(), writer_bytes, false);
    if (!device.drawing.own_terminal) {
        const char* why = "";
        if (!terminal_curses_load(why)) {
            std::fprintf(stderr, "quillmere: the terminal type \"%s\" needs ncursesw, which cannot be loaded: %s\n",
                         term, why);
            std::exit(1);
        }
        if (::pipe2(device.gather, O_CLOEXEC | O_NONBLOCK) != 0) device.gather[0] = device.gather[1] = -1;
        device.screen = curses().newterm(nullptr, device.out, device.in);
        if (!device.screen) {
            std::fprintf(stderr, "quillmere: the terminal type \"%s\" is not known here.\n", term);
            std::exit(1);
        }
        // ncurses loaded the description again for its screen: the capabilities are read from it.
        terminal_description_drop(description);
        caps = terminal_caps_read(term, no_color);
        terminal_draw_start(device.drawing, caps, writer_trials(), writer_bytes, true);
    }
    device.started = true;
    set_modes();
    // Keys typed before now went through the line's own CR-to-LF translation.
    int typed_ahead = 0;
    if (device.have_original && (device.original.c_iflag & ICRNL) &&
        ::ioctl(device.in_fd, FIONREAD, &typed_ahead) == 0)
        device.keys.typed_ahead = typed_ahead;
    if (device.drawing.own_terminal) {
        terminal_draw_open(device.drawing);
    } else {
        curses().curs_set(0);
        device.drawing.cursor_shown = CursorShown::hidden;
        keypad_in_application_mode(caps);
    }
    device.leaves_alternate_screen = caps.leaves_alternate_screen;
    take_size();
}

void terminal_show(const CellScreen& cells, int cursor_column, int cursor_row, bool cursor_visible) {
    TerminalDrawing& d = device.drawing;
    // The frame the terminal shows already (or is to show once it is large enough), cursor, hint
    // and all: a key that changed nothing costs no copy and no hand-over to the frame writer.
    // Every draw draws the last frame kept, so what was last kept is what is on the terminal.
    const bool drawn = d.state == DrawingState::drawn || d.state == DrawingState::settled;
    const bool same = d.have_frame && drawn && d.hint_drawn && d.cursor_visible == cursor_visible &&
                      d.cursor_column == cursor_column && d.cursor_row == cursor_row &&
                      std::memcmp(d.frame.data(), cells.data(), sizeof cells) == 0;
    if (!same) {
        d.frame = cells;
        d.cursor_column = cursor_column;
        d.cursor_row = cursor_row;
        d.cursor_visible = cursor_visible;
        d.have_frame = true;
    }
    if (!device.started || device.ending) return;
    if (terminal_signals_take_resize()) {
        take_size();
        return;
    }
    if (!same) device.frame_due = true;
}

int terminal_read_key() {
    if (!device.started) return terminal_break;
    while (true) {
        if (terminal_signals_break()) return terminal_break;
        if (!device.keys.keys.empty()) {
            const int key = terminal_keys_pop(device.keys);
            if (key == terminal_break) terminal_signals_set_break();
            // Ctrl-L draws the whole terminal again from the last frame, as after another program
            // wrote over it; the program never sees it.
            if (key == key::ctrl_l) {
                take_size();
                continue;
            }
            return key;
        }
        wait_for_keys();
    }
}

// A terminal has no pointer here: the targets go unused.
void terminal_key_hint(std::string_view hint, const PointerTargets&) { terminal_draw_set_hint(device.drawing, hint); }

void terminal_bell() {
    if (device.started && !device.ending) {
        draw_now();
        if (device.drawing.own_terminal) terminal_draw_bell(device.drawing);
        else curses().beep();
    }
}

bool terminal_break_requested() {
    if (device.started && !device.ending) {
        if (const int sig = terminal_signals_end()) terminal_end(128 + sig, {});
        // Work long enough to look for a break shows the last frame and the cursor it asked for.
        draw_now();
        terminal_draw_settle_cursor(device.drawing);
        if (time_to_look_for_a_hang_up() && terminal_keys_hung_up(device.in_fd)) terminal_end(128 + SIGHUP, {});
    }
    return terminal_signals_break();
}

void terminal_end(int status, std::string_view final_lines) {
    // No signal may come between here and the exit, the terminal is being given back: none but
    // the deadline of an end by signal, which drops what the terminal does not take.
    terminal_signals_block_all();
    if (device.started && !device.ending) {
        device.ending = true;
        give_back_terminal(true);
    }
    // On standard output, whatever the terminal is: `quillmere > log` keeps the report in the log.
    write_final_lines(stdout, final_lines);
    std::fflush(stdout);
    std::exit(status);
}
