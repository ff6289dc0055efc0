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

[[noreturn]] void fail(int error) { runtime_error(os_error_code(error), {place_segment, file.step}); }

// A file without end (a huge sparse one) is read buffer by buffer: between two buffers the reader
// looks whether it is to stop, so a break, a signal or a lost terminal ends even the longest search.
void check_ends() {
    if (terminal_break_requested()) program_break();
}

// Drops the characters before `keep_from`, moves the rest to the front and reads more behind them,
// stopping in front of a 26. Gives the shift of every index, or -1 when nothing more was read.
long refill(std::size_t keep_from) {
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
    if (const void* stop = std::memchr(file.data + kept, char_end_of_text, got)) {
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
    const bool can_match = key[3] != char_cr;
    // Rather than reading line after line, look for the key's first character and take a hit only
    // where a line begins: the same first line wins, at the speed of a byte scan.
    std::size_t scan = file.begin;
    for (;;) {
        const std::size_t left = file.end - scan;
        const void* hit = can_match && left > 0 ? std::memchr(file.data + scan, key[0], left) : nullptr;
        if (hit) {
            const std::size_t p = static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - file.data);
            if (p + sizeof key <= file.end) {
                if (std::memcmp(file.data + p, key, sizeof key) == 0 && line_starts_at(p)) {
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
        const long shift = refill(keep_from);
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
    runtime_error(code, {place_segment, step_open}, std::string_view(preface.data(), length + 2));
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
