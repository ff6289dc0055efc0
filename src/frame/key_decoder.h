// SPDX-License-Identifier: MIT
// The key decoder: turns the bytes a terminal sends for keys into the reader's key codes. Pure (no
// terminal, no clock): the device feeds it bytes and tells it when the line has been idle. It knows
// every common encoding itself, whatever TERM says, and drops whole any escape sequence it does not
// know, so no sequence is ever read as Esc and letters. ESC and a printable character before the
// line goes idle is Alt and that key, as the PC gives it: 0 and a scan code. A key's bytes come
// together, in one burst: a key begun and not ended when the line falls silent is over.
#pragma once

#include <array>
#include <cstdint>

#include "base/pc_keys.h"
#include "base/utf8.h"


struct KeyDecoder {
    enum class Mode : std::uint8_t {
        ground,      // between keys
        escape,      // after ESC
        csi,         // ESC [ and its parameters
        csi_linux,   // ESC [ [ : the Linux console's F1-F5, one letter follows
        ss3,         // ESC O and its parameters
        utf8,        // inside a multi-byte character
    };
    Mode mode = Mode::ground;
    Utf8Decoder utf8;                  // the multi-byte character begun
    std::uint8_t parameter_bytes = 0;  // how many bytes the sequence's parameters took
    std::uint8_t intermediates = 0;    // intermediate bytes seen in a CSI
    bool private_parameters = false;   // a CSI began with < = > or ?: a report, never a key
    int first_number = -1;             // the first parameter of a CSI, -1 when none
    bool first_number_done = false;
    bool after_cr = false;             // the last byte was CR: an LF right after it is the same Enter
    std::uint8_t introducer = 0;       // the byte after ESC while nothing has followed it, else 0
};

// At most two keys come out of one byte (ESC, then a character that did not begin a sequence).
struct DecodedKeys {
    std::array<int, 2> keys{};
    int count = 0;
};

void key_decoder_reset(KeyDecoder& decoder);

// Feeds one byte. Keys are character codes 1-255, terminal_extended_key | scan code, or
// terminal_break for Ctrl-C.
DecodedKeys key_decoder_feed(KeyDecoder& decoder, std::uint8_t byte);

// True while a key has begun but not ended (after ESC, inside a sequence or a character).
bool key_decoder_pending(const KeyDecoder& decoder);
// True when only a lone ESC is pending.
bool key_decoder_lone_escape(const KeyDecoder& decoder);

// How long the line may be silent after the last byte before what has begun is over and the
// device calls key_decoder_idle; -1 while nothing has begun. Short, so that Esc acts at once when
// nothing follows it, and a key typed a moment later never finishes a sequence ("ESC O", then "B"
// a moment later, is Alt+O and B, not Down): a terminal sends a key's bytes in one write.
int key_decoder_wait_ms(const KeyDecoder& decoder);

// The line has been idle: a lone ESC is the Esc key; ESC and one byte that would begin a sequence
// ("[" or "O") is Alt and that key; a sequence or character cut short is dropped.
DecodedKeys key_decoder_idle(KeyDecoder& decoder);
