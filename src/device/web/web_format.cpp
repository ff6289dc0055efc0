// SPDX-License-Identifier: MIT
#include "device/web/web_format.h"

#include <cstdint>
#include <cstring>

namespace {

// The output so far: bytes past the room are counted, not written.
struct Output {
    char* out;
    std::size_t size;
    // Grows past `size` when the text does not fit, since web_format returns it as the full
    // length.
    std::size_t length = 0;
    void put(char c) {
        // The last byte of the room is kept for the ending zero: with size 4, "hello" stores "hel"
        // while length reaches 5. With size 0 nothing is stored.
        if (length + 1 < size) out[length] = c;
        ++length;
    }
    void put(const char* text, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) put(text[i]);
    }
    void pad(char c, int n) {
        for (int i = 0; i < n; ++i) put(c);
    }
};

// One conversion's flags and numbers, made afresh at each '%'. A precision of -1 means none was
// given, which differs from 0.
struct Directive {
    bool left = false, zero = false, plus = false, space = false, alternate = false;
    int width = 0;
    int precision = -1;
};

// Lays out a field as spaces, prefix, zeros, digits, spaces. "%+06d" of 42 has a body of 3, so 3
// zeros go between sign and digits: "+00042".
void put_field(Output& o, const Directive& directive, const char* prefix, const char* digits, std::size_t count,
               int zeros_for_precision) {
    const std::size_t prefix_length = std::strlen(prefix);
    const int body = static_cast<int>(prefix_length + count) + zeros_for_precision;
    const int padding = directive.width > body ? directive.width - body : 0;
    // The 0 flag yields to '-' and to a given precision: "%05.2d" of 7 gives three spaces and
    // "07".
    const bool zero_pad = directive.zero && !directive.left && directive.precision < 0;
    if (!directive.left && !zero_pad) o.pad(' ', padding);
    o.put(prefix, prefix_length);
    if (zero_pad) o.pad('0', padding);
    o.pad('0', zeros_for_precision);
    o.put(digits, count);
    if (directive.left) o.pad(' ', padding);
}

// Takes the magnitude and the sign apart, so one digit loop serves signed and unsigned values in
// each base.
void put_integer(Output& o, const Directive& directive, std::uintmax_t value, bool negative, unsigned base, bool upper) {
    char digits[32];
    std::size_t count = 0;
    const char* names = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    // Digits come lowest first, so the array fills from its end: 305 puts '5' at index 31, '0' at
    // 30, '3' at 29.
    for (std::uintmax_t v = value; v != 0; v /= base) digits[sizeof digits - ++count] = names[v % base];
    // The precision is the fewest digits; no digits at all for a zero of precision 0.
    if (count == 0 && directive.precision != 0) digits[sizeof digits - ++count] = '0';
    // The count is cast to int so that a precision of -1 compares as negative, not as a huge
    // unsigned number.
    int zeros = directive.precision > static_cast<int>(count) ? directive.precision - static_cast<int>(count) : 0;
    const char* prefix = negative ? "-" : directive.plus ? "+" : directive.space ? " " : "";
    if (directive.alternate && value != 0 && base == 16) prefix = upper ? "0X" : "0x";
    // Octal's '#' asks for a leading zero, added only if none is there yet: 8 becomes "010", a
    // plain 0 stays "0".
    if (directive.alternate && base == 8 && zeros == 0 && (count == 0 || digits[sizeof digits - count] != '0')) zeros = 1;
    put_field(o, directive, prefix, digits + sizeof digits - count, count, zeros);
}

}  // namespace

int web_format(char* out, std::size_t size, const char* format, va_list arguments) {
    Output o{out, size};
    va_list args;
    // Arguments are drawn from a copy, which leaves the caller's list where it was.
    va_copy(args, arguments);
    for (const char* p = format; *p; ++p) {
        if (*p != '%') {
            o.put(*p);
            continue;
        }
        // Keeps the place of the '%', so that an unknown conversion can be copied whole.
        const char* start = p++;
        Directive directive;
        for (;; ++p) {
            if (*p == '-') directive.left = true;
            else if (*p == '0') directive.zero = true;
            else if (*p == '+') directive.plus = true;
            else if (*p == ' ') directive.space = true;
            else if (*p == '#') directive.alternate = true;
            else break;
        }
        if (*p == '*') {
            directive.width = va_arg(args, int);
            // A negative width from an argument means left-aligned: -6 acts as '-' with width 6.
            if (directive.width < 0) { directive.left = true; directive.width = -directive.width; }
            ++p;
        } else {
            while (*p >= '0' && *p <= '9') directive.width = directive.width * 10 + (*p++ - '0');
        }
        if (*p == '.') {
            ++p;
            // A point with no digits after it means precision 0, not none.
            directive.precision = 0;
            if (*p == '*') {
                directive.precision = va_arg(args, int);
                if (directive.precision < 0) directive.precision = -1;
                ++p;
            } else {
                while (*p >= '0' && *p <= '9') directive.precision = directive.precision * 10 + (*p++ - '0');
            }
        }
        int longs = 0;  // h: -1, hh: -2, l: 1, ll, j: 2, z and t: 3
        for (;; ++p) {
            if (*p == 'h') --longs;
            else if (*p == 'l') ++longs;
            else if (*p == 'j') longs = 2;
            else if (*p == 'z' || *p == 't') longs = 3;
            else break;
        }
        const char conversion = *p;
        if (conversion == 'd' || conversion == 'i') {
            std::intmax_t v = longs >= 2 ? va_arg(args, long long) : longs == 1 ? va_arg(args, long) : va_arg(args, int);
            // Short and char arguments arrive widened to int, so they are cut back here: "%hhd" of
            // 300 gives 44.
            if (longs == -1) v = static_cast<short>(v);
            if (longs == -2) v = static_cast<signed char>(v);
            const bool negative = v < 0;
            // Subtracting in unsigned arithmetic gives the magnitude even of the lowest value,
            // whose signed negation would overflow.
            put_integer(o, directive, negative ? 0 - static_cast<std::uintmax_t>(v) : static_cast<std::uintmax_t>(v), negative,
                        10, false);
        } else if (conversion == 'u' || conversion == 'x' || conversion == 'X' || conversion == 'o') {
            std::uintmax_t v = longs == 3 ? va_arg(args, std::size_t)
                               : longs == 2 ? va_arg(args, unsigned long long)
                               : longs == 1 ? va_arg(args, unsigned long)
                                            : va_arg(args, unsigned);
            if (longs == -1) v = static_cast<unsigned short>(v);
            if (longs == -2) v = static_cast<unsigned char>(v);
            put_integer(o, directive, v, false, conversion == 'u' ? 10 : conversion == 'o' ? 8 : 16, conversion == 'X');
        } else if (conversion == 'c') {
            const char c = static_cast<char>(va_arg(args, int));
            directive.precision = -1;
            put_field(o, directive, "", &c, 1, 0);
        } else if (conversion == 's') {
            const char* s = va_arg(args, const char*);
            if (!s) s = "(null)";
            // The precision is tested before the byte is read, so "%.3s" reads no further than
            // three bytes and needs no ending zero within them.
            std::size_t n = 0;
            while ((directive.precision < 0 || n < static_cast<std::size_t>(directive.precision)) && s[n]) ++n;
            directive.precision = -1;
            directive.zero = false;
            put_field(o, directive, "", s, n, 0);
        } else if (conversion == '%') {
            o.put('%');
        } else {
            // Not one of ours: written as it stands.
            o.put(start, static_cast<std::size_t>(p - start) + (conversion ? 1 : 0));
            // Stops at a format that ends inside a conversion; the loop's own step would go past
            // its ending zero.
            if (!conversion) break;
        }
        if (!conversion) break;
    }
    va_end(args);
    // Ends the text after its last byte, or in the room's last byte when it was cut.
    if (size > 0) out[o.length < size ? o.length : size - 1] = '\0';
    return static_cast<int>(o.length);
}
