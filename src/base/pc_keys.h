// The PC's key codes as read_key gives them, named once for every part: the character codes of the
// keys that act (Enter, Backspace, Esc, Tab) and the scan codes that follow the 0 of an extended key.
// A capital letter whose code equals a scan code acts like that key ("H" is Up, "P" is Down).
#pragma once

#include <cstdint>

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
