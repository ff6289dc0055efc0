// SPDX-License-Identifier: MIT
// The page's keyboard events as the PC keyboard gives them: a key's name and its physical position
// (the event's key and code) become the reader's key codes. Pure: the browser device feeds it and
// the host tests drive it from a table.
#pragma once

#include <string_view>

// The modifier keys held with a key, as the page passes them.
constexpr int web_shift = 1, web_ctrl = 2, web_alt = 4, web_alt_graph = 8, web_meta = 16;

// What web_key_code gives for an event that is none of the PC's keys: the page leaves it to the
// browser.
constexpr int web_no_key = -2;

// The key code as terminal_read_key gives it (a character 1-255, terminal_extended_key | scan code,
// or terminal_break for Ctrl-Break), or web_no_key. Only the keys the reader acts on are keys: the
// moving keys, Enter, Esc, Backspace, typed characters, F1-F10 but F5, and Alt with a letter or digit;
// `typing` (a field waits for its text) adds Tab and the control codes of Ctrl with a letter, Enter
// or Backspace. A typed character goes through the code-page-437 table; one the table lacks, or one
// whose byte is a control code, is no key.
int web_key_code(std::string_view key, std::string_view code, int modifiers, bool typing);
