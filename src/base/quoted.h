// SPDX-License-Identifier: MIT
// Text from outside (a command line, a file name, an answer typed) made fit for a message on the
// user's terminal: every byte that is not printable ASCII is written as \xHH, so that none reaches
// the terminal as a control, and so is a backslash, so that the message shows exactly which bytes
// were there.
#pragma once

#include <string>
#include <string_view>

// Calls `put` with pieces of `text` quoted, in order.
template <typename Put>
void quote_bytes(std::string_view text, Put&& put) {
    constexpr char hex[] = "0123456789ABCDEF";
    std::size_t plain = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x20 && byte < 0x7F && byte != '\\') continue;
        if (i > plain) put(text.substr(plain, i - plain));
        const char escaped[] = {'\\', 'x', hex[byte >> 4], hex[byte & 0xF]};
        put(std::string_view(escaped, sizeof escaped));
        plain = i + 1;
    }
    if (plain < text.size()) put(text.substr(plain));
}

// The whole of `text` quoted. (Not named quoted: std::quoted, found through a std::string
// argument, would be taken instead.)
inline std::string quote_bytes(std::string_view text) {
    std::string out;
    quote_bytes(text, [&](std::string_view piece) { out += piece; });
    return out;
}
