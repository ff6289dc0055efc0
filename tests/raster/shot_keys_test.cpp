// SPDX-License-Identifier: MIT
// quillmere-shot's key list: names, modifiers and quoted text to the reader's key codes, and every
// bad part of a list named.
#include "shot_keys.h"

#include <gtest/gtest.h>

#include "base/pc_keys.h"
#include "device/scripted/terminal_scripted.h"

namespace {

// Hands key lists to shot_parse_keys and checks the two lists it returns, key codes and error
// messages. The first test takes valid lists and wants no errors and the exact codes in order; the
// second takes faulty ones and compares the messages alone. Keys that have a scan code instead of
// a character are written with ext, which adds the flag terminal_extended_key to the scan code, as
// in ext(45) for Alt-X.
constexpr int ext(int scan) { return terminal_extended_key | scan; }

TEST(ShotKeys, NamesAndTextBecomeTheReadersKeyCodes) {
    struct Case {
        const char* name;
        const char* text;
        std::vector<int> keys;
    };
    // A Ctrl code is the letter's place in the alphabet, so H gives 8; C is the exception and
    // gives the break. The last case turns seven UTF-8 bytes into three codes, one for each
    // character.
    const Case cases[] = {
        {"nothing", "", {}},
        {"blanks only", "  \t ", {}},
        {"moves",
         "Up Down Left Right PgUp PgDn Home End",
         {scripted_up, scripted_down, scripted_left, scripted_right, scripted_page_up, scripted_page_down,
          scripted_home, scripted_end}},
        {"editing keys", "Enter Esc Backspace Tab", {key::enter, key::escape, key::backspace, key::tab}},
        {"function keys", "F1 F2 F9 F10", {scripted_f1, ext(60), ext(67), ext(68)}},
        {"the enhanced keyboard's keys", "Insert Delete F11 F12", {ext(82), ext(83), ext(133), ext(134)}},
        {"names in any case", "down ENTER pgdn", {scripted_down, key::enter, scripted_page_down}},
        {"Alt and a letter give its scan code", "Alt-X Alt-q Alt-A Alt-M", {ext(45), ext(16), ext(30), ext(50)}},
        {"Ctrl and a letter give its control code", "Ctrl-A Ctrl-z Ctrl-H", {1, 26, 8}},
        {"Ctrl-C is the break", "Ctrl-C", {scripted_break}},
        {"quoted text, blanks kept", "'Hi there'", {'H', 'i', ' ', 't', 'h', 'e', 'r', 'e'}},
        {"text and names mixed without blanks", "Down'ab'Enter", {scripted_down, 'a', 'b', key::enter}},
        {"two quotes type one", "'it''s'", {'i', 't', '\'', 's'}},
        {"empty quotes type nothing", "'' Enter", {key::enter}},
        {"UTF-8 typed as code page 437", "'\xC3\xA9\xE2\x96\x88\xC2\xA0'", {0x82, 0xDB, 0xFF}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ShotKeys parsed = shot_parse_keys(c.text);
        // Checked before the codes, so that a rejected list shows its message first.
        EXPECT_EQ(parsed.errors, std::vector<std::string>{});
        EXPECT_EQ(parsed.keys, c.keys);
    }
}

TEST(ShotKeys, EveryBadPartIsNamed) {
    struct Case {
        const char* name;
        const char* text;
        std::vector<std::string> errors;
    };
    // Messages come in the order of the faulty parts and quote them as typed. The musical note E2
    // 99 AA does exist in code page 437, but at 13, the code of Enter, so it is refused as a
    // control key and not as a missing character.
    const Case cases[] = {
        {"unknown names, each of them",
         "Down Foo Enter Pgup2",
         {"unknown key name \"Foo\"", "unknown key name \"Pgup2\""}},
        {"F13 is no key", "F13", {"unknown key name \"F13\""}},
        {"Alt with a digit", "Alt-1", {"unknown key name \"Alt-1\""}},
        {"Ctrl with two letters", "Ctrl-AB", {"unknown key name \"Ctrl-AB\""}},
        {"a bare modifier", "Alt-", {"unknown key name \"Alt-\""}},
        {"a quote left open", "Enter 'abc", {"'abc has no closing quote"}},
        {"a character code page 437 lacks",
         "'a\xE2\x82\xAC'",
         {"'\xE2\x82\xAC' in 'a\xE2\x82\xAC' is not in code page 437"}},
        {"a character that would act as Enter",
         "'\xE2\x99\xAA'",
         {"'\xE2\x99\xAA' in '\xE2\x99\xAA' is a control key: give it by name"}},
        {"a tab inside quotes", "'a\tb'", {"'\t' in 'a\tb' is a control key: give it by name"}},
        {"bytes that are not UTF-8", "'a\xC3'", {"'a\xC3' is not UTF-8"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shot_parse_keys(c.text).errors, c.errors);
    }
}

}  // namespace

