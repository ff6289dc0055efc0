// SPDX-License-Identifier: MIT
// quillmere-shot's key list: for any text, every key of a list without errors is one the reader's
// device can give (a code-page-437 byte, an extended key, the break); and a quoted text of
// printable ASCII is typed as exactly its characters. (The errors are quoted where they are
// printed.)
//
// Input: the key list's text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "shot_keys.h"
#include "base/pc_keys.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const ShotKeys parsed = shot_parse_keys(text);
    if (parsed.errors.empty()) {
        for (int key : parsed.keys)
            FUZZ_CHECK((key >= 0 && key <= 0xFF) || key == terminal_break ||
                           (key & ~0xFF) == terminal_extended_key,
                       "the key %d is none the device gives", key);
    }

    // The printable ASCII of the input, quotes left out, typed as quoted text.
    std::string plain;
    for (char c : text)
        if (c >= 0x20 && c < 0x7F && c != '\'') plain += c;
    const ShotKeys typed = shot_parse_keys("'" + plain + "'");
    FUZZ_CHECK(typed.errors.empty(), "quoted ASCII was refused: %s", typed.errors.front().c_str());
    FUZZ_CHECK(typed.keys.size() == plain.size(), "%zu keys for %zu characters", typed.keys.size(), plain.size());
    for (std::size_t i = 0; i < plain.size(); ++i)
        FUZZ_CHECK(typed.keys[i] == static_cast<unsigned char>(plain[i]), "character %zu typed as %d", i,
                   typed.keys[i]);
    return 0;
}
