// SPDX-License-Identifier: MIT
// The PC's key codes as read_key gives them, named once for every part: the character codes of the
// keys that act (Enter, Backspace, Esc, Tab), the scan codes that follow the 0 of an extended key,
// and the one key table: each named key's name, code and browser name, and the rules of Alt and
// Ctrl with a key. The terminal's key decoder, the browser's key table, quillmere-shot's key names
// and the tests' and benchmarks' walks all take their keys from here. A capital letter whose code
// equals a scan code acts like that key ("H" is Up, "P" is Down).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

// What the device gives for a key (terminal_read_key): a character code 0-255, an extended key as
// terminal_extended_key plus its PC scan code, or terminal_break when a break (Ctrl-C, SIGINT) was
// requested.
constexpr int terminal_extended_key = 0x100;
constexpr int terminal_break = -1;

namespace key {
constexpr std::uint8_t backspace = 8, tab = 9, enter = 13, escape = 27;
// Ctrl-L: the terminal's own "draw it all again", which the device keeps for itself.
constexpr std::uint8_t ctrl_l = 12;
}

namespace scan {
constexpr std::uint8_t f1 = 59, f10 = 68, home = 71, up = 72, page_up = 73, left = 75, right = 77,
                       end = 79, down = 80, page_down = 81, insert = 82, del = 83, f11 = 133, f12 = 134;
// Alt and a key: the letters give their keys' own scan codes, row by row of the keyboard (Alt+Q to
// Alt+P, Alt+A to Alt+L, Alt+Z to Alt+M), the digits 120 (Alt+1) to 129 (Alt+0); then Alt+- and
// Alt+=, and the punctuation keys of the enhanced keyboard.
constexpr std::uint8_t alt_q = 16, alt_p = 25, alt_a = 30, alt_l = 38, alt_z = 44, alt_m = 50, alt_1 = 120,
                       alt_0 = 129, alt_minus = 130, alt_equals = 131, alt_left_bracket = 26,
                       alt_right_bracket = 27, alt_semicolon = 39, alt_quote = 40, alt_backquote = 41,
                       alt_backslash = 43, alt_comma = 51, alt_period = 52, alt_slash = 53;
}

// An extended key: terminal_extended_key and the key's scan code.
constexpr int pc_extended(int scan_code) { return terminal_extended_key | scan_code; }

namespace scan {
// The letter keys' own scan codes, A to Z, which Alt and the letter give.
constexpr std::array<std::uint8_t, 26> letters = {alt_a, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, alt_l, alt_m,
                                                  49, 24, alt_p, alt_q, 19, 31, 20, 22, 47, 17, 45, 21, alt_z};
static_assert(letters['b' - 'a'] == alt_z + 4 && letters['w' - 'a'] == alt_q + 1);
}

// A key that has a name: as the tools and the tests call it, its code, and the name a browser
// gives it (the keyboard event's key).
struct PcKey {
    std::string_view name;
    int code;
    std::string_view browser;
};

inline constexpr PcKey pc_key_table[] = {
    {"Up", pc_extended(scan::up), "ArrowUp"},
    {"Down", pc_extended(scan::down), "ArrowDown"},
    {"Left", pc_extended(scan::left), "ArrowLeft"},
    {"Right", pc_extended(scan::right), "ArrowRight"},
    {"PgUp", pc_extended(scan::page_up), "PageUp"},
    {"PgDn", pc_extended(scan::page_down), "PageDown"},
    {"Home", pc_extended(scan::home), "Home"},
    {"End", pc_extended(scan::end), "End"},
    {"Insert", pc_extended(scan::insert), "Insert"},
    {"Delete", pc_extended(scan::del), "Delete"},
    {"Enter", key::enter, "Enter"},
    {"Esc", key::escape, "Escape"},
    {"Backspace", key::backspace, "Backspace"},
    {"Tab", key::tab, "Tab"},
    {"F1", pc_extended(scan::f1), "F1"},
    {"F2", pc_extended(scan::f1 + 1), "F2"},
    {"F3", pc_extended(scan::f1 + 2), "F3"},
    {"F4", pc_extended(scan::f1 + 3), "F4"},
    {"F5", pc_extended(scan::f1 + 4), "F5"},
    {"F6", pc_extended(scan::f1 + 5), "F6"},
    {"F7", pc_extended(scan::f1 + 6), "F7"},
    {"F8", pc_extended(scan::f1 + 7), "F8"},
    {"F9", pc_extended(scan::f1 + 8), "F9"},
    {"F10", pc_extended(scan::f10), "F10"},
    {"F11", pc_extended(scan::f11), "F11"},
    {"F12", pc_extended(scan::f12), "F12"},
};

// The key of the table called `name`, in any case; nullptr when none is.
constexpr const PcKey* pc_key_named(std::string_view name) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (const PcKey& key : pc_key_table) {
        if (key.name.size() != name.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < name.size() && same; ++i) same = lower(key.name[i]) == lower(name[i]);
        if (same) return &key;
    }
    return nullptr;
}

// The key of the table a browser names `browser` (exactly); nullptr when none is.
constexpr const PcKey* pc_key_of_browser(std::string_view browser) {
    for (const PcKey& key : pc_key_table)
        if (key.browser == browser) return &key;
    return nullptr;
}

// The key of the table whose code is `code`; nullptr when none is.
constexpr const PcKey* pc_key_of_code(int code) {
    for (const PcKey& key : pc_key_table)
        if (key.code == code) return &key;
    return nullptr;
}

// The key called `name` and its code, for keys written by name in the code: a name the table lacks
// does not compile.
consteval int pc_key_code(std::string_view name) { return pc_key_named(name)->code; }
consteval const PcKey& pc_key(std::string_view name) { return *pc_key_named(name); }

// Alt and the key that types `c` on a PC keyboard, shifted or not: 0 and the key's scan code (the
// letters their keys' own, the digits 120-129, then the punctuation keys); Alt+Space is a blank,
// as the PC gives it; 0 for a character that no key types.
constexpr int pc_alt_key(char c) {
    if (c >= 'a' && c <= 'z') return pc_extended(scan::letters[static_cast<std::size_t>(c - 'a')]);
    if (c >= 'A' && c <= 'Z') return pc_extended(scan::letters[static_cast<std::size_t>(c - 'A')]);
    if (c >= '1' && c <= '9') return pc_extended(scan::alt_1 + (c - '1'));
    switch (c) {
    case ' ': return ' ';
    case '0': case ')': return pc_extended(scan::alt_0);
    case '!': return pc_extended(scan::alt_1);
    case '@': return pc_extended(scan::alt_1 + 1);
    case '#': return pc_extended(scan::alt_1 + 2);
    case '$': return pc_extended(scan::alt_1 + 3);
    case '%': return pc_extended(scan::alt_1 + 4);
    case '^': return pc_extended(scan::alt_1 + 5);
    case '&': return pc_extended(scan::alt_1 + 6);
    case '*': return pc_extended(scan::alt_1 + 7);
    case '(': return pc_extended(scan::alt_1 + 8);
    case '-': case '_': return pc_extended(scan::alt_minus);
    case '=': case '+': return pc_extended(scan::alt_equals);
    case '[': case '{': return pc_extended(scan::alt_left_bracket);
    case ']': case '}': return pc_extended(scan::alt_right_bracket);
    case ';': case ':': return pc_extended(scan::alt_semicolon);
    case '\'': case '"': return pc_extended(scan::alt_quote);
    case '`': case '~': return pc_extended(scan::alt_backquote);
    case '\\': case '|': return pc_extended(scan::alt_backslash);
    case ',': case '<': return pc_extended(scan::alt_comma);
    case '.': case '>': return pc_extended(scan::alt_period);
    case '/': case '?': return pc_extended(scan::alt_slash);
    default: return 0;
    }
}

// Ctrl and a letter, either case: its control code 1-26, but Ctrl-C, which is the break; 0 for
// anything that is no letter.
constexpr int pc_ctrl_key(char letter) {
    const char c = letter >= 'a' && letter <= 'z' ? static_cast<char>(letter - 'a' + 'A') : letter;
    if (c < 'A' || c > 'Z') return 0;
    return c == 'C' ? terminal_break : c - 'A' + 1;
}
