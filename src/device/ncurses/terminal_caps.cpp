// SPDX-License-Identifier: MIT
// The terminal's capabilities, read once from its terminfo description. The one place that asks
// terminfo and that knows its absent (null) and cancelled ((char*)-1) strings; it defines no
// colour pairs and draws nothing.
#include "device/ncurses/terminal_caps.h"

#include "device/ncurses/terminal_curses.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

// The capability's string, or nullptr where it is absent or cancelled.
const char* capability(const char* name) {
    const char* s = tigetstr(name);
    return s == reinterpret_cast<const char*>(-1) ? nullptr : s;
}

bool capability_is(const char* name, std::string_view value) {
    const char* s = capability(name);
    return s && value == s;
}

bool flag(const char* name) { return tigetflag(name) > 0; }

// A direct-colour terminal's counts, the most any terminal has.
constexpr int most_colors = 0x1000000;
constexpr int most_pairs = 0x10000;

TerminalColorKind color_kind(int colors, int pairs) {
    if (colors >= 0x1000000 && pairs > 128) return TerminalColorKind::direct;
    if (colors >= 256 && pairs > 128) return TerminalColorKind::palette;
    if (colors >= 16 && pairs > 128) return TerminalColorKind::sixteen;
    if (colors >= 8 && pairs >= 64) return TerminalColorKind::eight;
    return TerminalColorKind::none;
}

// The terminal's colours as its description counts them, which are what ncurses' own colours
// count once started. ncurses sets up every colour and pair the description counts when its
// colours start: for a crafted count of 2^31 that takes minutes, or all memory. Such counts are
// capped, and ncurses' colours are never started; the frame writer sends colours without them.
// Whether the terminal has colours, as ncurses' has_colors() tells once its screen is started:
// counts of colours and pairs, and a way to set them.
bool has_colors_described() {
    return tigetnum("colors") >= 0 && tigetnum("pairs") >= 0 &&
           ((capability("setaf") && capability("setab")) || (capability("setf") && capability("setb")) ||
            capability("scp"));
}

void read_colors(TerminalCaps& caps) {
    if (!has_colors_described()) return;
    const int colors = tigetnum("colors"), pairs = tigetnum("pairs");
    caps.color_kind = color_kind(std::min(colors, most_colors), std::min(pairs, most_pairs));
    caps.colors_startable = colors <= most_colors && pairs <= most_pairs;
}

// The parameters of a capability's SGR sequence ("38;5;231" of ESC [ 38;5;231 m), or false when
// the sequence is not one.
bool sgr_params(const char* sequence, BoundedString<24>& params) {
    if (!sequence) return false;
    const std::string_view s(sequence);
    if (s.size() < 4 || s.substr(0, 2) != "\x1b[" || s.back() != 'm') return false;
    const std::string_view inner = s.substr(2, s.size() - 3);
    if (inner.size() > params.capacity) return false;
    for (char c : inner)
        if (!((c >= '0' && c <= '9') || c == ';' || c == ':')) return false;
    params.assign(inner);
    return true;
}

// The parameters of setaf's or setab's sequence for `color` (`ground` '3' for setaf, '4' for
// setab) worked out directly where the capability is one of the two forms nearly every
// description has: the eight colours' "\E[3%p1%dm", and the 256 colours' that sends 30-37, 90-97
// and 38;5;n. False for any other form, which terminfo's own interpreter reads (at some thousands
// of instructions a colour).
bool usual_color_params(const char* capability, char ground, int color, BoundedString<24>& params) {
    const std::string_view s(capability);
    const char eight[] = {'\x1b', '[', ground, '%', 'p', '1', '%', 'd', 'm'};
    const bool background = ground == '4';
    const std::string_view palette = background
        ? "\x1b[%?%p1%{8}%<%t4%p1%d%e%p1%{16}%<%t10%p1%{8}%-%d%e48;5;%p1%d%;m"
        : "\x1b[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m";
    char text[24];
    int n = -1;
    if (s == std::string_view(eight, sizeof eight) && color >= 0 && color < 10) {
        n = std::snprintf(text, sizeof text, "%c%d", ground, color);
    } else if (s == palette && color >= 0) {
        if (color < 8) n = std::snprintf(text, sizeof text, "%c%d", ground, color);
        else if (color < 16) n = std::snprintf(text, sizeof text, "%s%d", background ? "10" : "9", color - 8);
        else n = std::snprintf(text, sizeof text, "%s;5;%d", background ? "48" : "38", color);
    }
    if (n <= 0 || static_cast<std::size_t>(n) > params.capacity) return false;
    params.assign(std::string_view(text, static_cast<std::size_t>(n)));
    return true;
}

// The SGR parameters of a colour's sequence, as the capability gives it.
bool color_params(const char* capability, char ground, int color, BoundedString<24>& params) {
    return usual_color_params(capability, ground, color, params) || sgr_params(tiparm(capability, color), params);
}

}  // namespace

bool terminal_caps_start_ncurses_colors(TerminalCaps& caps) {
    if (!caps.colors_startable || curses().start_color() == ERR) return false;
    caps.ncurses_colors = true;
    return true;
}

bool terminal_caps_no_color_asked() {
    const char* no_color = std::getenv("NO_COLOR");
    return no_color && *no_color;
}

TerminalCaps terminal_caps_read(const char* term, bool no_color) {
    TerminalCaps caps;
    const char* cup = capability("cup");
    caps.cursor_address = cup != nullptr;
    caps.cursor_address_sequence = cup;
    caps.scroll_region = capability("csr");
    if (!no_color) read_colors(caps);
    // Each colour's number once: the palette search is too slow to run for every pair at start.
    for (int vga = 0; vga < 16; ++vga) caps.color_number[static_cast<std::size_t>(vga)] = terminal_color_number(caps.color_kind, vga);
    caps.set_foreground = capability("setaf");
    caps.set_background = capability("setab");
    const char* home = cup ? tiparm(cup, 0, 0) : nullptr;
    caps.speaks_ecma48 = home && std::string_view(home) == "\x1b[1;1H" && capability_is("el", "\x1b[K") &&
                         capability_is("dl1", "\x1b[M") && capability_is("il1", "\x1b[L");
    caps.back_color_erase = flag("bce");
    caps.last_cell_writable = !flag("am") || flag("xenl");
    caps.column_address = capability_is("hpa", "\x1b[%i%p1%dG");
    caps.row_address = capability_is("vpa", "\x1b[%i%p1%dd");
    caps.right_by = capability_is("cuf", "\x1b[%p1%dC");
    caps.many_lines = capability_is("dl", "\x1b[%p1%dM") && capability_is("il", "\x1b[%p1%dL");
    caps.set_cursor_shape = capability("Ss");
    caps.reset_cursor_shape = capability("Se");
    if (!caps.set_cursor_shape || !caps.reset_cursor_shape) caps.set_cursor_shape = caps.reset_cursor_shape = nullptr;
    caps.dim = capability_is("dim", "\x1b[2m");
    caps.scroll_region_csi = capability_is("csr", "\x1b[%i%p1%d;%p2%dr");
    caps.erase_chars_csi = capability_is("ech", "\x1b[%p1%dX");
    caps.tmux = term && std::string_view(term).substr(0, 4) == "tmux";
    caps.cursor_normal = capability("cnorm");
    caps.exit_ca_mode = capability("rmcup");
    caps.keypad_local = capability("rmkx");
    caps.keypad_transmit = capability("smkx");
    caps.orig_pair = capability("op");
    caps.enter_ca_mode = capability("smcup");
    caps.exit_attribute_mode = capability("sgr0");
    caps.clear_screen = capability("clear");
    caps.cursor_invisible = capability("civis");
    caps.exit_insert_mode = capability("rmir");
    if (capability("smam") && capability("rmam")) caps.enter_am_mode = flag("am") ? capability("smam") : capability("rmam");
    caps.bell = capability("bel");
    caps.flash_screen = capability("flash");
    if (const char* smcup = capability("smcup"); smcup && *smcup && caps.exit_ca_mode) {
        const std::string_view leave(caps.exit_ca_mode);
        for (std::string_view mode : {"\x1b[?1049l", "\x1b[?1047l", "\x1b[?47l"})
            caps.leaves_alternate_screen = caps.leaves_alternate_screen || leave.find(mode) != std::string_view::npos;
    }
    return caps;
}

bool terminal_caps_frame_terminal(const TerminalCaps& caps, const FrameGlyphs& glyphs, FrameTerminal& t) {
    if (!caps.speaks_ecma48) return false;
    FrameColorParams fg{}, bg{};
    if (caps.color_kind != TerminalColorKind::none) {
        if (!caps.set_foreground || !caps.set_background) return false;
        for (std::size_t vga = 0; vga < 16; ++vga) {
            const int color = caps.color_number[vga];
            if (!color_params(caps.set_foreground, '3', color, fg[vga])) return false;
            if (!color_params(caps.set_background, '4', color, bg[vga])) return false;
        }
    }
    t = frame_terminal_make(caps.color_kind, fg, bg, glyphs);
    t.back_color_erase = caps.back_color_erase;
    t.last_cell_writable = caps.last_cell_writable;
    t.column_address = caps.column_address;
    t.row_address = caps.row_address;
    t.right_by = caps.right_by;
    t.many_lines = caps.many_lines;
    t.scroll_region = caps.scroll_region_csi;
    t.erase_chars = caps.erase_chars_csi;
    t.dim = caps.dim;
    t.solid_blocks = true;
    if (caps.tmux) {
        // tmux fills the cells it erases, inserts and scrolls in with the pen's background (its
        // own grid does, and it redraws them so on a terminal of its own that does not), though
        // its descriptions say nothing of it.
        t.back_color_erase = true;
        // For each scroll of rows in a region tmux sets its own region and moves the cursor, and
        // at the end of the update gives the region back and moves the cursor again: ESC [ t ; b r
        // twice and two absolute moves, some 30 bytes on its terminal, whether the writer's region
        // was kept or not. A line delete and insert reaches it as the same two operations.
        t.region_cost = 30;
    }
    return true;
}
