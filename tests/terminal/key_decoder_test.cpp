// SPDX-License-Identifier: MIT
// The key decoder from tables of byte strings: every encoding of the keys the reader knows, the
// sequences it must drop whole, Esc alone, and typed UTF-8.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "frame/key_decoder.h"

namespace {

// Joins the flag for keys without a character to the PC scan code.
constexpr int ext(int scan_code) { return terminal_extended_key | scan_code; }

// The scan codes follow the numeric keypad: 71, 72, 73 across its top row, 75 and 77 either side
// of the middle, 79, 80, 81 below, then 82 and 83.
constexpr int up = ext(72), down = ext(80), left = ext(75), right = ext(77), home = ext(71), end = ext(79),
              page_up = ext(73), page_down = ext(81), ins = ext(82), del = ext(83);
// F1 is 58 + 1 = 59 and F10 is 68; F11 starts a second run at 133, so F12 is 133 + 12 - 11 = 134.
// Meant for n from 1 to 12.
constexpr int f(int n) { return n <= 10 ? ext(58 + n) : ext(133 + n - 11); }

// Feeds every byte, then tells the decoder the line went idle when `idle` is set.
std::vector<int> decode(std::string_view bytes, bool idle = false) {
    KeyDecoder decoder;
    std::vector<int> keys;
    for (char c : bytes) {
        const DecodedKeys out = key_decoder_feed(decoder, static_cast<std::uint8_t>(c));
        keys.insert(keys.end(), out.keys.begin(), out.keys.begin() + out.count);
    }
    // Without the idle call a lone ESC or an unfinished sequence stays held in the decoder and
    // adds no key.
    if (idle) {
        const DecodedKeys out = key_decoder_idle(decoder);
        keys.insert(keys.end(), out.keys.begin(), out.keys.begin() + out.count);
    }
    return keys;
}

// ESC before each of `keys`, as a terminal sends Alt held down over them.
std::string alt(std::string_view keys) {
    std::string bytes;
    for (char c : keys) {
        bytes += '\x1b';
        bytes += c;
    }
    return bytes;
}

struct Row {
    const char* name;
    // A std::string and not a char pointer, so that a row can hold a NUL byte by giving the
    // length.
    std::string bytes;
    std::vector<int> keys;
};

void check(const std::vector<Row>& rows, bool idle = false) {
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Compares the whole list, so a surplus key fails the row just as a missing one does.
        EXPECT_EQ(decode(row.bytes, idle), row.keys);
    }
}

// The modifier parameter does not change the key: ESC [1;5A must give the same Up as ESC [A. The
// rxvt rows end in $, ^ or @ where VT220 has ~, and the number names the key: 7 is Home, 3 is Del,
// 6 is Page Down.
TEST(KeyDecoder, NavigationKeysInEveryCommonEncoding) {
    check({
        {"xterm normal mode arrows", "\x1b[A\x1b[B\x1b[C\x1b[D", {up, down, right, left}},
        {"xterm application mode arrows", "\x1bOA\x1bOB\x1bOC\x1bOD", {up, down, right, left}},
        {"xterm Home End, normal mode", "\x1b[H\x1b[F", {home, end}},
        {"xterm Home End, application mode", "\x1bOH\x1bOF", {home, end}},
        {"VT220 Home Ins Del End PgUp PgDn", "\x1b[1~\x1b[2~\x1b[3~\x1b[4~\x1b[5~\x1b[6~",
         {home, ins, del, end, page_up, page_down}},
        {"rxvt Home End", "\x1b[7~\x1b[8~", {home, end}},
        {"rxvt shifted keys", "\x1b[7$\x1b[8$\x1b[5$\x1b[2$", {home, end, page_up, ins}},
        {"rxvt control keys", "\x1b[7^\x1b[3^\x1b[6@", {home, del, page_down}},
        {"rxvt shifted and control arrows", "\x1b[a\x1b[b\x1bOc\x1bOd", {up, down, right, left}},
        {"modifiers ignored", "\x1b[1;5A\x1b[1;2H\x1b[5;3~\x1b[1;5F\x1bO5B", {up, home, page_up, end, down}},
    });
}

// The numbers have gaps: F5 is 15 but F6 is 17, F10 is 21 but F11 is 23. In the Linux console's
// ESC [[A the second [ lies in the range of bytes that end a CSI sequence, so without a case of
// its own the A would come out as typed text.
TEST(KeyDecoder, FunctionKeysInEveryCommonEncoding) {
    check({
        {"xterm F1-F4", "\x1bOP\x1bOQ\x1bOR\x1bOS", {f(1), f(2), f(3), f(4)}},
        {"VT220 and rxvt F1-F5", "\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~", {f(1), f(2), f(3), f(4), f(5)}},
        {"F6-F12", "\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[23~\x1b[24~",
         {f(6), f(7), f(8), f(9), f(10), f(11), f(12)}},
        {"Linux console F1-F5", "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E", {f(1), f(2), f(3), f(4), f(5)}},
        {"modified F1 and F5", "\x1b[1;2P\x1b[15;5~\x1bO2S", {f(1), f(5), f(4)}},
    });
}

// An LF is swallowed only directly after a CR, and only once: CR LF LF gives 13 and 10, and a key
// between CR and LF ends the pairing. DEL and BS both give 8, and Ctrl-C gives terminal_break in
// place of 3.
TEST(KeyDecoder, PlainKeys) {
    check({
        {"printable ASCII as itself", "aZ 9~", {'a', 'Z', ' ', '9', '~'}},
        {"Enter as CR and as LF", "\r", {13}},
        {"a lone LF is Ctrl-J, a line feed", "\n", {10}},
        {"CR LF is one Enter", "\r\nx\r\r", {13, 'x', 13, 13}},
        {"LF LF is two line feeds", "\n\n", {10, 10}},
        {"LF after LF after CR is a line feed", "\r\n\n", {13, 10}},
        {"LF after a key after CR is a line feed", "\rx\n", {13, 'x', 10}},
        {"Ctrl-S and Ctrl-Q as their codes", "\x13\x11", {19, 17}},
        {"Backspace as DEL and as BS", std::string("\x7f\x08"), {8, 8}},
        {"Tab", "\t", {9}},
        {"Ctrl-C is the break", "\x03", {terminal_break}},
        {"other control keys as their codes", "\x01\x1a", {1, 26}},
        {"NUL gives nothing", std::string(1, '\0'), {}},
        {"application keypad digits and operators", "\x1bOp\x1bOy\x1bOj\x1bOk\x1bOm\x1bOn\x1bOo\x1bOM",
         {'0', '9', '*', '+', '-', '.', '/', 13}},
        {"pasted text is characters", "Hello, world", {'H', 'e', 'l', 'l', 'o', ',', ' ', 'w', 'o', 'r', 'l', 'd'}},
    });
}

TEST(KeyDecoder, SequencesItDoesNotKnowAreDroppedWhole) {
    check({
        {"unknown CSI final", "\x1b[99;7xq", {'q'}},
        {"keypad 5", "\x1b[E\x1bOE\x1b[Gq", {'q'}},
        {"shift-tab", "\x1b[Zq", {'q'}},
        {"numbered keys it does not know", "\x1b[25~\x1b[200~\x1b[201~\x1b[27;5;13~q", {'q'}},
        {"private CSI (reports, mouse)", "\x1b[?1;2c\x1b[<0;10;5M\x1b[>1;2;3cq", {'q'}},
        {"CSI with intermediates", "\x1b[1 qq", {'q'}},
        {"a sequence cut by a control byte keeps the byte", "\x1b[12\rq", {13, 'q'}},
        {"a sequence cut by ESC starts the next", "\x1b[1\x1b[Aq", {up, 'q'}},
        {"unknown SS3 final", "\x1bOzq", {'q'}},
    });
}

TEST(KeyDecoder, EscAloneAndEscBeforeOtherKeys) {
    check({
        {"ESC then idle is Esc", "\x1b", {27}},
        {"two ESC then idle are two Esc", "\x1b\x1b", {27, 27}},
        {"ESC and Enter", "\x1b\r", {27, 13}},
        {"ESC and a character beyond ASCII", "\x1b\xc3\xa9", {27, 0x82}},
        {"a sequence cut short by idle is dropped", "\x1b[1;", {}},
        {"a UTF-8 character cut short is dropped", "\xc3", {}},
    }, true);
    KeyDecoder decoder;
    key_decoder_feed(decoder, 0x1B);
    EXPECT_TRUE(key_decoder_lone_escape(decoder));
    key_decoder_feed(decoder, '[');
    EXPECT_FALSE(key_decoder_lone_escape(decoder));
    EXPECT_TRUE(key_decoder_pending(decoder));
    key_decoder_feed(decoder, 'A');
    EXPECT_FALSE(key_decoder_pending(decoder));
}

// Alt and a key: the terminal sends ESC and the key together; the PC gives 0 and the key's scan
// code, the same with Shift held.
TEST(KeyDecoder, AltAndAKeyAsThePcGivesIt) {
    check({
        {"Alt+X is not Esc then X", alt("x"), {ext(45)}},
        {"Alt+Q and Alt+P, the top row's ends", alt("qp"), {ext(16), ext(25)}},
        {"Alt+A and Alt+L, the middle row's ends", alt("al"), {ext(30), ext(38)}},
        {"Alt+Z and Alt+M, the bottom row's ends", alt("zm"), {ext(44), ext(50)}},
        {"Alt+letters between", alt("ghwbn"), {ext(34), ext(35), ext(17), ext(48), ext(49)}},
        {"Alt with Shift is the same key", alt("ZQM"), {ext(44), ext(16), ext(50)}},
        {"Alt+1 to Alt+9 and Alt+0", alt("1290"), {ext(120), ext(121), ext(128), ext(129)}},
        {"Alt with the digits' shifted signs", alt("!@()"), {ext(120), ext(121), ext(128), ext(129)}},
        {"Alt+- and Alt+=", alt("-=+"), {ext(130), ext(131), ext(131)}},
        {"Alt and punctuation keys", alt(";'`\\,./{"),
         {ext(39), ext(40), ext(41), ext(43), ext(51), ext(52), ext(53), ext(26)}},
        {"Alt+Space is a blank", alt(" "), {' '}},
        {"Alt and a key, then keys", "\x1b" "xq\r", {ext(45), 'q', 13}},
        {"ESC ESC and a key: Esc, then Alt and the key", "\x1b\x1b" "x", {27, ext(45)}},
    });
    // The bytes that open a sequence, sent alone with ESC, are Alt and that key once the line is
    // idle; with more bytes after them they stay the sequence they begin.
    check({
        {"Alt+[ alone", alt("["), {ext(26)}},
        {"Alt+Shift+O alone", alt("O"), {ext(24)}},
        {"Alt+Shift+P alone", alt("P"), {ext(25)}},
        {"Alt+] alone", alt("]"), {ext(27)}},
        {"Alt+Shift+X alone", alt("X"), {ext(45)}},
        {"Alt+Shift+- and Alt+Shift+6 alone", alt("_"), {ext(130)}},
        {"an SS3 key is still one key", "\x1bOA", {up}},
        {"a sequence cut short after its opening is dropped", "\x1b[1", {}},
    }, true);
}

// ESC ], P, X, _ and ^ would open a terminal's string, but the reader asks the terminal nothing a
// string answers: from the keyboard they are Alt keys at once, and nothing typed after them is lost.
TEST(KeyDecoder, TheOpenersOfTerminalStringsAreAltKeysThatSwallowNothing) {
    check({
        {"Alt+] and then c", "\x1b]c", {ext(27), 'c'}},
        {"Alt+Shift+P and Enter", "\x1bP\r", {ext(25), 13}},
        {"Alt+Shift+X and keys", "\x1bXab", {ext(45), 'a', 'b'}},
        {"Alt+_ as Alt+-, then Alt+^ as Alt+6", "\x1b_\x1b^", {ext(130), ext(125)}},
        {"what a string would have held and ended is keys", "\x1b]0;t\x07\x1b\\q",
         {ext(27), '0', ';', 't', 7, ext(43), 'q'}},
        {"an arrow right after", "\x1b]\x1bOA", {ext(27), up}},
    });
}

// Reads of the terminal, each after the line was silent for `gap_ms`, fed as the device feeds them:
// once the silence reaches the decoder's wait, the line went idle.
std::vector<int> decode_reads(const std::vector<std::string>& reads, int gap_ms) {
    KeyDecoder decoder;
    std::vector<int> keys;
    auto take = [&](const DecodedKeys& out) { keys.insert(keys.end(), out.keys.begin(), out.keys.begin() + out.count); };
    for (std::size_t i = 0; i < reads.size(); ++i) {
        if (i > 0 && key_decoder_wait_ms(decoder) >= 0 && gap_ms >= key_decoder_wait_ms(decoder))
            take(key_decoder_idle(decoder));
        for (char c : reads[i]) take(key_decoder_feed(decoder, static_cast<std::uint8_t>(c)));
    }
    if (key_decoder_wait_ms(decoder) >= 0) take(key_decoder_idle(decoder));
    return keys;
}

// A key's bytes come in one burst: a sequence, an Alt key or a character continues only within the
// burst it began in, whichever reads it comes in; a key typed a moment later is a key of its own.
TEST(KeyDecoder, AKeyContinuesOnlyWithinTheBurstItBeganIn) {
    struct Reads {
        const char* name;
        std::vector<std::string> reads;
        int gap_ms;
        std::vector<int> keys;
    };
    const Reads rows[] = {
        {"ESC O, then B 50 ms later, is Alt+O and B", {"\x1bO", "B"}, 50, {ext(24), 'B'}},
        {"ESC [, then A 50 ms later, is Alt+[ and A", {"\x1b[", "A"}, 50, {ext(26), 'A'}},
        {"ESC, then x 50 ms later, is Esc and x", {"\x1b", "x"}, 50, {27, 'x'}},
        {"a sequence cut short by the silence is dropped, its rest typed", {"\x1b[1;5", "A"}, 50, {'A'}},
        {"a character cut short by the silence is dropped", {"\xe2\x95", "\x94" "a"}, 50, {'a'}},
        {"ESC O and B in two reads of one burst are Down", {"\x1bO", "B"}, 0, {down}},
        {"a sequence over three reads of one burst", {"\x1b", "[1;", "5A"}, 1, {up}},
        {"a character over two reads of one burst", {"\xe2\x95", "\x94"}, 1, {0xC9}},
        {"silence between whole keys changes nothing", {"a\x1bOB", "\x1bx"}, 50, {'a', down, ext(45)}},
    };
    for (const Reads& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(decode_reads(row.reads, row.gap_ms), row.keys);
    }
}

// Worked: C3 A9 is 3 * 64 + 0x29 = U+00E9, which is 0x82 in code page 437. The arrow and the note
// are dropped because their bytes, 27 and 13, would read as Esc and Enter. The trailing a shows
// that decoding picks up again; it is a separate literal since a hex escape would take it as
// another digit.
TEST(KeyDecoder, TypedUtf8BecomesItsCodePage437Byte) {
    check({
        {"e acute", "\xc3\xa9", {0x82}},
        {"u diaeresis and sharp s", "\xc3\xbc\xc3\x9f", {0x81, 0xE1}},
        {"box drawing, three bytes", "\xe2\x95\x94", {0xC9}},
        {"full block", "\xe2\x96\x88", {0xDB}},
        {"pound sign", "\xc2\xa3", {0x9C}},
        {"no-break space", "\xc2\xa0", {0xFF}},
        {"a character code page 437 lacks is dropped", "\xe2\x82\xac" "a", {'a'}},
        {"four-byte character is dropped", "\xf0\x9f\x98\x80" "a", {'a'}},
        {"a character whose byte is a control code is dropped", "\xe2\x86\x90\xe2\x99\xaa" "a", {'a'}},
        {"overlong encoding is dropped", "\xc0\xaf\xe0\x80\xaf" "a", {'a'}},
        {"surrogate is dropped", "\xed\xa0\x80" "a", {'a'}},
        {"stray continuation bytes are dropped", "\x80\xbf" "a", {'a'}},
        {"a character cut by ASCII keeps the ASCII", "\xe2\x95" "a", {'a'}},
        {"C1 code points are dropped", "\xc2\x9b" "a", {'a'}},
    });
}

}  // namespace
