// SPDX-License-Identifier: MIT
// quillmere-shot's key list: names separated by blanks (Up, PgDn, Enter, F1-F12, Alt-X, Ctrl-X, ...)
// and 'quoted text' typed as UTF-8, turned into the key codes the reader's device gives: characters
// as their code-page-437 bytes, extended keys as terminal_extended_key plus the PC scan code, Ctrl-C
// as the break. Inside quotes, two quotes stand for one.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct ShotKeys {
    std::vector<int> keys;
    std::vector<std::string> errors;  // one line for each bad name or text; the keys are not to be used then
};

ShotKeys shot_parse_keys(std::string_view text);
