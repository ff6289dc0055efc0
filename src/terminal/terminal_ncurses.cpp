// The real device over ncursesw: shows the console's cells on the user's terminal as CP437 glyphs
// in the VGA colours, reads the terminal's bytes itself (through the key decoder, whatever TERM
// says), and owns the terminal's signals: break, resize, suspend and the ends by SIGTERM, SIGHUP and
// SIGQUIT. It keeps only what showing needs: the last frame, to redraw and to send changes alone.
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <climits>
#include <cwchar>

#define NCURSES_WIDECHAR 1
#include <ncursesw/curses.h>

#include "base/cp437.h"
#include "terminal/frame_writer.h"
#include "terminal/key_decoder.h"
#include "terminal/terminal.h"
#include "terminal/terminal_colors.h"

namespace {

// How the 16 VGA colours reach this terminal.
enum class ColorKind {
    none,     // no colours: bright as bold, a coloured background as reverse
    eight,    // 8 colours: bright foreground as bold
    sixteen,  // the terminal's own 16 colours
    palette,  // the nearest of the standard 256
    direct,   // the exact VGA RGB values
};

// A lone ESC waits this long for the rest of a sequence before it is the Esc key.
constexpr int escape_wait_ms = 25;
// A sequence or character cut short is dropped after this much silence.
constexpr int sequence_wait_ms = 400;

struct Device {
    bool started = false;
    bool ending = false;
    SCREEN* screen = nullptr;
    FILE* out = nullptr;
    FILE* in = nullptr;
    int in_fd = -1;
    int out_fd = -1;
    termios original{};          // the terminal's line settings as the reader found them
    bool have_original = false;

    ColorKind color_kind = ColorKind::none;
    std::array<int, 16> vga_color{};   // each VGA colour's number for this terminal (16 and more colours)
    std::array<wchar_t, 256> glyph{};  // what each byte is drawn as in this locale

    CellScreen frame{};          // the last frame the program showed
    int cursor_column = 1, cursor_row = 1;
    bool cursor_visible = true;
    bool have_frame = false;
    CellScreen drawn{};          // what was last handed to ncurses for the 80x25 area
    bool drawn_valid = false;
    int cursor_state = -1;       // the visibility last asked of ncurses
    bool too_small = false;

    // On terminals that speak ECMA-48 the frames go out through the frame writer, which sends
    // fewer bytes than ncurses' refresh; ncurses keeps the modes, the clears, the notice and the
    // end, and its own window stays blank.
    bool own_writer = false;
    FrameTerminal writer_terminal;
    FrameState writer_state;

    KeyDecoder decoder;
    std::array<int, 160> keys{};  // decoded keys not yet given to the program
    int key_head = 0, key_count = 0;
};

Device device;

int wake_pipe[2] = {-1, -1};
volatile sig_atomic_t break_flag = 0;
volatile sig_atomic_t end_signal = 0;
volatile sig_atomic_t resize_flag = 0;
volatile sig_atomic_t suspend_flag = 0;

void wake() {
    const int saved = errno;
    const char byte = 1;
    (void)!::write(wake_pipe[1], &byte, 1);
    errno = saved;
}

void on_signal(int sig) {
    switch (sig) {
    case SIGINT: break_flag = 1; break;
    case SIGWINCH: resize_flag = 1; break;
    case SIGTSTP: suspend_flag = 1; break;
    // Continued after a stop the reader did not ask for (SIGSTOP): the shell may have written over
    // the screen meanwhile, so it is drawn again whole.
    case SIGCONT: resize_flag = 1; break;
    default: if (!end_signal) end_signal = sig; break;
    }
    wake();
}

constexpr int handled_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGWINCH, SIGTSTP, SIGCONT};

void install_handler(int sig) {
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    ::sigaction(sig, &action, nullptr);
}

// ---- Locale and glyphs

bool locale_is_utf8() {
    const char* codeset = nl_langinfo(CODESET);
    return codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

// With no locale named, only C or POSIX, or a UTF-8 one that is not installed, the terminal is
// taken to be UTF-8, as nearly every one is. A locale that names another character set is
// believed, and the glyphs it lacks are drawn in ASCII.
void choose_locale() {
    // Only the character set matters to the reader, and loading the other categories of the locale
    // is most of what a start costs before the first frame.
    std::setlocale(LC_CTYPE, "");
    if (locale_is_utf8()) return;
    const char* named = nullptr;
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value) {
            named = value;
            break;
        }
    }
    const bool plain = !named || std::strcmp(named, "C") == 0 || std::strcmp(named, "POSIX") == 0;
    const bool says_utf8 = named && (::strcasestr(named, "utf-8") || ::strcasestr(named, "utf8"));
    if (!plain && !says_utf8) return;
    for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"})
        if (std::setlocale(LC_CTYPE, name) && locale_is_utf8()) return;
}

// A glyph is drawn as itself only when the locale encodes it as one printable column whose bytes
// hold no control code (C0, DEL or C1); otherwise as its ASCII stand-in.
void choose_glyphs() {
    const bool utf8 = locale_is_utf8();
    for (int b = 0; b < 256; ++b) {
        const auto byte = static_cast<std::uint8_t>(b);
        wchar_t wc = static_cast<wchar_t>(cp437_glyph(byte));
        bool fits = ::wcwidth(wc) == 1;
        if (fits && !utf8) {
            char bytes[MB_LEN_MAX];
            std::mbstate_t state{};
            const std::size_t n = std::wcrtomb(bytes, wc, &state);
            fits = n != static_cast<std::size_t>(-1);
            for (std::size_t i = 0; fits && i < n; ++i) {
                const auto c = static_cast<unsigned char>(bytes[i]);
                if (c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F)) fits = false;
            }
        }
        device.glyph[b] = fits ? wc : static_cast<wchar_t>(terminal_ascii_glyph(byte));
    }
}

// ---- Colours

// On 8 colours pair 0 is the only one ncurses will not define, so it is made light grey on black
// (assume_default_colors) and takes that combination, leaving 63 pairs for the other 63.
int eight_color_pair(int fg, int bg) {
    const int n = fg + 8 * bg;
    return n == 7 ? 0 : n == 0 ? 7 : n;
}

void set_up_colors() {
    device.color_kind = ColorKind::none;
    if (!has_colors() || start_color() == ERR) return;
    if (COLORS >= 0x1000000 && COLOR_PAIRS > 128) {
        device.color_kind = ColorKind::direct;
    } else if (COLORS >= 256 && COLOR_PAIRS > 128) {
        device.color_kind = ColorKind::palette;
    } else if (COLORS >= 16 && COLOR_PAIRS > 128) {
        device.color_kind = ColorKind::sixteen;
    } else if (COLORS >= 8 && COLOR_PAIRS >= 64) {
        device.color_kind = ColorKind::eight;
    } else {
        return;
    }
    if (device.color_kind == ColorKind::eight) {
        assume_default_colors(COLOR_WHITE, COLOR_BLACK);
        for (int bg = 0; bg < 8; ++bg)
            for (int fg = 0; fg < 8; ++fg) {
                const int pair = eight_color_pair(fg, bg);
                if (pair != 0) init_pair(static_cast<short>(pair), static_cast<short>(terminal_vga_to_ansi(fg)),
                                         static_cast<short>(terminal_vga_to_ansi(bg)));
            }
        return;
    }
    // Pair 0 (the notice, the area beyond the 80x25 screen) keeps the terminal's own colours; it
    // also makes the reset ncurses sends at the end of every refresh one sequence shorter.
    use_default_colors();
    // Each colour's number once: the palette search is too slow to run for every pair at start.
    for (int vga = 0; vga < 16; ++vga) {
        switch (device.color_kind) {
        case ColorKind::direct: device.vga_color[vga] = static_cast<int>(terminal_vga_rgb(vga)); break;
        case ColorKind::palette: device.vga_color[vga] = terminal_nearest_palette_index(terminal_vga_rgb(vga)); break;
        default: device.vga_color[vga] = terminal_vga_to_ansi(vga); break;
        }
    }
    for (int bg = 0; bg < 8; ++bg)
        for (int fg = 0; fg < 16; ++fg)
            init_extended_pair(1 + fg + 16 * bg, device.vga_color[fg], device.vga_color[bg]);
}

void cell_rendition(std::uint8_t attr, attr_t& attrs, int& pair) {
    const int fg = attr & 0x0F;
    const int bg = (attr >> 4) & 0x07;
    attrs = (attr & 0x80) ? A_BLINK : A_NORMAL;
    pair = 0;
    switch (device.color_kind) {
    case ColorKind::none:
        if (fg & 8) attrs |= A_BOLD;
        if (bg != 0) attrs |= A_REVERSE;
        break;
    case ColorKind::eight:
        if (fg & 8) attrs |= A_BOLD;
        pair = eight_color_pair(fg & 7, bg);
        break;
    default:
        pair = 1 + fg + 16 * bg;
        break;
    }
}

void draw_cell(int index, Cell cell) {
    attr_t attrs;
    int pair;
    cell_rendition(cell.attr, attrs, pair);
    const wchar_t text[2] = {device.glyph[cell.ch], 0};
    cchar_t cc;
    setcchar(&cc, text, attrs, 0, &pair);
    mvwadd_wch(stdscr, index / screen_columns, index % screen_columns, &cc);
}

// ---- The frame writer's view of the terminal

// The parameters of a capability's SGR sequence ("38;5;231" of ESC [ 38;5;231 m), or false when
// the capability is not one.
bool sgr_params(const char* sequence, BoundedString<24>& params) {
    if (!sequence || sequence == reinterpret_cast<const char*>(-1)) return false;
    const std::string_view s(sequence);
    if (s.size() < 4 || s.substr(0, 2) != "\x1b[" || s.back() != 'm') return false;
    const std::string_view inner = s.substr(2, s.size() - 3);
    if (inner.size() > params.capacity) return false;
    for (char c : inner)
        if (!((c >= '0' && c <= '9') || c == ';' || c == ':')) return false;
    params.assign(inner);
    return true;
}

bool capability_is(const char* name, std::string_view value) {
    const char* s = tigetstr(name);
    return s && s != reinterpret_cast<const char*>(-1) && value == s;
}

// The frame writer is used where the terminal's own description says it takes the ECMA-48
// sequences the writer sends: CSI cursor moves, line delete and insert, erase in line, and SGR
// colours. Anywhere else ncurses draws.
void set_up_writer() {
    device.own_writer = false;
    const char* cup = tigetstr("cup");
    if (!cup || cup == reinterpret_cast<const char*>(-1)) return;
    const char* home = tparm(cup, 0, 0);
    if (!home || std::string_view(home) != "\x1b[1;1H") return;
    if (!capability_is("el", "\x1b[K") || !capability_is("dl1", "\x1b[M") || !capability_is("il1", "\x1b[L"))
        return;
    FrameTerminal& t = device.writer_terminal;
    t.fg_params[frame_default_color].assign("39");
    t.bg_params[frame_default_color].assign("49");
    if (device.color_kind != ColorKind::none) {
        const char* setaf = tigetstr("setaf");
        const char* setab = tigetstr("setab");
        if (!setaf || !setab || setaf == reinterpret_cast<const char*>(-1) || setab == reinterpret_cast<const char*>(-1))
            return;
        for (int vga = 0; vga < 16; ++vga) {
            const int color =
                device.color_kind == ColorKind::eight ? terminal_vga_to_ansi(vga & 7) : device.vga_color[vga];
            if (!sgr_params(tparm(setaf, color), t.fg_params[vga])) return;
            if (!sgr_params(tparm(setab, color), t.bg_params[vga])) return;
        }
    }
    for (int attr = 0; attr < 256; ++attr) {
        const int fg = attr & 0x0F, bg = (attr >> 4) & 0x07;
        FrameLook look;
        look.blink = attr & 0x80;
        switch (device.color_kind) {
        case ColorKind::none:
            look.bold = fg & 8;
            look.reverse = bg != 0;
            break;
        case ColorKind::eight:
            look.bold = fg & 8;
            look.fg = static_cast<std::uint8_t>(fg & 7);
            look.bg = static_cast<std::uint8_t>(bg);
            break;
        default:
            look.fg = static_cast<std::uint8_t>(fg);
            look.bg = static_cast<std::uint8_t>(bg);
            break;
        }
        t.looks[static_cast<std::size_t>(attr)] = look;
    }
    for (int b = 0; b < 256; ++b) {
        char bytes[MB_LEN_MAX];
        std::mbstate_t state{};
        const std::size_t n = std::wcrtomb(bytes, device.glyph[static_cast<std::size_t>(b)], &state);
        if (n == static_cast<std::size_t>(-1) || n > 4) return;
        t.glyphs[static_cast<std::size_t>(b)].assign(std::string_view(bytes, n));
        t.blank[static_cast<std::size_t>(b)] = t.glyphs[static_cast<std::size_t>(b)] == " ";
    }
    t.back_color_erase = tigetflag("bce") > 0;
    t.column_address = capability_is("hpa", "\x1b[%i%p1%dG");
    t.row_address = capability_is("vpa", "\x1b[%i%p1%dd");
    t.right_by = capability_is("cuf", "\x1b[%p1%dC");
    t.many_lines = capability_is("dl", "\x1b[%p1%dM") && capability_is("il", "\x1b[%p1%dL");
    t.last_cell_writable = tigetflag("am") <= 0 || tigetflag("xenl") > 0;
    device.own_writer = true;
}

// Where the frame writer's bytes are put together; a whole frame always fits.
char frame_bytes[frame_writer_max_bytes];

// The terminal may have been left non-blocking by whoever shares it: a full one is waited for.
void write_all(const char* bytes, std::size_t n) {
    while (n > 0) {
        const ssize_t done = ::write(device.out_fd, bytes, n);
        if (done < 0 && errno == EINTR) continue;
        if (done < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd writable{device.out_fd, POLLOUT, 0};
            ::poll(&writable, 1, -1);
            continue;
        }
        if (done <= 0) return;
        bytes += done;
        n -= static_cast<std::size_t>(done);
    }
}

// Before ncurses writes on its own (suspend, the end): the pen back to the terminal's own and the
// cursor on the bottom row, where ncurses leaves it, which it is told, never having seen the
// writer's moves.
void release_writer() {
    if (!device.own_writer) return;
    char bytes[24];
    const int n = std::snprintf(bytes, sizeof bytes, "\x1b[m\x1b[%dH", LINES);
    write_all(bytes, static_cast<std::size_t>(n));
    device.writer_state.pen_known = false;
    device.writer_state.cursor_column = device.writer_state.cursor_row = 0;
    mvcur(LINES - 1, 0, LINES - 1, 0);
}

// ---- Drawing

void show_notice() {
    werase(stdscr);
    wattrset(stdscr, A_NORMAL);
    wmove(stdscr, 0, 0);
    char text[160];
    std::snprintf(text, sizeof text,
                  "The reader needs a terminal of at least %d columns and %d rows; this one has %d "
                  "columns and %d rows. Please enlarge it.",
                  screen_columns, screen_rows, COLS, LINES);
    // Word by word, so that a narrow terminal breaks the notice between words.
    int row = 0;
    int column = 0;
    for (const char* word = text; *word != '\0';) {
        while (*word == ' ') ++word;
        const char* end = word;
        while (*end != '\0' && *end != ' ') ++end;
        const int length = static_cast<int>(end - word);
        if (length == 0) break;
        if (column > 0 && column + 1 + length > COLS) {
            ++row;
            column = 0;
        } else if (column > 0) {
            ++column;
        }
        if (row >= LINES) break;
        mvwaddnstr(stdscr, row, column, word, std::min(length, COLS));
        column += length;
        word = end;
    }
    curs_set(0);
    device.cursor_state = 0;
    wnoutrefresh(stdscr);
    doupdate();
}

void draw_frame() {
    if (device.too_small || !device.have_frame) return;
    if (device.own_writer) {
        if (!device.drawn_valid) {
            // ncurses clears the screen (its window is blank) and sets its modes again.
            clearok(curscr, TRUE);
            wnoutrefresh(stdscr);
            doupdate();
            frame_state_cleared(device.writer_state);
            device.drawn_valid = true;
        }
        const std::size_t n = frame_writer_draw(device.writer_terminal, device.writer_state, device.frame,
                                                device.cursor_visible, device.cursor_column, device.cursor_row,
                                                frame_bytes);
        write_all(frame_bytes, n);
        const int visible = device.cursor_visible ? 1 : 0;
        if (visible != device.cursor_state) {
            curs_set(visible);
            device.cursor_state = visible;
        }
        return;
    }
    for (int i = 0; i < screen_columns * screen_rows; ++i)
        if (!device.drawn_valid || device.frame[i] != device.drawn[i]) draw_cell(i, device.frame[i]);
    device.drawn = device.frame;
    device.drawn_valid = true;
    const int visible = device.cursor_visible ? 1 : 0;
    if (visible != device.cursor_state) {
        curs_set(visible);
        device.cursor_state = visible;
    }
    // A hidden cursor need not be put anywhere: ncurses then spares the moves.
    leaveok(stdscr, visible ? FALSE : TRUE);
    if (visible) wmove(stdscr, device.cursor_row - 1, device.cursor_column - 1);
    wnoutrefresh(stdscr);
    doupdate();
}

// Takes the terminal's size now; a smaller one gets the notice until it is enlarged.
void take_size() {
    // ncurses is about to clear, and it thinks the pen is its own plain one.
    if (device.own_writer && device.started) {
        write_all("\x1b[m", 3);
        device.writer_state.pen_known = false;
    }
    winsize size{};
    if (::ioctl(device.out_fd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0)
        resizeterm(size.ws_row, size.ws_col);
    device.too_small = COLS < screen_columns || LINES < screen_rows;
    device.writer_terminal.exact_size = COLS == screen_columns && LINES == screen_rows;
    device.drawn_valid = false;
    werase(stdscr);
    clearok(curscr, TRUE);
    if (device.too_small) {
        show_notice();
    } else {
        device.cursor_state = -1;
        if (device.have_frame) {
            draw_frame();
        } else {
            wnoutrefresh(stdscr);
            doupdate();
            // The screen is clear: the first frame need not clear it again.
            if (device.own_writer) {
                frame_state_cleared(device.writer_state);
                device.drawn_valid = true;
            }
        }
    }
}

void suspend() {
    release_writer();
    endwin();
    if (device.have_original) ::tcsetattr(device.out_fd, TCSADRAIN, &device.original);
    ::signal(SIGTSTP, SIG_DFL);
    sigset_t tstp;
    sigemptyset(&tstp);
    sigaddset(&tstp, SIGTSTP);
    ::sigprocmask(SIG_UNBLOCK, &tstp, nullptr);
    ::raise(SIGTSTP);
    // Here again after SIGCONT.
    install_handler(SIGTSTP);
    device.cursor_state = -1;
    take_size();
    resize_flag = 0;  // the SIGCONT that woke us asks for the redraw just done
}

// ---- Keys

void push_keys(const DecodedKeys& decoded) {
    for (int i = 0; i < decoded.count; ++i) {
        if (device.key_count == static_cast<int>(device.keys.size())) return;
        device.keys[(device.key_head + device.key_count++) % device.keys.size()] = decoded.keys[i];
    }
}

int pop_key() {
    const int key = device.keys[device.key_head];
    device.key_head = (device.key_head + 1) % static_cast<int>(device.keys.size());
    --device.key_count;
    return key;
}

void drain_wake_pipe() {
    char buffer[64];
    while (::read(wake_pipe[0], buffer, sizeof buffer) > 0) {
    }
}

// Waits for input, a signal or the end of an escape wait; handles the signals.
void wait_for_keys() {
    while (device.key_count == 0) {
        drain_wake_pipe();
        if (end_signal) terminal_end(128 + end_signal, {});
        if (break_flag) return;
        if (suspend_flag) {
            suspend_flag = 0;
            suspend();
            continue;
        }
        if (resize_flag) {
            resize_flag = 0;
            take_size();
            continue;
        }
        // While the notice stands the input is not read: keys wait in the terminal until the
        // screen is large enough. Ctrl-C still comes as SIGINT.
        pollfd fds[2] = {{wake_pipe[0], POLLIN, 0}, {device.in_fd, POLLIN, 0}};
        const int count = device.too_small ? 1 : 2;
        int timeout = -1;
        if (key_decoder_lone_escape(device.decoder)) timeout = escape_wait_ms;
        else if (key_decoder_pending(device.decoder)) timeout = sequence_wait_ms;
        const int ready = ::poll(fds, static_cast<nfds_t>(count), device.too_small ? -1 : timeout);
        if (ready < 0) continue;  // a signal: looked at above
        if (ready == 0) {
            push_keys(key_decoder_idle(device.decoder));
            continue;
        }
        if (count == 2 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
            unsigned char buffer[64];
            const ssize_t n = ::read(device.in_fd, buffer, sizeof buffer);
            if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
                // The terminal has gone (a lost link that sent no SIGHUP).
                terminal_end(128 + SIGHUP, {});
            }
            for (ssize_t i = 0; i < n; ++i) push_keys(key_decoder_feed(device.decoder, buffer[i]));
        }
    }
}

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

[[noreturn]] void fail_to_start(const char* message) {
    std::fprintf(stderr, "quillmere: %s\n", message);
    std::exit(1);
}

}  // namespace

void terminal_start() {
    if (!open_terminal()) fail_to_start("needs a terminal to run in.");
    device.have_original = ::tcgetattr(device.in_fd, &device.original) == 0;
    if (::pipe(wake_pipe) != 0) fail_to_start("cannot set up its signals.");
    for (int fd : wake_pipe) {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    // Installed before ncurses starts, so it leaves these signals to us: its own handlers would
    // end the process without the reader's end.
    for (int sig : handled_signals) install_handler(sig);

    choose_locale();
    choose_glyphs();
    const char* term = std::getenv("TERM");
    if (!term || !*term) fail_to_start("TERM is not set, so the terminal's type is not known.");
    device.screen = newterm(nullptr, device.out, device.in);
    if (!device.screen) {
        std::fprintf(stderr, "quillmere: the terminal type \"%s\" is not known here.\n", term);
        std::exit(1);
    }
    const char* cursor_address = tigetstr("cup");
    if (!cursor_address || cursor_address == reinterpret_cast<char*>(-1)) {
        endwin();
        if (device.have_original) ::tcsetattr(device.out_fd, TCSADRAIN, &device.original);
        std::fprintf(stderr, "quillmere: the terminal type \"%s\" cannot place the cursor; the reader needs "
                     "a full-screen terminal.\n", term);
        std::exit(1);
    }
    device.started = true;
    cbreak();
    noecho();
    nonl();
    keypad(stdscr, TRUE);  // the cursor keys in application mode; the decoder knows both modes
    typeahead(-1);
    idlok(stdscr, TRUE);
    idcok(stdscr, TRUE);
    scrollok(stdscr, FALSE);
    set_up_colors();
    set_up_writer();
    curs_set(0);
    device.cursor_state = 0;
    take_size();
}

void terminal_show(const CellScreen& cells, int cursor_column, int cursor_row, bool cursor_visible) {
    device.frame = cells;
    device.cursor_column = cursor_column;
    device.cursor_row = cursor_row;
    device.cursor_visible = cursor_visible;
    device.have_frame = true;
    if (!device.started || device.ending) return;
    if (resize_flag) {
        resize_flag = 0;
        take_size();
        return;
    }
    draw_frame();
}

int terminal_read_key() {
    if (!device.started) return terminal_break;
    while (true) {
        if (break_flag) return terminal_break;
        if (device.key_count > 0) {
            const int key = pop_key();
            if (key == terminal_break) {
                break_flag = 1;
                return terminal_break;
            }
            return key;
        }
        wait_for_keys();
    }
}

void terminal_bell() {
    if (device.started && !device.ending) beep();
}

bool terminal_break_requested() { return break_flag != 0; }

void terminal_end(int status, std::string_view final_lines) {
    // No signal may come between here and the exit: the terminal is being given back.
    sigset_t all;
    sigfillset(&all);
    ::sigprocmask(SIG_BLOCK, &all, nullptr);
    FILE* out = stdout;
    if (device.started && !device.ending) {
        device.ending = true;
        release_writer();
        endwin();
        if (device.have_original) ::tcsetattr(device.out_fd, TCSADRAIN, &device.original);
        out = device.out;
    }
    if (!final_lines.empty()) std::fwrite(final_lines.data(), 1, final_lines.size(), out);
    std::fflush(out);
    std::exit(status);
}
