// SPDX-License-Identifier: MIT
// Text from outside made fit for a message: one table of what each kind of byte becomes.
#include <gtest/gtest.h>

#include <string>

#include "base/quoted.h"

namespace {

// Each row goes through both forms of quote_bytes, the one returning a string and the one handing
// out pieces, so the two cannot drift apart.
TEST(Quoted, PrintableAsciiStandsAndEveryOtherByteIsSpeltOut) {
    struct Case {
        const char* name;
        std::string text;
        std::string shown;
    };
    // A literal is split after \x9B because a hex escape would take the following b as another
    // digit; the row with a NUL gives its length, 3, or the string would end before that byte.
    const Case cases[] = {
        {"printable ASCII as it stands", "Down 'x' ~", "Down 'x' ~"},
        {"nothing", "", ""},
        {"escape and a sequence after it", "\x1B[2J", "\\x1B[2J"},
        {"a title string with its bell", "\x1B]0;x\x07", "\\x1B]0;x\\x07"},
        {"tab, delete and NUL", std::string("\t\x7F\0", 3), "\\x09\\x7F\\x00"},
        {"a C1 control as UTF-8", "a\xC2\x9B" "b", "a\\xC2\\x9Bb"},
        {"a lone byte that is not UTF-8", "a\x9B" "b", "a\\x9Bb"},
        {"UTF-8 characters, byte by byte", "\xC3\xA9\xE2\x82\xAC", "\\xC3\\xA9\\xE2\\x82\\xAC"},
        {"a backslash, so that a name written \\x1B is told from an escape", "a\\x1B", "a\\x5Cx1B"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(quote_bytes(c.text), c.shown);
        std::string pieces;
        // Only the joined pieces are compared, so where the text is divided stays free.
        quote_bytes(c.text, [&](std::string_view piece) { pieces += piece; });
        EXPECT_EQ(pieces, c.shown);
    }
}

}  // namespace
