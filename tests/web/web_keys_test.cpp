// SPDX-License-Identifier: MIT
// The page's key events as PC key codes: each row an event as a browser reports it and the code a
// PC keyboard gives for the same key, or no key where the key is the browser's.
#include <gtest/gtest.h>

#include <string_view>

#include "terminal/terminal.h"
#include "device/web/web_keys.h"

namespace {

// Runs a table of key events through web_key_code and compares each result with the code expected
// for it. A row holds the event's key, code and modifiers and whether a field is taking text, so
// one key can appear twice with different answers. Expected values are plain character codes,
// terminal_break, web_no_key, or a scan code that ext() marks with terminal_extended_key. That
// mark matters because the numbers overlap: Up is ext(72), while capital H is plain 72.
constexpr int ext(int scan) { return terminal_extended_key | scan; }

// The fields are filled by position, so a new one belongs at the end with a default, or the
// existing rows shift or stop compiling.
struct KeyCase {
    const char* name;
    // The character typed, as UTF-8, or the name of a key such as "Enter". One character may take
    // several bytes: e acute is C3 A9, yet gives the single code 0x82.
    std::string_view key;
    // The key's position, whatever the layout. Alt goes by it: key "z" at KeyY expects ext(21),
    // the scan code of Y. Ctrl in a field goes by the character instead: "q" at KeyA expects 17,
    // q's place in the alphabet.
    std::string_view code;
    // Flags joined with |, 0 for none. Ctrl and Alt together count as AltGr, so "@" still types
    // itself.
    int modifiers;
    int expected;
    bool typing = false;  // a field waits for its text
};

// Names the last value of a row; rows without it take typing as false.
constexpr bool in_field = true;

// Several rows guard a boundary. Digits count from 1, so Alt 1 is 120 and Alt 0 comes last, 120 +
// 9 = 129. The bytes C0 A0 would decode to 32 if overlong forms were let through, and must not
// become a space. The up arrow glyph is 24 in code page 437, which would read as Ctrl X, so it
// gives no key. Tab is 9 in a field and no key outside one.
const KeyCase key_cases[] = {
    {"up", "ArrowUp", "ArrowUp", 0, ext(72)},
    {"down", "ArrowDown", "ArrowDown", 0, ext(80)},
    {"left", "ArrowLeft", "ArrowLeft", 0, ext(75)},
    {"right", "ArrowRight", "ArrowRight", 0, ext(77)},
    {"page up", "PageUp", "PageUp", 0, ext(73)},
    {"page down", "PageDown", "PageDown", 0, ext(81)},
    {"home", "Home", "Home", 0, ext(71)},
    {"end", "End", "End", 0, ext(79)},
    {"shifted arrow is the arrow", "ArrowDown", "ArrowDown", web_shift, ext(80)},
    {"up in a field", "ArrowUp", "ArrowUp", 0, ext(72), in_field},
    {"enter", "Enter", "Enter", 0, 13},
    {"esc", "Escape", "Escape", 0, 27},
    {"backspace", "Backspace", "Backspace", 0, 8},
    {"f1", "F1", "F1", 0, ext(59)},
    {"f10", "F10", "F10", 0, ext(68)},
    {"shift f1", "F1", "F1", web_shift, ext(84)},
    {"alt f2", "F2", "F2", web_alt, ext(105)},
    {"not a function key", "F0", "", 0, web_no_key},
    {"alt q by position", "q", "KeyQ", web_alt, ext(16)},
    {"alt m", "m", "KeyM", web_alt, ext(50)},
    {"alt on another layout takes the position", "z", "KeyY", web_alt, ext(21)},
    {"alt 1", "1", "Digit1", web_alt, ext(120)},
    {"alt 0", "0", "Digit0", web_alt, ext(129)},
    {"alt with a sign is no key", "-", "Minus", web_alt, web_no_key},
    {"ctrl break is the break", "Cancel", "Pause", web_ctrl, terminal_break},
    {"ctrl pause is the break", "Pause", "Pause", web_ctrl, terminal_break},
    {"ctrl break in a field is the break", "Cancel", "Pause", web_ctrl, terminal_break, in_field},
    {"letter", "h", "KeyH", 0, 'h'},
    {"capital h, the code of up", "H", "KeyH", web_shift, 'H'},
    {"space", " ", "Space", 0, 32},
    {"e acute is 0x82", "\xC3\xA9", "KeyE", 0, 0x82},
    {"pound sign is 0x9C", "\xC2\xA3", "Digit3", web_shift, 0x9C},
    {"altgr character", "\xE2\x82\xAC", "KeyE", web_alt_graph, web_no_key},  // the euro sign: none in the table
    {"ctrl alt as altgr types", "@", "KeyQ", web_ctrl | web_alt, '@'},
    {"block from a paste", "\xE2\x96\x88", "", 0, 0xDB},
    {"arrow glyph would be a control code", "\xE2\x86\x91", "", 0, web_no_key},
    {"two characters are no key", "ab", "", 0, web_no_key},
    {"broken utf-8", "\xC3", "", 0, web_no_key},
    {"overlong utf-8", "\xC0\xA0", "", 0, web_no_key},
    {"dead key", "Dead", "BracketLeft", 0, web_no_key},
    {"a phone's unnamed key", "Unidentified", "", 0, web_no_key},
    {"modifier alone", "Shift", "ShiftLeft", web_shift, web_no_key},

    // What a field types with Ctrl and Tab.
    {"ctrl a in a field", "a", "KeyA", web_ctrl, 1, in_field},
    {"ctrl z with shift in a field", "Z", "KeyZ", web_ctrl | web_shift, 26, in_field},
    {"ctrl letter of the layout in a field", "q", "KeyA", web_ctrl, 17, in_field},
    {"ctrl c in a field is its code", "c", "KeyC", web_ctrl, 3, in_field},
    {"ctrl enter in a field is line feed", "Enter", "Enter", web_ctrl, 10, in_field},
    {"ctrl backspace in a field", "Backspace", "Backspace", web_ctrl, 127, in_field},
    {"ctrl with a sign is no key in a field", "=", "Equal", web_ctrl, web_no_key, in_field},
    {"tab in a field", "Tab", "Tab", 0, 9, in_field},
    {"shift tab in a field", "Tab", "Tab", web_shift, ext(15), in_field},

    // The browser's own keys, left to it.
    {"ctrl c copies", "c", "KeyC", web_ctrl, web_no_key},
    {"ctrl r reloads", "r", "KeyR", web_ctrl, web_no_key},
    {"ctrl l", "l", "KeyL", web_ctrl, web_no_key},
    {"ctrl f finds", "f", "KeyF", web_ctrl, web_no_key},
    {"ctrl shift i", "I", "KeyI", web_ctrl | web_shift, web_no_key},
    {"ctrl enter", "Enter", "Enter", web_ctrl, web_no_key},
    {"ctrl page down changes tabs", "PageDown", "PageDown", web_ctrl, web_no_key},
    {"ctrl page down in a field", "PageDown", "PageDown", web_ctrl, web_no_key, in_field},
    {"alt left goes back", "ArrowLeft", "ArrowLeft", web_alt, web_no_key},
    {"alt right in a field", "ArrowRight", "ArrowRight", web_alt, web_no_key, in_field},
    {"f5 reloads", "F5", "F5", 0, web_no_key},
    {"f5 in a field", "F5", "F5", 0, web_no_key, in_field},
    {"ctrl f5", "F5", "F5", web_ctrl, web_no_key},
    {"ctrl f10", "F10", "F10", web_ctrl, web_no_key},
    {"f11 is full screen", "F11", "F11", 0, web_no_key},
    {"f12 is the tools", "F12", "F12", 0, web_no_key},
    {"alt f12", "F12", "F12", web_alt, web_no_key},
    {"tab leaves the page", "Tab", "Tab", 0, web_no_key},
    {"shift tab", "Tab", "Tab", web_shift, web_no_key},
    {"meta belongs to the browser", "r", "KeyR", web_meta, web_no_key},
    {"meta in a field", "v", "KeyV", web_meta, web_no_key, in_field},
};

TEST(WebKeys, EventsGiveThePcCodes) {
    for (const KeyCase& row : key_cases) {
        // The rows share one assertion, so a failure needs the row's name to tell which event it
        // was.
        SCOPED_TRACE(row.name);
        // EXPECT rather than ASSERT lets the remaining rows run after a mismatch.
        EXPECT_EQ(web_key_code(row.key, row.code, row.modifiers, row.typing), row.expected);
    }
}

}  // namespace
