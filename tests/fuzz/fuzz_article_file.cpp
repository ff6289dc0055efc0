// SPDX-License-Identifier: MIT
// load_article on any article file: the search, the header parse and the reading of the lines
// agree with a plain line-by-line reading of the file's rules, the viewer runs any keys and
// returns at Esc, nothing is read or written out of bounds, and the cursor stays on the screen.
//
// Input: byte 0 the article id; byte 1 a padding choice (240 to 255: 131056 to 131086 bytes of
// byte 2 in front of the rest, so that keys and line ends fall on either side of the end of the
// reader's buffer; 224 to 239: 131072 more); byte 3 the number of viewer keys (low 4 bits) that
// follow; the rest is the file. An Esc closes every key script.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "articles/article_file.h"
#include "fuzz_check.h"
#include "fuzz_scratch.h"
#include "screen/console.h"
#include "device/scripted/terminal_scripted.h"
#include "shell/reader.h"

namespace {

// The article file's text as a reader sees it: everything before the first 26.
struct TextReader {
    const std::vector<std::uint8_t>& text;
    std::size_t size;  // up to the first 26
    std::size_t pos = 0;

    bool at_end() const { return pos >= size; }
    std::string read_line(std::size_t capacity) {
        std::string line;
        while (pos < size && text[pos] != 13) {
            if (line.size() < capacity) line.push_back(static_cast<char>(text[pos]));
            ++pos;
        }
        if (pos < size) {
            ++pos;
            if (pos < size && text[pos] == 10) ++pos;
        }
        return line;
    }
};

std::uint32_t model_count(const std::string& s) {
    std::size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    const bool hex = i < s.size() && s[i] == '$';
    if (hex) ++i;
    if (i == s.size()) return 0;
    std::uint64_t value = 0;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return 0;
        value = value * (hex ? 16 : 10) + static_cast<unsigned>(digit);
        if (value > 0xFFFFFFFFull) return 0;
    }
    return negative ? static_cast<std::uint32_t>(0 - value) : static_cast<std::uint32_t>(value);
}

struct ModelArticle {
    bool found = false;
    std::string header, author, title, count;
    bool count_closed = false;
    unsigned line_count = 0;
    std::vector<std::string> lines = std::vector<std::string>(150);
};

ModelArticle model_load(const std::vector<std::uint8_t>& file, std::uint8_t id) {
    ModelArticle m;
    TextReader r{file, static_cast<std::size_t>(std::find(file.begin(), file.end(), 26) - file.begin())};
    const std::string key = {'\xE0', '\xE0', '\xE0', static_cast<char>(id), '\xE0'};
    while (!r.at_end()) {
        const std::string line = r.read_line(80);
        if (line.compare(0, 5, key) == 0) {
            m.found = true;
            m.header = line;
            break;
        }
    }
    if (!m.found) return m;
    std::size_t p = 5;
    auto field = [&](std::string& out, std::size_t capacity) {
        while (p < m.header.size() && m.header[p] != '\xE0') {
            if (out.size() < capacity) out.push_back(m.header[p]);
            ++p;
        }
        m.count_closed = p < m.header.size();
        ++p;
    };
    field(m.author, 40);
    field(m.title, 40);
    field(m.count, 80);
    const std::uint32_t value = m.count_closed ? model_count(m.count) : 0;
    m.line_count = std::min<unsigned>(value & 0xFF, 150);
    for (unsigned k = 0; k < m.line_count; ++k) m.lines[k] = r.read_line(100);
    return m;
}

void write_file(const std::vector<std::uint8_t>& bytes) {
    std::FILE* out = std::fopen("qm1.dat", "wb");
    FUZZ_CHECK(out != nullptr, "cannot write qm1.dat");
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return -1;
    const ScratchDirectory scratch;
    const std::uint8_t id = data[0];
    std::size_t padding = 0;
    if (data[1] >= 0xE0) padding = 131056 + (data[1] & 0x0F) * 2u;
    if (data[1] >= 0xE0 && data[1] < 0xF0) padding += 131072;
    const std::size_t key_count = std::min<std::size_t>(data[3] & 0x0F, size - 4);
    std::vector<int> keys(data + 4, data + 4 + key_count);
    keys.push_back(27);
    std::vector<std::uint8_t> file(padding, data[2]);
    file.insert(file.end(), data + 4 + key_count, data + size);
    write_file(file);

    const ModelArticle model = model_load(file, id);

    scripted_reset();
    reader_reset();
    scripted_keys(keys);
    try {
        load_article(static_cast<ArticleId>(id));
    } catch (const ProgramEnded& end) {
        FUZZ_CHECK(false, "the program ended with status %d:\n%s", end.status, end.final_lines.c_str());
    } catch (const ScriptExhausted&) {
        FUZZ_CHECK(false, "the viewer waited for a key after Esc");
    }

    FUZZ_CHECK(console.cursor_x >= 1 && console.cursor_x <= screen_columns && console.cursor_y >= 1 &&
                   console.cursor_y <= screen_rows,
               "cursor off the screen at (%d, %d)", console.cursor_x, console.cursor_y);
    FUZZ_CHECK(model.line_count == article_header.line_count, "line count %d, the file says %u",
               article_header.line_count, model.line_count);
    if (!model.found) {
        FUZZ_CHECK(header_buffer.empty(), "no header line for the id, yet one was kept");
        FUZZ_CHECK(article_header.author.empty() && article_header.title.empty(), "author or title without a header");
        for (int k = 2; k <= 150; ++k) FUZZ_CHECK(article_line(k).empty(), "line %d filled without a header", k);
        return 0;
    }
    FUZZ_CHECK(header_buffer == model.header, "header line of %zu characters, the file's has %zu",
               header_buffer.size(), model.header.size());
    FUZZ_CHECK(article_header.author == model.author, "author of %zu characters, the header's has %zu",
               article_header.author.size(), model.author.size());
    FUZZ_CHECK(article_header.title == model.title, "title of %zu characters, the header's has %zu",
               article_header.title.size(), model.title.size());
    FUZZ_CHECK(count_text == model.count, "count text of %zu characters, the header's has %zu", count_text.size(),
               model.count.size());
    for (int k = 1; k <= 150; ++k)
        FUZZ_CHECK(article_line(k) == model.lines[static_cast<std::size_t>(k - 1)],
                   "line %d holds %zu characters, the file's line has %zu", k, article_line(k).size(),
                   model.lines[static_cast<std::size_t>(k - 1)].size());
    FUZZ_CHECK(scripted_keys_left() == keys.size() - 1 - static_cast<std::size_t>(
                                           std::find(keys.begin(), keys.end(), 27) - keys.begin()),
               "the viewer read past Esc");
    return 0;
}
