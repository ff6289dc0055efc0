// SPDX-License-Identifier: MIT
// The one key table: each named key's code and browser name as the PC and the browsers give them,
// found by name, by browser name and by code; and the rules of Alt and Ctrl with a key.
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>

#include "base/pc_keys.h"

namespace {

// Bit 8 marks an extended key, which keeps its code apart from the characters 0 to 255: Up is
// 0x100 + 72 = 328, while the character 72 is 'H'.
constexpr int ext(int scan) { return 0x100 | scan; }

TEST(PcKeys, EachNamedKeyHasThePcsCodeAndTheBrowsersName) {
    struct Row {
        const char* name;
        int code;
        const char* browser;
    };
    // The function keys do not run on evenly: F1 to F10 have the scan codes 59 to 68, but F11 and
    // F12 have 133 and 134.
    const Row rows[] = {
        {"Up", ext(72), "ArrowUp"},     {"Down", ext(80), "ArrowDown"}, {"Left", ext(75), "ArrowLeft"},
        {"Right", ext(77), "ArrowRight"}, {"PgUp", ext(73), "PageUp"},   {"PgDn", ext(81), "PageDown"},
        {"Home", ext(71), "Home"},      {"End", ext(79), "End"},        {"Insert", ext(82), "Insert"},
        {"Delete", ext(83), "Delete"},  {"Enter", 13, "Enter"},         {"Esc", 27, "Escape"},
        {"Backspace", 8, "Backspace"},  {"Tab", 9, "Tab"},              {"F1", ext(59), "F1"},
        {"F5", ext(63), "F5"},          {"F10", ext(68), "F10"},        {"F11", ext(133), "F11"},
        {"F12", ext(134), "F12"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const PcKey* by_name = pc_key_named(row.name);
        ASSERT_NE(by_name, nullptr);
        EXPECT_EQ(by_name->code, row.code);
        EXPECT_EQ(by_name->browser, row.browser);
        // Pointers are compared here, so the three lookups must lead to the same table entry, not
        // merely to equal ones.
        EXPECT_EQ(pc_key_of_browser(row.browser), by_name);
        EXPECT_EQ(pc_key_of_code(row.code), by_name);
    }
}

TEST(PcKeys, NamesAreFoundInAnyCaseAndBrowserNamesExactly) {
    EXPECT_EQ(pc_key_named("pgdn"), pc_key_named("PgDn"));
    EXPECT_EQ(pc_key_named("ESC"), pc_key_named("Esc"));
    // The two kinds of name stay apart: "PageDown" is what a browser says and is not found among
    // the names, where the same key is "PgDn".
    EXPECT_EQ(pc_key_named("PageDown"), nullptr);
    EXPECT_EQ(pc_key_named("F13"), nullptr);
    EXPECT_EQ(pc_key_named(""), nullptr);
    EXPECT_EQ(pc_key_of_browser("arrowup"), nullptr);
    EXPECT_EQ(pc_key_of_code('a'), nullptr);
    // This also requires the lookups to work at compile time, and pc_key to return a reference to
    // the table's own entry.
    static_assert(pc_key_code("Down") == ext(80) && &pc_key("Esc") == pc_key_named("Esc"));
}

TEST(PcKeys, NoTwoKeysShareANameABrowserNameOrACode) {
    std::set<std::string> names, browsers;
    std::set<int> codes;
    for (const PcKey& key : pc_key_table) {
        // Names are looked up in any case, so two that differ only in case would clash; they are
        // lowered before they are compared. Browser names are matched exactly and go in as they
        // are.
        std::string lower(key.name);
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_TRUE(names.insert(lower).second) << key.name;
        EXPECT_TRUE(browsers.insert(std::string(key.browser)).second) << key.browser;
        EXPECT_TRUE(codes.insert(key.code).second) << key.name;
    }
}

TEST(PcKeys, AltAndAKeyGiveTheKeysScanCode) {
    struct Row {
        const char* name;
        std::string characters;  // each typed by the one key, unshifted and shifted
        int code;
    };
    // Scan codes follow the rows of the keyboard, not the alphabet: q to p are 16 to 25, a to l 30
    // to 38, z to m 44 to 50. The digits start at 120 with 1, and 0 comes after 9, at 129. Shift
    // makes no difference. Space stays the plain character 32 without the extended bit, and 0
    // means that no key was found.
    const Row rows[] = {
        {"the top row of letters begins at 16", "qQ", ext(16)},
        {"and ends at 25", "pP", ext(25)},
        {"the middle row", "aA", ext(30)},
        {"l", "lL", ext(38)},
        {"the bottom row", "zZ", ext(44)},
        {"m", "mM", ext(50)},
        {"b, w and x out of alphabetical order", "b", ext(48)},
        {"w", "w", ext(17)},
        {"x", "x", ext(45)},
        {"1 and !", "1!", ext(120)},
        {"6 and ^", "6^", ext(125)},
        {"9 and (", "9(", ext(128)},
        {"0 and )", "0)", ext(129)},
        {"- and _", "-_", ext(130)},
        {"= and +", "=+", ext(131)},
        {"[ and {", "[{", ext(26)},
        {"] and }", "]}", ext(27)},
        {"; and :", ";:", ext(39)},
        {"' and \"", "'\"", ext(40)},
        {"` and ~", "`~", ext(41)},
        {"\\ and |", "\\|", ext(43)},
        {", and <", ",<", ext(51)},
        {". and >", ".>", ext(52)},
        {"/ and ?", "/?", ext(53)},
        {"Alt+Space is a blank", " ", ' '},
        {"a control code is no key", "\x1b\t", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        for (char c : row.characters) EXPECT_EQ(pc_alt_key(c), row.code) << c;
    }
}

// A letter gives its place in the alphabet in either case, from 1 for a to 26 for z. C would be 3
// but gives terminal_break instead. Other characters give 0, even '[', which terminals commonly
// turn into Esc.
TEST(PcKeys, CtrlAndALetterGiveItsControlCodeButCtrlCIsTheBreak) {
    EXPECT_EQ(pc_ctrl_key('a'), 1);
    EXPECT_EQ(pc_ctrl_key('A'), 1);
    EXPECT_EQ(pc_ctrl_key('h'), 8);
    EXPECT_EQ(pc_ctrl_key('Z'), 26);
    EXPECT_EQ(pc_ctrl_key('c'), terminal_break);
    EXPECT_EQ(pc_ctrl_key('C'), terminal_break);
    EXPECT_EQ(pc_ctrl_key('1'), 0);
    EXPECT_EQ(pc_ctrl_key('['), 0);
}

}  // namespace
