// SPDX-License-Identifier: MIT
// The locale the reader draws in and each byte's glyph there. Changes only the LC_CTYPE category
// of the process's locale; knows nothing of the terminal's capabilities or colours.
#include "device/ncurses/terminal_locale.h"

#include <langinfo.h>

#include <climits>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string_view>

#include "base/cp437.h"
#include "base/utf8.h"
#include "frame/terminal_colors.h"

namespace {

bool locale_is_utf8() {
    const char* codeset = nl_langinfo(CODESET);
    return codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

// A glyph's bytes in the locale, or 0 when it has none.
std::size_t encode(wchar_t wc, char (&bytes)[MB_LEN_MAX]) {
    std::mbstate_t state{};
    const std::size_t n = std::wcrtomb(bytes, wc, &state);
    return n == static_cast<std::size_t>(-1) ? 0 : n;
}

}  // namespace

// With no locale named, only C or POSIX, or a UTF-8 one that is not installed, the terminal is
// taken to be UTF-8, as nearly every one is. A locale that names another character set is
// believed, and the glyphs it lacks are drawn in ASCII.
void terminal_locale_choose() {
    // Only the character set matters to the reader, and loading the other categories of the locale
    // is most of what a start costs before the first frame.
    std::setlocale(LC_CTYPE, "");
    if (locale_is_utf8()) return;
    const char* named = nullptr;
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value) {
            named = value;
            break;
        }
    }
    const bool plain = !named || std::strcmp(named, "C") == 0 || std::strcmp(named, "POSIX") == 0;
    const bool says_utf8 = named && (::strcasestr(named, "utf-8") || ::strcasestr(named, "utf8"));
    if (!plain && !says_utf8) return;
    for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"})
        if (std::setlocale(LC_CTYPE, name) && locale_is_utf8()) return;
}

// A glyph is drawn as itself only when the locale encodes it as one printable column whose bytes
// hold no control code (C0, DEL or C1); otherwise as its ASCII stand-in.
TerminalGlyphs terminal_glyphs_choose() {
    const bool utf8 = locale_is_utf8();
    TerminalGlyphs glyphs{};
    for (int b = 0; b < 256; ++b) {
        const auto byte = static_cast<std::uint8_t>(b);
        const auto wc = static_cast<wchar_t>(cp437_glyph(byte));
        bool fits = ::wcwidth(wc) == 1;
        if (fits && !utf8) {
            char bytes[MB_LEN_MAX];
            const std::size_t n = encode(wc, bytes);
            fits = n > 0;
            for (std::size_t i = 0; fits && i < n; ++i) {
                const auto c = static_cast<unsigned char>(bytes[i]);
                if (c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F)) fits = false;
            }
        }
        glyphs[byte] = fits ? wc : static_cast<wchar_t>(terminal_ascii_glyph(byte));
    }
    return glyphs;
}

// In a UTF-8 locale the C library's conversion gives what utf8_encode does for every glyph (all of
// them characters of the basic plane, none a surrogate), at a tenth of the cost; elsewhere the
// locale's own conversion.
bool terminal_glyphs_encode(const TerminalGlyphs& glyphs, std::array<BoundedString<4>, 256>& out) {
    const bool utf8 = locale_is_utf8();
    for (std::size_t b = 0; b < glyphs.size(); ++b) {
        char bytes[MB_LEN_MAX];
        const auto glyph = static_cast<char32_t>(glyphs[b]);
        const bool plain = utf8 && glyph > 0 && glyph < 0x10000 && (glyph < 0xD800 || glyph > 0xDFFF);
        const std::size_t n = plain ? static_cast<std::size_t>(utf8_encode(glyph, bytes)) : encode(glyphs[b], bytes);
        if (n == 0 || n > 4) return false;
        out[b].assign(std::string_view(bytes, n));
    }
    return true;
}
