// SPDX-License-Identifier: MIT
// UTF-8 both ways, and the one rule for a well-formed character: a lead byte 0xC2-0xF4 and its
// continuation bytes, no overlong form, no surrogate, nothing above U+10FFFF. The rule is a step
// taken byte by byte (the key decoder feeds it what the terminal sends, one byte at a time); the
// whole-string decoding is that step run over a string. No heap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

// A character being decoded byte by byte; a default one is between characters.
struct Utf8Decoder {
    char32_t code_point = 0;
    std::uint8_t left = 0;    // continuation bytes still to come
    std::uint8_t length = 0;  // bytes of the whole character
};

// What one byte did to a Utf8Decoder.
enum class Utf8Step : std::uint8_t {
    character,  // a character is complete: the decoder's code_point (an ASCII byte is one alone)
    more,       // the byte began or continued a character
    malformed,  // the byte can begin no character, or it completed an overlong form, a surrogate or
                // a code point above U+10FFFF: nothing comes of it or of what came before
    cut,        // the byte is no continuation: the character begun is dropped, and the byte, not
                // taken, is to be looked at on its own
};

constexpr Utf8Step utf8_step(Utf8Decoder& d, std::uint8_t byte) {
    if (d.left == 0) {
        if (byte < 0x80) {
            d.code_point = byte;
            d.length = 1;
            return Utf8Step::character;
        }
        if (byte < 0xC2 || byte > 0xF4) return Utf8Step::malformed;
        d.length = byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
        d.left = static_cast<std::uint8_t>(d.length - 1);
        d.code_point = byte & (0x7Fu >> d.length);
        return Utf8Step::more;
    }
    if ((byte & 0xC0) != 0x80) {
        d.left = 0;
        return Utf8Step::cut;
    }
    d.code_point = (d.code_point << 6) | (byte & 0x3Fu);
    if (--d.left != 0) return Utf8Step::more;
    constexpr char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    const char32_t cp = d.code_point;
    if (cp < least[d.length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return Utf8Step::malformed;
    return Utf8Step::character;
}

// The character that begins at `pos` of `text`, moving `pos` past it; nullopt, `pos` unmoved, when
// the bytes there are not one well-formed character (cut short by the end of `text` included).
constexpr std::optional<char32_t> utf8_decode(std::string_view text, std::size_t& pos) {
    Utf8Decoder d;
    for (std::size_t i = pos; i < text.size(); ++i) {
        switch (utf8_step(d, static_cast<std::uint8_t>(text[i]))) {
        case Utf8Step::character: pos = i + 1; return d.code_point;
        case Utf8Step::more: continue;
        case Utf8Step::malformed:
        case Utf8Step::cut: return std::nullopt;
        }
    }
    return std::nullopt;
}

// The bytes of `text` that are no continuation byte: its characters, when it is well formed.
constexpr int utf8_characters(std::string_view text) {
    int n = 0;
    for (char c : text) n += (static_cast<std::uint8_t>(c) & 0xC0) != 0x80;
    return n;
}

// Writes `code_point` as UTF-8 into `out` and returns its length (1 to 4).
constexpr int utf8_encode(char32_t code_point, char out[4]) {
    const char32_t cp = code_point;
    if (cp < 0x80) {
        out[0] = static_cast<char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = static_cast<char>(0xC0 | (cp >> 6));
        out[1] = static_cast<char>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (cp >> 12));
        out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (cp >> 18));
    out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (cp & 0x3F));
    return 4;
}
