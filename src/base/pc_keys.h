// The PC's key codes as read_key gives them, named once for every part: the character codes of the
// keys that act (Enter, Backspace, Esc, Tab) and the scan codes that follow the 0 of an extended key.
// A capital letter whose code equals a scan code acts like that key ("H" is Up, "P" is Down).
#pragma once

#include <cstdint>

namespace key {
constexpr std::uint8_t backspace = 8, tab = 9, enter = 13, escape = 27;
}

namespace scan {
constexpr std::uint8_t f1 = 59, f10 = 68, home = 71, up = 72, page_up = 73, left = 75, right = 77,
                       end = 79, down = 80, page_down = 81, insert = 82, del = 83, f11 = 133, f12 = 134;
}
