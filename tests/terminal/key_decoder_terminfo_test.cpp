// SPDX-License-Identifier: MIT
// The key decoder against the terminal descriptions installed on this machine: whatever TERM
// says, the keys each common terminal type's description lists decode to the reader's keys. The
// descriptions are read through infocmp, so the test needs no curses.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "frame/key_decoder.h"

namespace {

// The string capabilities of `term` as infocmp prints them, escapes undone; empty if unknown.
std::map<std::string, std::string> terminfo_strings(const std::string& term) {
    std::map<std::string, std::string> caps;
    // The -1 option puts one capability on a line, which the parsing below relies on. Error text
    // is discarded, so a missing infocmp or an unknown terminal yields no lines and an empty map.
    FILE* pipe = ::popen(("infocmp -1 -x " + term + " 2>/dev/null").c_str(), "r");
    if (!pipe) return caps;
    char line[4096];
    while (std::fgets(line, sizeof line, pipe)) {
        std::string s(line);
        // Capability lines are indented by a tab; the comment and the names of the entry start in
        // the first column.
        if (s.empty() || s[0] != '\t') continue;
        const auto equals = s.find('=');
        // Flags and numbers, such as am or cols#80, have no equals sign and are no key strings.
        if (equals == std::string::npos) continue;
        const std::string name = s.substr(1, equals - 1);
        std::string value;
        std::size_t i = equals + 1;
        // A bare comma ends the value. An escaped one does not, because the backslash branch steps
        // over it before this condition looks again.
        for (; i < s.size() && s[i] != ',' && s[i] != '\n'; ++i) {
            char c = s[i];
            if (c == '\\' && i + 1 < s.size()) {
                const char e = s[++i];
                switch (e) {
                case 'E': case 'e': c = '\x1b'; break;
                case 'n': c = '\n'; break;
                case 'r': c = '\r'; break;
                case 't': c = '\t'; break;
                case 'b': c = '\b'; break;
                case 'f': c = '\f'; break;
                case 's': c = ' '; break;
                default:
                    if (e >= '0' && e <= '7') {
                        int v = 0;
                        // Up to three octal digits are taken: \177 goes 1, 15, 127. The loop stops
                        // one past the last digit, so the step back afterwards lets the outer
                        // increment land on the next character.
                        for (int k = 0; k < 3 && i < s.size() && s[i] >= '0' && s[i] <= '7'; ++k) v = v * 8 + (s[i++] - '0');
                        --i;
                        // A terminfo string cannot hold a NUL, so a written zero stands for 0x80.
                        c = static_cast<char>(v == 0 ? 0x80 : v);
                    } else {
                        c = e;  // \\ \, \^ \:
                    }
                }
            } else if (c == '^' && i + 1 < s.size()) {
                const char e = s[++i];
                // The low five bits give the control code: ^H is 0x48, which becomes 8. ^? is the
                // exception, DEL.
                c = e == '?' ? '\x7f' : static_cast<char>(e & 0x1F);
            }
            value += c;
        }
        caps[name] = value;
    }
    ::pclose(pipe);
    return caps;
}

std::vector<int> decode(const std::string& bytes) {
    KeyDecoder decoder;
    std::vector<int> keys;
    for (char c : bytes) {
        const DecodedKeys out = key_decoder_feed(decoder, static_cast<std::uint8_t>(c));
        keys.insert(keys.end(), out.keys.begin(), out.keys.begin() + out.count);
    }
    // The line goes idle after the last byte, so anything the decoder still holds is settled and
    // counted in the result.
    const DecodedKeys out = key_decoder_idle(decoder);
    keys.insert(keys.end(), out.keys.begin(), out.keys.begin() + out.count);
    return keys;
}

constexpr int ext(int scan_code) { return terminal_extended_key | scan_code; }

TEST(KeyDecoderTerminfo, EveryCommonTerminalTypesKeysDecode) {
    // Function keys are not numbered in one run: F10 is 68 but F11 is 133. Backspace must give 8
    // whether the description lists DEL or BS.
    const std::pair<const char*, int> keys[] = {
        {"kcuu1", ext(72)}, {"kcud1", ext(80)}, {"kcub1", ext(75)}, {"kcuf1", ext(77)},
        {"khome", ext(71)}, {"kend", ext(79)},  {"kpp", ext(73)},   {"knp", ext(81)},
        {"kich1", ext(82)}, {"kdch1", ext(83)}, {"kf1", ext(59)},   {"kf2", ext(60)},
        {"kf3", ext(61)},   {"kf4", ext(62)},   {"kf5", ext(63)},   {"kf6", ext(64)},
        {"kf7", ext(65)},   {"kf8", ext(66)},   {"kf9", ext(67)},   {"kf10", ext(68)},
        {"kf11", ext(133)}, {"kf12", ext(134)}, {"kbs", 8},         {"kent", 13},
    };
    const char* terms[] = {"xterm-256color", "xterm", "xterm-direct", "screen-256color", "screen",
                           "tmux-256color", "tmux", "linux", "rxvt-unicode-256color", "rxvt", "vt220",
                           "putty", "putty-256color", "konsole", "gnome-256color", "vte-256color",
                           "st-256color", "alacritty", "kitty", "mintty", "iTerm2.app", "Eterm"};
    int checked = 0;
    for (const char* term : terms) {
        const auto caps = terminfo_strings(term);
        if (caps.empty()) continue;  // not installed here
        for (const auto& [cap, key] : keys) {
            const auto it = caps.find(cap);
            // A description need not list all these keys; those it lacks are passed over.
            if (it == caps.end()) continue;
            SCOPED_TRACE(std::string(term) + " " + cap);
            EXPECT_EQ(decode(it->second), std::vector<int>{key});
            ++checked;
        }
    }
    // A partial installation still tests what it has; the skip is only for a run that compared
    // nothing.
    if (checked == 0) GTEST_SKIP() << "infocmp or the terminal descriptions are not installed";
}

}  // namespace
