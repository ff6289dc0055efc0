// SPDX-License-Identifier: MIT
// The key names and how they map to the reader's key codes.
#include "shot_keys.h"

#include <cctype>
#include <optional>

#include "base/cp437.h"
#include "base/pc_keys.h"
#include "base/utf8.h"

namespace {

// Turns a written key list into key codes, noting an error for each piece it cannot use and going
// on to the next. shot_parse_keys walks the text once, splitting it into bare words and quoted
// stretches. Words go to key_of_name, which tries the named keys before the Alt- and Ctrl- forms;
// quoted stretches go to add_text, which takes them a character at a time. Codes are appended as
// they are found, so they keep the order written.
bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Alt-X and Ctrl-X for a letter X, either case.
std::optional<int> modified_letter(std::string_view word) {
    // The letter after the prefix as 0 to 25, or -1 unless exactly one letter follows: "alt-x"
    // gives 23, which becomes 'X' again below, while "Alt-F1" gives -1.
    const auto letter = [&](std::size_t prefix) -> int {
        if (word.size() != prefix + 1 || !std::isalpha(static_cast<unsigned char>(word[prefix]))) return -1;
        return std::toupper(static_cast<unsigned char>(word[prefix])) - 'A';
    };
    if (word.size() > 4 && same_name(word.substr(0, 4), "Alt-")) {
        const int x = letter(4);
        if (x < 0) return std::nullopt;
        return pc_alt_key(static_cast<char>('A' + x));
    }
    if (word.size() > 5 && same_name(word.substr(0, 5), "Ctrl-")) {
        const int x = letter(5);
        if (x < 0) return std::nullopt;
        // Ctrl-C is the break request, as on the terminal.
        return pc_ctrl_key(static_cast<char>('A' + x));
    }
    return std::nullopt;
}

std::optional<int> key_of_name(std::string_view word) {
    if (const PcKey* key = pc_key_named(word)) return key->code;
    return modified_letter(word);
}

// `text` between single quotes.
std::string quoted(std::string_view text) {
    std::string out(1, '\'');
    out.append(text);
    out += '\'';
    return out;
}

// The text between quotes, each character as the key that types it.
void add_text(std::string_view text, ShotKeys& out) {
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t start = i;
        // utf8_decode moves i past the character it read; both the loop's progress and the slice
        // taken from start rest on that.
        const std::optional<char32_t> decoded = utf8_decode(text, i);
        if (!decoded) {
            out.errors.push_back(quoted(text) + " is not UTF-8");
            return;
        }
        const char32_t code_point = *decoded;
        const std::string_view character = text.substr(start, i - start);
        const bool control = code_point < 0x20 || code_point == 0x7F;
        // The -1 for a control character is only a filler, so the tests below must look at control
        // before reading a negative byte as "not in the code page".
        const int byte = control ? -1 : cp437_from_unicode(code_point);
        if (byte < 0 && !control)
            out.errors.push_back(quoted(character) + " in " + quoted(text) + " is not in code page 437");
        // A byte below 0x20 would act as Enter, Esc or Backspace: such keys are given by name.
        else if (control || byte < 0x20 || byte == 0x7F)
            out.errors.push_back(quoted(character) + " in " + quoted(text) + " is a control key: give it by name");
        else
            out.keys.push_back(byte);
    }
}

}  // namespace

ShotKeys shot_parse_keys(std::string_view text) {
    ShotKeys out;
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            ++i;
        } else if (c == '\'') {
            std::string quoted;
            bool closed = false;
            // Starts past the opening quote. A doubled quote adds one and skips both, a single one
            // closes: 'it''s' gives it's, and '' gives an empty text that adds no keys.
            for (++i; i < text.size(); ++i) {
                if (text[i] != '\'') {
                    quoted += text[i];
                } else if (i + 1 < text.size() && text[i + 1] == '\'') {
                    quoted += '\'';
                    ++i;
                } else {
                    closed = true;
                    ++i;
                    break;
                }
            }
            if (!closed)
                out.errors.push_back("'" + quoted + " has no closing quote");
            else
                add_text(quoted, out);
        } else {
            const std::size_t start = i;
            // A quote ends a word too, so Up'a' is the key Up followed by the letter a. The first
            // character is neither blank nor quote, so each word takes at least one character and
            // the outer loop moves on.
            while (i < text.size() && text[i] != ' ' && text[i] != '\t' && text[i] != '\n' && text[i] != '\r' &&
                   text[i] != '\'')
                ++i;
            const std::string_view word = text.substr(start, i - start);
            if (const std::optional<int> key = key_of_name(word))
                out.keys.push_back(*key);
            else
                out.errors.push_back("unknown key name \"" + std::string(word) + "\"");
        }
    }
    return out;
}
