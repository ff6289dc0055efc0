// SPDX-License-Identifier: MIT
// The UTF-8 rule, whole and byte by byte: one table of byte strings and what each decodes to.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/utf8.h"

namespace {

struct Case {
    const char* name;
    std::string bytes;
    // The characters the bytes decode to, one by one, and -1 where decoding stops: the string's
    // rule stops at the first bytes that are no character.
    std::vector<long> whole;
};

const Case cases[] = {
    {"ASCII, NUL and DEL included", std::string("a\0\x7F", 3), {'a', 0, 0x7F}},
    {"two bytes: e acute", "\xC3\xA9", {0xE9}},
    {"the least two-byte character", "\xC2\x80", {0x80}},
    {"three bytes: a box drawing", "\xE2\x95\x94", {0x2554}},
    {"the least three-byte character", "\xE0\xA0\x80", {0x800}},
    {"four bytes", "\xF0\x9F\x98\x80", {0x1F600}},
    {"the last code point", "\xF4\x8F\xBF\xBF", {0x10FFFF}},
    {"just before the surrogates", "\xED\x9F\xBF", {0xD7FF}},
    {"overlong slash in two bytes", "\xC0\xAF", {-1}},
    {"overlong slash in three bytes", "\xE0\x80\xAF", {-1}},
    {"overlong in four bytes", "\xF0\x8F\xBF\xBF", {-1}},
    {"a surrogate", "\xED\xA0\x80", {-1}},
    {"beyond U+10FFFF", "\xF4\x90\x80\x80", {-1}},
    {"a lead byte no character has", "\xF5\x80\x80\x80", {-1}},
    {"a stray continuation byte", "\x80" "a", {-1}},
    {"cut short by the end", "a\xE2\x95", {'a', -1}},
    {"cut short by ASCII", "\xE2" "a", {-1}},
    {"cut short by another lead", "\xC3\xC3\xA9", {-1}},
};

std::vector<long> decode_whole(const std::string& bytes) {
    std::vector<long> out;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        const std::size_t before = pos;
        const std::optional<char32_t> cp = utf8_decode(bytes, pos);
        if (!cp) {
            EXPECT_EQ(pos, before) << "a failed decoding moved on";
            out.push_back(-1);
            break;
        }
        out.push_back(static_cast<long>(*cp));
    }
    return out;
}

TEST(Utf8, DecodesWellFormedCharactersAndNothingElse) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decode_whole(c.bytes), c.whole);
    }
}

// Byte by byte the step gives the same characters at the same bytes: a character when its last
// byte comes, and nothing before it.
TEST(Utf8, TheStepAgreesWithTheWholeString) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<long> stepped;
        Utf8Decoder d;
        for (std::size_t i = 0; i < c.bytes.size() && (stepped.empty() || stepped.back() >= 0); ++i) {
            switch (utf8_step(d, static_cast<std::uint8_t>(c.bytes[i]))) {
            case Utf8Step::character: stepped.push_back(static_cast<long>(d.code_point)); break;
            case Utf8Step::more:
                if (i + 1 == c.bytes.size()) stepped.push_back(-1);
                break;
            case Utf8Step::malformed:
            case Utf8Step::cut: stepped.push_back(-1); break;
            }
        }
        EXPECT_EQ(stepped, c.whole);
    }
}

TEST(Utf8, ACutByteIsLeftForItsOwnLook) {
    Utf8Decoder d;
    EXPECT_EQ(utf8_step(d, 0xE2), Utf8Step::more);
    EXPECT_EQ(utf8_step(d, 'a'), Utf8Step::cut);
    // The decoder is between characters again: the byte it left decodes on its own.
    EXPECT_EQ(utf8_step(d, 'a'), Utf8Step::character);
    EXPECT_EQ(d.code_point, U'a');
    EXPECT_EQ(utf8_step(d, 0xC3), Utf8Step::more);
    EXPECT_EQ(utf8_step(d, 0xA9), Utf8Step::character);
    EXPECT_EQ(d.code_point, U'\u00E9');
}

TEST(Utf8, EncodingDecodesBackAtEveryLength) {
    const struct {
        char32_t code_point;
        int length;
    } rows[] = {{0, 1}, {0x7F, 1}, {0x80, 2}, {0x7FF, 2}, {0x800, 3}, {0xFFFD, 3}, {0x10000, 4}, {0x10FFFF, 4}};
    for (const auto& row : rows) {
        SCOPED_TRACE(static_cast<unsigned>(row.code_point));
        char bytes[4];
        const int n = utf8_encode(row.code_point, bytes);
        ASSERT_EQ(n, row.length);
        std::size_t pos = 0;
        EXPECT_EQ(utf8_decode(std::string_view(bytes, static_cast<std::size_t>(n)), pos), row.code_point);
        EXPECT_EQ(pos, static_cast<std::size_t>(n));
    }
}

TEST(Utf8, CountsCharacters) {
    EXPECT_EQ(utf8_characters(""), 0);
    EXPECT_EQ(utf8_characters("a\xC3\xA9\xE2\x95\x94\xF0\x9F\x98\x80"), 4);
}

}  // namespace
