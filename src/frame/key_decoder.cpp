// SPDX-License-Identifier: MIT
// The key decoder. Escape sequences follow the usual shape: ESC [ parameters intermediates final
// (CSI) and ESC O parameters final (SS3). Only the final byte and the first number say which key
// it is; modifier parameters (ESC [ 1 ; 5 A) are ignored. Everything else is dropped whole. ESC and
// any other printable character is how terminals send Alt and that key: ESC ], P, X, _ and ^ too,
// which would open a terminal's string (OSC, DCS, SOS, APC, PM), since the reader asks the
// terminal nothing that a string answers, and a keyboard sends none.
#include "frame/key_decoder.h"

#include "base/cp437.h"

namespace {

using Mode = KeyDecoder::Mode;

void put(DecodedKeys& out, int key) {
    if (out.count < static_cast<int>(out.keys.size())) out.keys[out.count++] = key;
}

// The keys of the VT220 numbered form, ESC [ n ~ (and rxvt's ESC [ n $ / ^ / @ with modifiers).
int numbered_key(int n) {
    switch (n) {
    case 1: case 7: return pc_extended(scan::home);
    case 2: return pc_extended(scan::insert);
    case 3: return pc_extended(scan::del);
    case 4: case 8: return pc_extended(scan::end);
    case 5: return pc_extended(scan::page_up);
    case 6: return pc_extended(scan::page_down);
    case 11: case 12: case 13: case 14: case 15: return pc_extended(scan::f1 + n - 11);
    case 17: case 18: case 19: case 20: case 21: return pc_extended(scan::f1 + 5 + n - 17);
    case 23: return pc_extended(scan::f11);
    case 24: return pc_extended(scan::f12);
    default: return 0;
    }
}

// Final bytes shared by the CSI and SS3 forms: cursor keys, Home, End, F1-F4.
int lettered_key(std::uint8_t final_byte) {
    switch (final_byte) {
    case 'A': case 'a': return pc_extended(scan::up);
    case 'B': case 'b': return pc_extended(scan::down);
    case 'C': case 'c': return pc_extended(scan::right);
    case 'D': case 'd': return pc_extended(scan::left);
    case 'H': return pc_extended(scan::home);
    case 'F': return pc_extended(scan::end);
    case 'P': case 'Q': case 'R': case 'S': return pc_extended(scan::f1 + final_byte - 'P');
    default: return 0;
    }
}

// The numeric keypad in application mode sends ESC O and a letter for each of its keys.
int keypad_key(std::uint8_t final_byte) {
    if (final_byte >= 'p' && final_byte <= 'y') return '0' + (final_byte - 'p');
    switch (final_byte) {
    case 'j': return '*';
    case 'k': return '+';
    case 'l': return ',';
    case 'm': return '-';
    case 'n': return '.';
    case 'o': return '/';
    case 'X': return '=';
    case 'M': return key::enter;
    case 'I': return key::tab;
    default: return 0;
    }
}

void start_sequence(KeyDecoder& d, Mode mode) {
    d.mode = mode;
    d.parameter_bytes = 0;
    d.intermediates = 0;
    d.private_parameters = false;
    d.first_number = -1;
    d.first_number_done = false;
}

void take_parameter(KeyDecoder& d, std::uint8_t byte) {
    if (d.parameter_bytes == 0 && byte >= '<' && byte <= '?') d.private_parameters = true;
    if (d.parameter_bytes < 255) ++d.parameter_bytes;
    if (byte >= '0' && byte <= '9') {
        if (!d.first_number_done) {
            const int digit = byte - '0';
            d.first_number = d.first_number < 0 ? digit : (d.first_number > 9999 ? d.first_number : d.first_number * 10 + digit);
        }
    } else {
        d.first_number_done = true;
    }
}

int csi_key(const KeyDecoder& d, std::uint8_t final_byte) {
    if (d.private_parameters || d.intermediates != 0) return 0;
    switch (final_byte) {
    case '~': case '$': case '^': case '@': return numbered_key(d.first_number);
    default: return lettered_key(final_byte);
    }
}

int ss3_key(std::uint8_t final_byte) {
    if (int key = lettered_key(final_byte)) return key;
    return keypad_key(final_byte);
}

// A byte with no key begun.
void ground(KeyDecoder& d, std::uint8_t byte, DecodedKeys& out) {
    const bool after_cr = d.after_cr;
    d.after_cr = false;
    if (byte == 0x1B) {
        d.mode = Mode::escape;
    } else if (byte == 0x03) {
        put(out, terminal_break);
    } else if (byte == '\r') {
        d.after_cr = true;
        put(out, key::enter);
    } else if (byte == '\n') {
        // Ctrl-J alone is a line feed of its own.
        if (!after_cr) put(out, '\n');
    } else if (byte == 0x7F || byte == 0x08) {
        put(out, key::backspace);
    } else if (byte == 0x00) {
        // Ctrl-Space: no key the reader knows.
    } else if (byte < 0x80) {
        put(out, byte);
    } else {
        // A byte above 0x7F that can begin a UTF-8 character begins one; any other is dropped.
        d.utf8 = Utf8Decoder{};
        if (utf8_step(d.utf8, byte) == Utf8Step::more) d.mode = Mode::utf8;
    }
}

void finish_character(KeyDecoder& d, DecodedKeys& out) {
    d.mode = Mode::ground;
    const int byte = cp437_from_unicode(d.utf8.code_point);
    // A character whose byte is a control code (the arrows, the note) would act as Esc, Enter or
    // Backspace: it is dropped like one code page 437 does not have.
    if (byte < 0x20 || byte == 0x7F) return;
    put(out, byte);
}

}  // namespace

void key_decoder_reset(KeyDecoder& decoder) { decoder = KeyDecoder{}; }

DecodedKeys key_decoder_feed(KeyDecoder& d, std::uint8_t byte) {
    DecodedKeys out;
    const bool control = byte < 0x20 || byte >= 0x7F;
    d.introducer = 0;
    switch (d.mode) {
    case Mode::ground:
        ground(d, byte, out);
        break;
    case Mode::escape:
        d.mode = Mode::ground;
        if (byte == '[') {
            start_sequence(d, Mode::csi);
            d.introducer = byte;
        } else if (byte == 'O') {
            start_sequence(d, Mode::ss3);
            d.introducer = byte;
        } else if (!control) {
            if (int key = pc_alt_key(static_cast<char>(byte))) put(out, key);
        } else {
            // ESC and a control key or a character beyond ASCII: Esc pressed, then that key.
            put(out, key::escape);
            ground(d, byte, out);
        }
        break;
    case Mode::csi:
        if (byte == '[' && d.parameter_bytes == 0 && d.intermediates == 0) {
            d.mode = Mode::csi_linux;
        } else if (byte >= 0x30 && byte <= 0x3F) {
            if (d.intermediates != 0) d.private_parameters = true;  // malformed: never a key
            take_parameter(d, byte);
        } else if (byte == '$' && d.intermediates == 0 && d.first_number > 0) {
            d.mode = Mode::ground;
            if (int key = csi_key(d, byte)) put(out, key);
        } else if (byte >= 0x20 && byte <= 0x2F) {
            if (d.intermediates < 255) ++d.intermediates;
        } else if (byte >= 0x40 && byte <= 0x7E) {
            d.mode = Mode::ground;
            if (int key = csi_key(d, byte)) put(out, key);
        } else {
            // A control byte or ESC cuts the sequence short; it is dropped and the byte counts.
            d.mode = Mode::ground;
            ground(d, byte, out);
        }
        break;
    case Mode::csi_linux:
        d.mode = Mode::ground;
        if (byte >= 'A' && byte <= 'E') {
            put(out, pc_extended(scan::f1 + byte - 'A'));
        } else if (control) {
            ground(d, byte, out);
        }
        break;
    case Mode::ss3:
        if (byte >= 0x30 && byte <= 0x3F) {
            take_parameter(d, byte);
        } else if (byte >= 0x40 && byte <= 0x7E) {
            d.mode = Mode::ground;
            if (int key = ss3_key(byte)) put(out, key);
        } else {
            d.mode = Mode::ground;
            ground(d, byte, out);
        }
        break;
    case Mode::utf8:
        switch (utf8_step(d.utf8, byte)) {
        case Utf8Step::more: break;
        case Utf8Step::character: finish_character(d, out); break;
        case Utf8Step::malformed: d.mode = Mode::ground; break;
        case Utf8Step::cut:
            d.mode = Mode::ground;
            ground(d, byte, out);
            break;
        }
        break;
    }
    return out;
}

bool key_decoder_pending(const KeyDecoder& decoder) { return decoder.mode != Mode::ground; }

bool key_decoder_lone_escape(const KeyDecoder& decoder) { return decoder.mode == Mode::escape; }

int key_decoder_wait_ms(const KeyDecoder& decoder) {
    constexpr int burst_gap_ms = 25;
    return decoder.mode == Mode::ground ? -1 : burst_gap_ms;
}

DecodedKeys key_decoder_idle(KeyDecoder& decoder) {
    DecodedKeys out;
    if (decoder.mode == Mode::escape) put(out, key::escape);
    // No terminal sends a sequence's opening alone, so that was Alt and the key.
    else if (decoder.mode != Mode::ground && decoder.introducer != 0) {
        if (int key = pc_alt_key(static_cast<char>(decoder.introducer))) put(out, key);
    }
    decoder.mode = Mode::ground;
    decoder.after_cr = false;
    decoder.introducer = 0;
    return out;
}
