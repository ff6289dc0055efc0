// SPDX-License-Identifier: MIT
// The device's key decoder on any byte stream: it gives only codes the reader knows (characters
// 1-255, the known extended keys, the break), at most two a byte; an Esc comes only from an ESC
// that began no sequence; a whole CSI sequence never turns into characters; ESC and a printable
// character that opens no sequence is one Alt key, ESC and a string's opener (] P _ ^ X) too, with
// nothing typed after it swallowed; and after the line goes idle it is back between keys, so the
// next byte typed is read as itself.
//
// Input: a list of pieces, each led by a byte whose low 3 bits choose it: 0 raw bytes, 1 the line
// idle, 2 ESC and a string's opener (] P _ ^ or X) and printable text, 3 a CSI sequence, 4 an SS3
// sequence, 5 a character in UTF-8, 6 pasted printable text, 7 ESC and a printable character
// (Alt and a key). A length byte and the piece's bytes follow.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/cp437.h"
#include "base/utf8.h"
#include "fuzz_check.h"
#include "frame/key_decoder.h"

namespace {

bool alt_scan_code(int s) {
    return (s >= scan::alt_q && s <= scan::alt_p) || (s >= scan::alt_left_bracket && s <= scan::alt_right_bracket) ||
           (s >= scan::alt_a && s <= scan::alt_backquote) || (s >= scan::alt_backslash && s <= scan::alt_slash) ||
           (s >= scan::alt_1 && s <= scan::alt_equals);
}

bool known_key(int key) {
    if (key == terminal_break) return true;
    if (key >= 1 && key <= 255) return true;
    if ((key & ~0xFF) != terminal_extended_key) return false;
    const int s = key & 0xFF;
    return (s >= scan::f1 && s <= scan::f10) || s == scan::home || s == scan::up || s == scan::page_up ||
           s == scan::left || s == scan::right || s == scan::end || s == scan::down || s == scan::page_down ||
           s == scan::insert || s == scan::del || s == scan::f11 || s == scan::f12 || alt_scan_code(s);
}

struct Run {
    KeyDecoder decoder;
    std::string keys_seen;  // for messages: the keys of the current piece
    int keys = 0;
    int characters = 0;     // keys below the extended ones, Esc included
    int extended = 0;

    void check(const DecodedKeys& out, bool escape_was_alone) {
        FUZZ_CHECK(out.count >= 0 && out.count <= 2, "%d keys from one byte", out.count);
        for (int i = 0; i < out.count; ++i) {
            const int key = out.keys[static_cast<std::size_t>(i)];
            FUZZ_CHECK(known_key(key), "key 0x%X is no code the reader knows", key);
            // An Esc key comes first, and only from an ESC that began nothing.
            if (key == 27) FUZZ_CHECK(i == 0 && escape_was_alone, "an Esc out of the middle of a sequence");
            ++keys;
            if (key >= terminal_extended_key)
                ++extended;
            else
                ++characters;
        }
    }
    void feed(std::uint8_t byte) {
        const bool alone = key_decoder_lone_escape(decoder);
        check(key_decoder_feed(decoder, byte), alone);
    }
    void idle() {
        const bool alone = key_decoder_lone_escape(decoder);
        const DecodedKeys out = key_decoder_idle(decoder);
        check(out, alone);
        // A lone ESC is Esc; an opening left alone is Alt and a key; anything else gives nothing.
        FUZZ_CHECK(alone ? out.count == 1 : out.count <= 1, "the idle line gave %d keys", out.count);
        FUZZ_CHECK(alone || out.count == 0 || out.keys[0] > terminal_extended_key, "the idle line gave key %d",
                   out.keys[0]);
        FUZZ_CHECK(!key_decoder_pending(decoder), "still inside a key after the line went idle");
    }
    // Starts a piece between keys, counting afresh.
    void start_piece() {
        idle();
        keys = characters = extended = 0;
    }
};

std::uint8_t clamp_to(std::uint8_t b, std::uint8_t low, std::uint8_t high) {
    return static_cast<std::uint8_t>(low + b % (high - low + 1));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Run run;
    key_decoder_reset(run.decoder);
    std::size_t i = 0;
    while (i < size) {
        const std::uint8_t kind = data[i++] & 7;
        const std::size_t length = i < size ? data[i++] : 0;
        const std::uint8_t* piece = data + i;
        const std::size_t n = length < size - i ? length : size - i;
        i += n;
        switch (kind) {
        case 0:
            for (std::size_t k = 0; k < n; ++k) run.feed(piece[k]);
            break;
        case 1:
            run.idle();
            break;
        case 2: {
            // Alt and the key at once, then every character typed after it as itself.
            run.start_piece();
            static constexpr char openers[] = {']', 'P', '_', '^', 'X'};
            run.feed(0x1B);
            run.feed(static_cast<std::uint8_t>(openers[n > 0 ? piece[0] % 5 : 0]));
            FUZZ_CHECK(run.keys == 1 && run.extended == 1, "ESC and a string's opener gave %d keys, %d extended",
                       run.keys, run.extended);
            FUZZ_CHECK(!key_decoder_pending(run.decoder), "ESC and a string's opener left the decoder inside a key");
            for (std::size_t k = 1; k < n; ++k) {
                const std::uint8_t c = clamp_to(piece[k], 0x20, 0x7E);
                const DecodedKeys out = key_decoder_feed(run.decoder, c);
                FUZZ_CHECK(out.count == 1 && out.keys[0] == c, "%d after a string's opener gave %d keys", c, out.count);
            }
            break;
        }
        case 3: {
            // ESC [, parameters, intermediates (never the "$" that ends rxvt's keys), a final byte.
            run.start_piece();
            run.feed(0x1B);
            run.feed('[');
            const std::size_t parameters = n / 2;
            for (std::size_t k = 0; k < parameters; ++k) run.feed(clamp_to(piece[k], 0x30, 0x3F));
            bool any_intermediate = false;
            for (std::size_t k = parameters; k + 1 < n; ++k) {
                std::uint8_t b = clamp_to(piece[k], 0x20, 0x2F);
                if (b == '$') b = ' ';
                run.feed(b);
                any_intermediate = true;
            }
            std::uint8_t final_byte = n > 0 ? clamp_to(piece[n - 1], 0x40, 0x7E) : '~';
            // ESC [ [ begins the Linux console's function keys, which take one letter more.
            if (final_byte == '[' && parameters == 0 && !any_intermediate) final_byte = '~';
            run.feed(final_byte);
            FUZZ_CHECK(run.keys <= 1 && run.characters == 0, "a CSI sequence gave %d keys, %d characters", run.keys,
                       run.characters);
            FUZZ_CHECK(!key_decoder_pending(run.decoder), "a whole CSI sequence left the decoder inside a key");
            break;
        }
        case 4: {
            run.start_piece();
            run.feed(0x1B);
            run.feed('O');
            for (std::size_t k = 0; k + 1 < n; ++k) run.feed(clamp_to(piece[k], 0x30, 0x3F));
            run.feed(n > 0 ? clamp_to(piece[n - 1], 0x40, 0x7E) : 'A');
            FUZZ_CHECK(run.keys <= 1, "an SS3 sequence gave %d keys", run.keys);
            FUZZ_CHECK(!key_decoder_pending(run.decoder), "a whole SS3 sequence left the decoder inside a key");
            break;
        }
        case 5: {
            run.start_piece();
            char32_t cp = 0;
            for (std::size_t k = 0; k < n && k < 3; ++k) cp = cp << 8 | piece[k];
            cp %= 0x110000;
            if (cp >= 0xD800 && cp <= 0xDFFF) cp -= 0x800;
            char utf8[4];
            const int bytes = utf8_encode(cp, utf8);
            if (cp < 0x80) break;  // ASCII, with its controls, is the raw pieces' business
            int key = -1;
            const bool alone = key_decoder_lone_escape(run.decoder);
            for (int k = 0; k < bytes; ++k) {
                const DecodedKeys out = key_decoder_feed(run.decoder, static_cast<std::uint8_t>(utf8[k]));
                run.check(out, alone);
                if (out.count == 1) key = out.keys[0];
                FUZZ_CHECK(k == bytes - 1 || out.count == 0, "a key before the character's last byte");
            }
            // A character code page 437 has comes out as its byte, unless that byte is a control
            // code that would act as a key; any other character gives nothing.
            const int byte = cp437_from_unicode(cp);
            const int expected = byte >= 0x20 && byte != 0x7F ? byte : -1;
            FUZZ_CHECK(key == expected, "U+%04X gave key %d, code page 437 says %d", static_cast<unsigned>(cp), key,
                       expected);
            break;
        }
        case 6: {
            // Pasted text: every printable character is read as itself, one key each.
            run.start_piece();
            for (std::size_t k = 0; k < n; ++k) {
                const std::uint8_t c = clamp_to(piece[k], 0x20, 0x7E);
                const DecodedKeys out = key_decoder_feed(run.decoder, c);
                FUZZ_CHECK(out.count == 1 && out.keys[0] == c, "pasted %d gave %d keys, the first %d", c, out.count,
                           out.count > 0 ? out.keys[0] : -1);
            }
            break;
        }
        case 7: {
            run.start_piece();
            std::uint8_t c = n > 0 ? clamp_to(piece[0], 0x20, 0x7E) : 'x';
            if (c == '[' || c == 'O') c = 'x';
            run.feed(0x1B);
            run.feed(c);
            FUZZ_CHECK(run.keys == 1 && (c == ' ' || run.extended == 1), "ESC and %d gave %d keys, %d extended", c,
                       run.keys, run.extended);
            FUZZ_CHECK(!key_decoder_pending(run.decoder), "Alt and a key left the decoder inside a key");
            break;
        }
        default:
            break;
        }
    }
    // Whatever came before, once the line is idle the next key typed is read as itself.
    run.idle();
    const DecodedKeys out = key_decoder_feed(run.decoder, 'q');
    FUZZ_CHECK(out.count == 1 && out.keys[0] == 'q', "after the idle line, q gave %d keys", out.count);
    return 0;
}
