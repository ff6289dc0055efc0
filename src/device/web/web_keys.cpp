// SPDX-License-Identifier: MIT
// The PC's scan codes for the keys a browser names, and the rules for Ctrl and Alt. Alt with a
// letter or digit gives the scan code of the key's position, as the PC's keyboard does whatever
// the layout; Ctrl with a letter gives its control code.
#include "device/web/web_keys.h"

#include <cstdint>
#include <optional>

#include "base/cp437.h"
#include "base/pc_keys.h"
#include "base/utf8.h"
#include "terminal/terminal.h"

namespace {

// F1-F10 are 59-68 alone, 84-93 with Shift, 94-103 with Ctrl, 104-113 with Alt; F11 and F12 are
// 133 and 134, then 135, 137 and 139 onwards.
int function_key(int number, int modifiers) {
    const int group = (modifiers & web_alt) ? 3 : (modifiers & web_ctrl) ? 2 : (modifiers & web_shift) ? 1 : 0;
    if (number <= 10) return pc_extended(scan::f1 + number - 1 + (group == 0 ? 0 : 15 + 10 * group));
    return pc_extended(scan::f11 + number - 11 + 2 * group);
}

// The number of "F1" to "F12", or 0.
int function_number(std::string_view key) {
    if (key.size() < 2 || key.size() > 3 || key[0] != 'F') return 0;
    int number = 0;
    for (char c : key.substr(1)) {
        if (c < '0' || c > '9') return 0;
        number = number * 10 + (c - '0');
    }
    return number >= 1 && number <= 12 && key[1] != '0' ? number : 0;
}

// The letter key's index 0-25 from a code such as "KeyQ", or -1.
int letter_position(std::string_view code) {
    if (code.size() == 4 && code.substr(0, 3) == "Key" && code[3] >= 'A' && code[3] <= 'Z') return code[3] - 'A';
    return -1;
}

// The digit of a code such as "Digit7", or -1.
int digit_position(std::string_view code) {
    if (code.size() == 6 && code.substr(0, 5) == "Digit" && code[5] >= '0' && code[5] <= '9') return code[5] - '0';
    return -1;
}

// The lower-case letter of a key named by one letter, or 0.
char letter_of(std::string_view key) {
    if (key.size() != 1) return 0;
    const char c = key[0];
    if (c >= 'a' && c <= 'z') return c;
    if (c >= 'A' && c <= 'Z') return static_cast<char>(c - 'A' + 'a');
    return 0;
}

}  // namespace

int web_key_code(std::string_view key, std::string_view code, int modifiers, bool typing) {
    if (modifiers & web_meta) return web_no_key;
    // Ctrl and Alt together without AltGr are still a typed character on layouts that type
    // through AltGr that way.
    const bool alt_graph = (modifiers & web_alt_graph) || ((modifiers & web_ctrl) && (modifiers & web_alt));
    const bool ctrl = (modifiers & web_ctrl) && !alt_graph;
    const bool alt = (modifiers & web_alt) && !alt_graph;
    const bool shift = modifiers & web_shift;

    if (key == "Cancel" || (ctrl && key == "Pause")) return terminal_break;
    // F5, F11 and F12 are the browser's (reload, full screen, its tools), and so is every Ctrl with a
    // function key.
    if (const int number = function_number(key)) {
        if (ctrl || number == 5 || number > 10) return web_no_key;
        return function_key(number, modifiers & ~web_alt_graph);
    }
    const PcKey* named = pc_key_of_browser(key);
    // Ctrl and Alt with the moving keys are the browser's (tabs, history).
    if (named && named->code > terminal_extended_key) return ctrl || alt ? web_no_key : named->code;
    // Outside a field, Ctrl is always the browser's: the reader acts on no Ctrl key but the break.
    // A field takes the control codes Ctrl types, as the PC's keyboard gives them.
    if (ctrl && !typing) return web_no_key;
    if (key == "Enter" && ctrl) return 10;
    if (key == "Backspace" && ctrl) return 127;
    // Tab moves the browser's focus, so that the page's links can be reached, except while a field
    // takes it as a character.
    if (key == "Tab") return !typing || ctrl || alt ? web_no_key : shift ? pc_extended(15) : key::tab;
    if (named) return ctrl ? web_no_key : named->code;

    if (ctrl) {
        char letter = letter_of(key);
        if (letter == 0 && letter_position(code) >= 0) letter = static_cast<char>('a' + letter_position(code));
        if (letter == 0) return web_no_key;
        // In a field Ctrl-C is the character 3 like the other control codes; the break is Ctrl+Break.
        return letter - 'a' + 1;
    }
    if (alt) {
        if (const int letter = letter_position(code); letter >= 0) return pc_alt_key(static_cast<char>('a' + letter));
        if (const int digit = digit_position(code); digit >= 0) return pc_alt_key(static_cast<char>('0' + digit));
        return web_no_key;
    }

    // The one character the key's name holds.
    std::size_t end = 0;
    const std::optional<char32_t> cp = utf8_decode(key, end);
    if (!cp || end != key.size()) return web_no_key;
    const int byte = cp437_from_unicode(*cp);
    if (byte < 0x20 || byte == 0x7F) return web_no_key;
    return byte;
}
