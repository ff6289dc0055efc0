// SPDX-License-Identifier: MIT
// The article file, read through one fixed buffer so that memory stays flat whatever its size.
// Its text is read by these rules: a line ends at 13, and a 10 right after that 13 belongs to the
// line end (any other 10 is a character of the line); a 26 ends the readable text, which never
// passes it; a line longer than its string is cut and the rest of it skipped; reading past the end
// gives an empty line. A header line is 224 224 224, the id, 224, then author, title and count text,
// each closed by 224, all within the line's first 80 characters.
#include "articles/article_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "articles/viewer.h"
#include "base/error_code.h"
#include "base/settings.h"
#include "screen/console.h"
#include "screen/program_end.h"
#include "terminal/terminal.h"

ArticleHeader article_header;
ArticleLines article_lines;
BoundedString<80> header_buffer;
BoundedString<80> count_text;

namespace {

constexpr std::uint8_t char_cr = 13;
constexpr std::uint8_t char_lf = 10;
constexpr std::uint8_t char_end_of_text = 26;

// The run-time error report names the article file as segment 1 and the failed step by offset.
constexpr std::uint16_t place_segment = 0x0001;
constexpr std::uint16_t step_open = 0x0010;
constexpr std::uint16_t step_search = 0x0020;
constexpr std::uint16_t step_end_test = 0x0030;
constexpr std::uint16_t step_read_line = 0x0040;
constexpr std::uint16_t step_close = 0x0050;

constexpr std::string_view not_found_message = "Quillmere Article file not found!";
// Shown in the window when the file holds no header line for the id.
constexpr std::string_view missing_notice = "|07This article is not in the article file.";

constexpr std::size_t buffer_size = article_file_buffer_size;
// The search looks two characters back (the line end before a key) and keeps a key that a refill
// cuts in two.
constexpr std::size_t search_keep = 6;

struct ArticleFile {
    int fd = -1;
    std::size_t begin = 0;       // next unread character, index into data
    std::size_t end = 0;         // one past the last readable character held
    std::uint64_t base = 0;      // file offset of data[0]
    bool text_ended = false;     // the physical end or a 26 was reached: nothing more to read
    std::uint16_t step = step_open;
    std::uint8_t data[buffer_size];
};

ArticleFile file;
const BoundedString<100> empty_line;

[[noreturn]] void fail(int error) { program_runtime_error(os_error_code(error), {place_segment, file.step}); }

// A file without end (a huge sparse one) is read buffer by buffer: between two buffers the reader
// looks whether it is to stop, so a break, a signal or a lost terminal ends even the longest search.
void check_ends() {
    if (terminal_break_requested()) program_break();
}

// Drops the characters before `keep_from`, moves the rest to the front and reads more behind them,
// stopping in front of a 26 (unless `find_end_of_text` is false: the search looks for it itself as
// it scans). Gives the shift of every index, or -1 when nothing more was read.
long refill(std::size_t keep_from, bool find_end_of_text = true) {
    if (file.text_ended || file.fd < 0) return -1;
    const std::size_t kept = file.end - keep_from;
    if (keep_from > 0) std::memmove(file.data, file.data + keep_from, kept);
    file.base += keep_from;
    file.begin = file.begin >= keep_from ? file.begin - keep_from : 0;
    file.end = kept;
    ssize_t n;
    for (;;) {
        check_ends();
        n = ::read(file.fd, file.data + kept, buffer_size - kept);
        if (n >= 0 || errno != EINTR) break;
    }
    if (n < 0) fail(errno);
    std::size_t got = static_cast<std::size_t>(n);
    if (got == 0) {
        file.text_ended = true;
        return -1;
    }
    if (const void* stop = find_end_of_text ? std::memchr(file.data + kept, char_end_of_text, got) : nullptr) {
        got = static_cast<std::size_t>(static_cast<const std::uint8_t*>(stop) - (file.data + kept));
        file.text_ended = true;
    }
    file.end = kept + got;
    return got > 0 ? static_cast<long>(keep_from) : -1;
}

bool more_text() { return file.begin < file.end || refill(file.end) >= 0; }

// Whether a line starts at data[p]: at the start of the file, after a 13, or after 13 10. Every
// 13 ends a line, so these are all the places where one begins.
bool line_starts_at(std::size_t p) {
    if (file.base + p == 0) return true;
    if (p >= 1 && file.data[p - 1] == char_cr) return true;
    return p >= 2 && file.data[p - 1] == char_lf && file.data[p - 2] == char_cr;
}

// The text from `from` on is cut at its first 26, if it holds one: nothing behind it is text.
void cut_at_end_of_text(std::size_t from) {
    if (const void* stop = std::memchr(file.data + from, char_end_of_text, file.end - from)) {
        file.end = static_cast<std::size_t>(static_cast<const std::uint8_t*>(stop) - file.data);
        file.text_ended = true;
    }
}

// What the search stops at: a 26, or a 224 after a 13 or a 10 with the id three characters on (or
// too close to the end to tell), a place where the key may begin a line. Text dense with 224 has
// few of them, ordinary text almost none.
bool search_stop_at(const std::uint8_t* data, std::size_t i, std::size_t end, std::uint8_t id) {
    if (data[i] == char_end_of_text) return true;
    return data[i] == article_separator && (data[i - 1] == char_cr || data[i - 1] == char_lf) &&
           (i + 3 >= end || data[i + 3] == id);
}

// The vector scans for the same stops, `width` characters a step, the line end before each
// character and the id three after it compared in the same step.
#if defined(__x86_64__)
__attribute__((target("avx2"))) std::size_t search_scan_avx2(const std::uint8_t* data, std::size_t p,
                                                             std::size_t end, std::uint8_t id) {
    const __m256i separator = _mm256_set1_epi8(static_cast<char>(article_separator));
    const __m256i cr = _mm256_set1_epi8(static_cast<char>(char_cr)), lf = _mm256_set1_epi8(static_cast<char>(char_lf));
    const __m256i eot = _mm256_set1_epi8(static_cast<char>(char_end_of_text));
    const __m256i key_id = _mm256_set1_epi8(static_cast<char>(id));
    for (; p + 64 + 3 <= end; p += 64) {
        std::uint64_t mask = 0;
        for (std::size_t half = 0; half < 2; ++half) {
            const std::uint8_t* at = data + p + 32 * half;
            const __m256i here = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
            const __m256i before = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at - 1));
            const __m256i third = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 3));
            const __m256i line_end = _mm256_or_si256(_mm256_cmpeq_epi8(before, cr), _mm256_cmpeq_epi8(before, lf));
            const __m256i key = _mm256_and_si256(_mm256_cmpeq_epi8(here, separator), _mm256_cmpeq_epi8(third, key_id));
            const __m256i stop = _mm256_or_si256(_mm256_and_si256(key, line_end), _mm256_cmpeq_epi8(here, eot));
            mask |= static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(stop))) << (32 * half);
        }
        if (mask != 0) return p + static_cast<std::size_t>(__builtin_ctzll(mask));
    }
    return p;
}
#endif

#if defined(__SSE2__)
std::size_t search_scan_sse2(const std::uint8_t* data, std::size_t p, std::size_t end, std::uint8_t id) {
    const __m128i separator = _mm_set1_epi8(static_cast<char>(article_separator));
    const __m128i cr = _mm_set1_epi8(static_cast<char>(char_cr)), lf = _mm_set1_epi8(static_cast<char>(char_lf));
    const __m128i eot = _mm_set1_epi8(static_cast<char>(char_end_of_text));
    const __m128i key_id = _mm_set1_epi8(static_cast<char>(id));
    auto stops = [&](std::size_t i) {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i - 1));
        const __m128i third = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + 3));
        const __m128i line_end = _mm_or_si128(_mm_cmpeq_epi8(before, cr), _mm_cmpeq_epi8(before, lf));
        const __m128i key = _mm_and_si128(_mm_cmpeq_epi8(here, separator), _mm_cmpeq_epi8(third, key_id));
        return _mm_or_si128(_mm_and_si128(key, line_end), _mm_cmpeq_epi8(here, eot));
    };
    for (; p + 32 + 3 <= end; p += 32) {
        const __m128i a = stops(p), b = stops(p + 16);
        const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(a)) |
                              static_cast<unsigned>(_mm_movemask_epi8(b)) << 16;
        if (mask != 0) return p + static_cast<std::size_t>(__builtin_ctz(mask));
    }
    return p;
}
#endif

using SearchScan = std::size_t (*)(const std::uint8_t*, std::size_t, std::size_t, std::uint8_t);

// The widest scan this processor runs, chosen once; nullptr leaves the work to the plain loop.
SearchScan search_scan() {
#if defined(__x86_64__)
    static const SearchScan scan = __builtin_cpu_supports("avx2") ? search_scan_avx2 : search_scan_sse2;
    return scan;
#elif defined(__SSE2__)
    return search_scan_sse2;
#else
    return nullptr;
#endif
}

// The first index from `from` on, before file.end, where the search stops (search_stop_at), or
// file.end. A 224 first in the buffer is a stop too: line_starts_at settles it.
std::size_t next_search_stop(std::size_t from, std::uint8_t id) {
    const std::uint8_t* data = file.data;
    const std::size_t end = file.end;
    std::size_t p = from;
    if (p == 0 && end > 0) {
        if (data[0] == article_separator || data[0] == char_end_of_text) return 0;
        p = 1;
    }
    if (const SearchScan scan = search_scan()) {
        p = scan(data, p, end, id);
        // A vector scan stops at the first stop or where too little is left for a whole step.
        if (p < end && search_stop_at(data, p, end, id)) return p;
    }
    for (; p < end; ++p)
        if (search_stop_at(data, p, end, id)) return p;
    return end;
}

template <std::size_t N>
void read_field(std::size_t& p, BoundedString<N>& field, bool& closed) {
    const std::string_view line = header_buffer.view();
    while (p < line.size() && static_cast<std::uint8_t>(line[p]) != article_separator) field.append(line[p++]);
    closed = p < line.size();
    ++p;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

const BoundedString<100>& article_line(int k) {
    if (k < 1 || k > static_cast<int>(article_slots)) return empty_line;
    return article_lines[static_cast<std::size_t>(k - 1)];
}

int article_file_open() {
    article_file_close();
    file.begin = file.end = 0;
    file.base = 0;
    file.text_ended = false;
    file.step = step_open;
    // Not blocking, so that a FIFO without a writer opens at once to be refused below.
    int fd;
    for (;;) {
        fd = ::open(settings_issue_path(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (fd >= 0 || errno != EINTR) break;
        check_ends();
    }
    if (fd < 0) return static_cast<int>(os_error_code(errno));
    // Only a regular file is an article file: a FIFO or a terminal would block the reader or take
    // its keys, a device may never end, and a directory has no text.
    struct stat status {};
    int error = 0;
    if (::fstat(fd, &status) != 0) error = errno;
    else if (S_ISDIR(status.st_mode)) error = EISDIR;
    else if (!S_ISREG(status.st_mode)) error = ENXIO;
    if (error != 0) {
        ::close(fd);
        return static_cast<int>(os_error_code(error));
    }
    file.fd = fd;
    return 0;
}

void article_file_close() {
    if (file.fd < 0) return;
    const int fd = file.fd;
    file.fd = -1;
    file.begin = file.end = 0;
    file.text_ended = true;
    file.step = step_close;
    // The descriptor is gone even when close reports EINTR; only a real failure is an error.
    if (::close(fd) != 0 && errno != EINTR) fail(errno);
}

void article_file_reset() {
    // A run that ended inside a read left the file open; a failed close here ends no run.
    if (file.fd >= 0) ::close(file.fd);
    // The buffer's bytes are left as they are: nothing reads past `end`.
    file.fd = -1;
    file.begin = file.end = 0;
    file.base = 0;
    file.text_ended = false;
    file.step = step_open;
    article_header = ArticleHeader{};
    for (auto& line : article_lines) line.clear();
    header_buffer.clear();
    count_text.clear();
}

bool article_file_at_end() {
    file.step = step_end_test;
    return !more_text();
}

std::size_t article_file_read_line(char* out, std::size_t capacity) {
    file.step = step_read_line;
    std::size_t stored = 0;
    for (;;) {
        if (!more_text()) return stored;
        const std::uint8_t* start = file.data + file.begin;
        const std::size_t available = file.end - file.begin;
        const auto* cr = static_cast<const std::uint8_t*>(std::memchr(start, char_cr, available));
        const std::size_t length = cr ? static_cast<std::size_t>(cr - start) : available;
        const std::size_t take = std::min(length, capacity - stored);
        std::memcpy(out + stored, start, take);
        stored += take;
        file.begin += length;
        if (cr) {
            ++file.begin;
            if (more_text() && file.data[file.begin] == char_lf) ++file.begin;
            return stored;
        }
    }
}

bool article_file_find(ArticleId id) {
    header_buffer.clear();
    file.step = step_search;
    const std::uint8_t key[5] = {article_separator, article_separator, article_separator,
                                 static_cast<std::uint8_t>(id), article_separator};
    // A 13 would end the line inside the key and a 26 never reaches the buffer: no line can begin
    // with such a key, and the search reads to the end without a match.
    const bool can_match = key[3] != char_cr && key[3] != char_end_of_text;
    // Only a 224 at a line start with the id three characters on can begin the key: the scan takes
    // those alone (and the 26 that ends the text, which the search finds in the same pass rather
    // than the refill apart), so text dense with 224 costs no more than any other.
    // The search reads on to the end of the file if it must: the system may read ahead further.
    if (file.fd >= 0) ::posix_fadvise(file.fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    std::size_t scan = file.begin;
    for (;;) {
        std::size_t p = next_search_stop(scan, key[3]);
        if (p < file.end && file.data[p] == char_end_of_text) {
            file.end = p;
            file.text_ended = true;
        }
        if (p < file.end && can_match) {
            if (p + sizeof key <= file.end) {
                if (std::memcmp(file.data + p, key, sizeof key) == 0 && line_starts_at(p)) {
                    cut_at_end_of_text(p);
                    file.begin = p;
                    article_file_read_line(header_buffer);
                    return true;
                }
                scan = p + 1;
                continue;
            }
            scan = p;
        } else {
            scan = file.end;
        }
        const std::size_t keep_from = std::max(file.begin, scan >= search_keep ? scan - search_keep : 0);
        file.begin = keep_from;
        const long shift = refill(keep_from, false);
        if (shift < 0) {
            file.begin = file.end;
            return false;
        }
        scan -= static_cast<std::size_t>(shift);
    }
}

bool article_header_parse() {
    article_header.author.clear();
    article_header.title.clear();
    count_text.clear();
    std::size_t p = 5;
    bool closed = false;
    read_field(p, article_header.author, closed);
    read_field(p, article_header.title, closed);
    read_field(p, count_text, closed);
    return closed;
}

std::uint32_t article_count_value(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    unsigned base = 10;
    if (i < text.size() && text[i] == '$') {
        base = 16;
        ++i;
    }
    if (i == text.size()) return 0;
    std::uint64_t value = 0;
    for (; i < text.size(); ++i) {
        const int digit = hex_value(text[i]);
        if (digit < 0 || static_cast<unsigned>(digit) >= base) return 0;
        value = value * base + static_cast<unsigned>(digit);
        if (value > 0xFFFFFFFFu) return 0;
    }
    const auto magnitude = static_cast<std::uint32_t>(value);
    return negative ? static_cast<std::uint32_t>(0u - magnitude) : magnitude;
}

void read_article_lines(std::uint8_t count) {
    const std::size_t lines = std::min<std::size_t>(count, article_slots);
    for (std::size_t k = 0; k < lines; ++k) article_file_read_line(article_lines[k]);
    article_file_close();
}

void fatal_error(BoundedString<255> message, std::uint8_t code) {
    clear_screen();
    console.text_attr = 143;
    write_text(message.view());
    write_newline();
    // The message also stands on the user's own screen once the terminal is given back.
    std::array<char, 257> preface{};
    const std::size_t length = message.size();
    std::memcpy(preface.data(), message.view().data(), length);
    preface[length] = '\r';
    preface[length + 1] = '\n';
    program_runtime_error(code, {place_segment, step_open}, std::string_view(preface.data(), length + 2));
}

void load_article(ArticleId id) {
    article_header = ArticleHeader{};
    for (auto& line : article_lines) line.clear();
    if (const int error = article_file_open(); error != 0)
        fatal_error(not_found_message, static_cast<std::uint8_t>(error & 0xFF));

    if (article_file_find(id)) {
        // A count field cut off by the line's end may have lost digits: the article then has no
        // lines rather than a wrong number of them. Past 150 only the 150 slots are shown.
        const bool count_closed = article_header_parse();
        const std::uint32_t value = count_closed ? article_count_value(count_text.view()) : 0;
        article_header.line_count = static_cast<std::uint8_t>(std::min<std::uint32_t>(value & 0xFF, article_slots));
    } else {
        article_lines[0].assign(missing_notice);
    }
    view_article(article_header.line_count);
}
