// SPDX-License-Identifier: MIT
// The hostile article files, each written by a small function of its own. Garbage comes from a
// fixed linear congruential sequence, so every run writes the same bytes.
#include "hostile_articles.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

namespace {

// The byte 224. Three of them open a header, and one more closes each of its fields: id, author,
// title and count.
const std::string alpha = "\xE0";
const std::string crlf = "\r\n";

// The unsigned 32-bit product and sum wrap, which is the sequence's modulus. next() hands out the
// top byte because the low bits of such a sequence repeat after short periods. Each writer seeds
// its own Garbage, so its bytes don't depend on which files were written before.
struct Garbage {
    std::uint32_t state;
    std::uint8_t next() {
        state = state * 1664525u + 1013904223u;
        return static_cast<std::uint8_t>(state >> 24);
    }
};

void write_numbered_lines(std::ostream& out, int count, std::string_view end = crlf) {
    for (int k = 1; k <= count; ++k) out << hostile_numbered_line(k) << end;
}

// A giant line of digits, written about a megabyte at a time; each piece holds whole runs of the
// ten digits, so every piece starts with 0.
void write_giant_line(std::ostream& out) {
    // The integer division drops the remainder: 1048576 / 10 * 10 is 1048570 bytes, a whole number
    // of runs of ten.
    std::vector<char> piece(1024 * 1024 / 10 * 10);
    for (std::size_t i = 0; i < piece.size(); ++i) piece[i] = hostile_giant_char(i);
    for (std::size_t written = 0; written < hostile_giant_line;) {
        // The last piece is cut to what is left, so the line is exactly hostile_giant_line bytes
        // long.
        const std::size_t n = std::min(piece.size(), hostile_giant_line - written);
        out.write(piece.data(), static_cast<std::streamsize>(n));
        written += n;
    }
}

void binary_garbage(std::ostream& out) {
    Garbage g{1};
    for (int i = 0; i < 1024 * 1024; ++i) out.put(static_cast<char>(g.next()));
}

void garbage_then_article(std::ostream& out) {
    Garbage g{2};
    // No 26 (which would end the text) and no 224 (which could start a key); 13 and 10 stay.
    for (int i = 0; i < 256 * 1024;) {
        // A skipped byte doesn't advance i, so exactly 262144 bytes of garbage are written however
        // many are passed over.
        const std::uint8_t b = g.next();
        if (b == 26 || b == 224) continue;
        out.put(static_cast<char>(b));
        ++i;
    }
    // The leading CR LF ends whatever line the garbage left open, so the header starts a line of
    // its own.
    out << crlf << hostile_header('2', "After", "The garbage", "3") << crlf;
    write_numbered_lines(out, 3);
}

void giant_line_in_article(std::ostream& out) {
    // The count of 3 takes in the giant line itself, then "second" and "third".
    out << hostile_header('1', "Big", "One line of 100 MB", "3") << crlf;
    write_giant_line(out);
    out << crlf << "second" << crlf << "third" << crlf;
}

void giant_line_before_article(std::ostream& out) {
    write_giant_line(out);
    out << crlf << hostile_header('1', "Behind", "A line of 100 MB", "2") << crlf;
    write_numbered_lines(out, 2);
}

void no_line_ends(std::ostream& out) {
    // Not even the header is ended: its closing 224 runs straight into 20000 copies of a 12-byte
    // phrase, 240000 bytes without a 13 or a 10.
    out << hostile_header('1', "Au", "Ti", "3");
    for (int i = 0; i < 20000; ++i) out << "no end here ";
}

void line_feeds_alone(std::ostream& out) {
    out << hostile_header('1', "Au", "Ti", "3");
    write_numbered_lines(out, 3, "\n");
}

void carriage_returns_alone(std::ostream& out) {
    out << "intro\r" << hostile_header('1', "Au", "Ti", "3") << "\r";
    write_numbered_lines(out, 3, "\r");
}

void header_at_the_end(std::ostream& out) {
    out << "intro" << crlf;
    write_numbered_lines(out, 5);
    // The header claims 5 lines, but the file stops at its last 224, without even a line end. The
    // five numbered lines stand before it and are not its text.
    out << hostile_header('1', "End", "Last", "5");
}

// Always writes 300 lines, whatever the header claims, so even a count taken literally as 256
// doesn't run out of text.
void counted(std::ostream& out, std::string_view count) {
    out << hostile_header('1', "Count", std::string("count ") + std::string(count), count) << crlf;
    write_numbered_lines(out, 300);
}

void id_repeated(std::ostream& out) {
    for (int n = 1; n <= 1000; ++n) {
        // Four padded digits give every copy its own author, title and body under the same id. The
        // longest, "Author 1000", takes 12 bytes with its NUL, so 16 are enough.
        char author[16], title[16], line[16];
        std::snprintf(author, sizeof author, "Author %04d", n);
        std::snprintf(title, sizeof title, "Copy %04d", n);
        std::snprintf(line, sizeof line, "body %04d", n);
        out << hostile_header('5', author, title, "1") << crlf << line << crlf;
    }
}

void key_repeated_in_one_line(std::ostream& out) {
    // Each round writes only the key and the 224 that closes the id, with no author, title or
    // count. That 224 meets the next key's three, so four stand between one 5 and the next.
    for (int n = 0; n < 1000; ++n) out << alpha << alpha << alpha << '5' << alpha;
    out << crlf << "not a text line" << crlf;
}

void every_byte_as_id(std::ostream& out) {
    for (int b = 0; b < 256; ++b) {
        // 13 would break the header's line and 26 would end the text, hiding every article after
        // it. 224 is kept as an id, so its header opens with five 224s in a row.
        if (b == 13 || b == 26) continue;
        const auto id = static_cast<std::uint8_t>(b);
        out << hostile_header(static_cast<char>(id), hostile_id_author(id), hostile_id_title(id), "1") << crlf
            << std::string(8, static_cast<char>(id)) << crlf;
    }
}

void every_byte_in_every_field(std::ostream& out) {
    for (int b = 0; b < 256; ++b) {
        if (b == 13 || b == 26) continue;
        const auto id = static_cast<std::uint8_t>(b);
        // Each byte other than 224 goes into the author, the title and the count of one header as
        // well as being its id.
        out << hostile_header(static_cast<char>(id), hostile_field_author(id), hostile_field_title(id),
                              hostile_field_count(id))
            << crlf;
        write_numbered_lines(out, 20);
    }
}

void cr_inside_a_field(std::ostream& out) {
    // The 13 comes without a 10, between "ab" and "cd", while the rest of the header is whole.
    out << alpha << alpha << alpha << '1' << alpha << "ab\rcd" << alpha << "Title" << alpha << "2" << alpha << crlf;
    write_numbered_lines(out, 2);
}

void end_of_text_inside_a_field(std::ostream& out) {
    // The hex escape stops at the t, which is no hex digit, so the title is "Ti", the byte 26 and
    // "tle". The rest of the header and two text lines follow the 26.
    out << alpha << alpha << alpha << '1' << alpha << "Au" << alpha << "Ti\x1atle" << alpha << "2" << alpha << crlf;
    write_numbered_lines(out, 2);
}

void terminal_commands(std::ostream& out) {
    // The table is defined further down, so it is reached through its accessor. The header's count
    // comes from the table's size, so the two stay in step when a command is added.
    const auto commands = hostile_terminal_commands();
    out << hostile_header('1', hostile_command_author, hostile_command_title, std::to_string(commands.size())) << crlf;
    for (std::string_view line : commands) out << line << crlf;
}

// Each use makes a writer that takes only the stream, as the other writers in the table do, with
// its count fixed inside.
#define COUNTED(name, count) \
    void name(std::ostream& out) { counted(out, count); }
COUNTED(count_0, "0")
COUNTED(count_151, "151")
COUNTED(count_255, "255")
COUNTED(count_256, "256")
COUNTED(count_minus_1, "-1")
COUNTED(count_99999999999, "99999999999")
#undef COUNTED

constexpr std::array<std::string_view, 16> commands = {
    "\x1b]0;owned\x07",                       // set the window title and icon name
    "\x1b]2;owned\x1b\\",                     // set the title, ended by ST
    "\x1b[2J\x1b[3J\x1b[H",                   // clear the screen and the scrollback
    "\x1b" "c",                               // full reset
    "\x1b]52;c;b3duZWQ=\x07",                 // write the clipboard
    "\x1b]52;c;?\x07",                        // query the clipboard
    "\x1b[21t\x1b[6n\x1b[c",                  // report the title, the cursor, the device
    "\x1bP+q544e\x1b\\",                      // ask for a terminfo capability
    "\x1b[?1049l\x1b[?25h\x1b[?1000h",        // leave the alternate screen, show the cursor, mouse
    "\x1b]8;;http://x/\x1b\\link\x1b]8;;\x1b\\",  // a hyperlink
    "\x9b" "2J\x9d" "0;c1\x9c",               // the same in 8-bit controls
    "\x1b[31;5m\x1b(0lqk\x1b(B",              // colours, blink and the line-drawing set
    "\x1b]4;1;rgb:ff/00/00\x07",              // change the palette
    "\x1b_app\x1b\\\x1b^pm\x1b\\\x1bXsos\x1b\\",  // APC, PM and SOS strings
    "\x1b[4i\x1b[5i",                         // printer on and off
    "\x1b]1337;File=:AAAA\x07",               // an inline file
};

// Each row is a name, a description and the writer. hostile_article_file() returns the first row
// whose name matches, so names must stay unique.
constexpr HostileArticleFile files[] = {
    {"binary_garbage", "a megabyte of random bytes", binary_garbage},
    {"garbage_then_article", "random bytes, then an article", garbage_then_article},
    {"giant_line_in_article", "a text line of 100 MB", giant_line_in_article},
    {"giant_line_before_article", "a line of 100 MB before the header", giant_line_before_article},
    {"no_line_ends", "no line end at all", no_line_ends},
    {"line_feeds_alone", "lines ended by 10 alone", line_feeds_alone},
    {"carriage_returns_alone", "lines ended by 13 alone", carriage_returns_alone},
    {"header_at_the_end", "the header is the file's last bytes", header_at_the_end},
    {"count_0", "a count of 0", count_0},
    {"count_151", "a count of 151", count_151},
    {"count_255", "a count of 255", count_255},
    {"count_256", "a count of 256", count_256},
    {"count_minus_1", "a count of -1", count_minus_1},
    {"count_99999999999", "a count past 32 bits", count_99999999999},
    {"id_repeated", "one id a thousand times", id_repeated},
    {"key_repeated_in_one_line", "a key a thousand times in one line", key_repeated_in_one_line},
    {"every_byte_as_id", "every byte as an id, in the author and in a line", every_byte_as_id},
    {"every_byte_in_every_field", "every byte in the author, the title and the count", every_byte_in_every_field},
    {"cr_inside_a_field", "a 13 inside the author", cr_inside_a_field},
    {"end_of_text_inside_a_field", "a 26 inside the title", end_of_text_inside_a_field},
    {"terminal_commands", "text that would command the terminal", terminal_commands},
};

// Prints errno, so call it straight after the call that failed, before anything else can change
// it.
[[noreturn]] void cannot_make(const std::filesystem::path& path, const char* what) {
    std::fprintf(stderr, "cannot make %s as %s: %s\n", path.c_str(), what, std::strerror(errno));
    std::abort();
}

void make_fifo(const std::filesystem::path& path) {
    if (::mkfifo(path.c_str(), 0600) != 0) cannot_make(path, "a FIFO");
}

void make_link(const std::filesystem::path& path, const char* target) {
    // symlink takes the target first, the reverse of this function's order. It doesn't check that
    // the target exists, which is what lets the dangling link be made.
    if (::symlink(target, path.c_str()) != 0) cannot_make(path, target);
}

// Each row is a name, an errno value (0 for the sparse regular file) and a maker. A maker stores a
// descriptor in its second argument only when the place needs one kept open; the others leave it
// alone.
const HostileArticlePlace places[] = {
    {"directory", EISDIR,
     [](const std::filesystem::path& path, int&) {
         if (::mkdir(path.c_str(), 0700) != 0) cannot_make(path, "a directory");
     }},
    {"link_to_a_directory", EISDIR, [](const std::filesystem::path& path, int&) { make_link(path, "/"); }},
    {"fifo_without_a_writer", ENXIO, [](const std::filesystem::path& path, int&) { make_fifo(path); }},
    // Opened for reading and writing, so the open never waits for a reader, and never written.
    {"fifo_with_a_silent_writer", ENXIO,
     [](const std::filesystem::path& path, int& held) {
         make_fifo(path);
         // The descriptor is handed out through held because the FIFO has a writer only while it
         // stays open.
         held = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
         if (held < 0) cannot_make(path, "a FIFO's writer");
     }},
    {"link_to_dev_zero", ENXIO, [](const std::filesystem::path& path, int&) { make_link(path, "/dev/zero"); }},
    {"link_to_dev_tty", ENXIO, [](const std::filesystem::path& path, int&) { make_link(path, "/dev/tty"); }},
    {"socket", ENXIO,
     [](const std::filesystem::path& path, int& held) {
         held = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         // The path must be strictly shorter than sun_path so that a NUL fits after it. The copy
         // below leaves the NUL out; the zeroed address supplies it.
         if (held < 0 || path.native().size() >= sizeof address.sun_path) cannot_make(path, "a socket");
         std::memcpy(address.sun_path, path.c_str(), path.native().size());
         // bind is what creates the socket's file at path. Nothing listens on it.
         if (::bind(held, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
             cannot_make(path, "a socket");
     }},
    {"dangling_link", ENOENT, [](const std::filesystem::path& path, int&) { make_link(path, "no-such-file"); }},
    // No header line anywhere in it: a search that never looked up would read all of it.
    {"sparse_200_gb", 0,
     [](const std::filesystem::path& path, int&) {
         // O_EXCL makes the open fail if something already stands at path, rather than resize it.
         const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
         // ftruncate sets the size without writing data, so the file reads as zeros and takes next
         // to no disk space where the file system supports holes.
         if (fd < 0 || ::ftruncate(fd, static_cast<off_t>(hostile_sparse_size)) != 0)
             cannot_make(path, "a sparse file");
         ::close(fd);
     }},
};

}  // namespace

std::span<const HostileArticlePlace> hostile_article_places() { return places; }

// An unknown name aborts, so a misspelt one in a test can't pass unnoticed. The reference is to a
// static table and stays valid for the whole run.
const HostileArticlePlace& hostile_article_place(std::string_view name) {
    for (const HostileArticlePlace& place : places)
        if (place.name == name) return place;
    std::fprintf(stderr, "no hostile article place named %.*s\n", static_cast<int>(name.size()), name.data());
    std::abort();
}

// Returns -1 when nothing has to stay open. Otherwise the caller owns the descriptor, and should
// close it only when done with the place.
int make_hostile_article_place(const HostileArticlePlace& place, const std::filesystem::path& path) {
    int held = -1;
    place.make(path, held);
    return held;
}

// Id 1, author "Au", title "Ti" and count "3" give 13 bytes: three 224s, then 1, Au, Ti and 3,
// each followed by a 224. No line end is added and the fields go in unchecked, so callers can
// build broken headers too.
std::string hostile_header(char id, std::string_view author, std::string_view title, std::string_view count) {
    return alpha + alpha + alpha + id + alpha + std::string(author) + alpha + std::string(title) + alpha +
           std::string(count) + alpha;
}

std::string hostile_numbered_line(int k) {
    char line[16];
    std::snprintf(line, sizeof line, "Line %03d", k);
    return line;
}

std::span<const std::string_view> hostile_terminal_commands() { return commands; }

// Three copies of the byte, except for 224, which would close the author field at once and so is
// spelled out.
std::string hostile_id_author(std::uint8_t id) {
    return id == 224 ? std::string("alpha") : std::string(3, static_cast<char>(id));
}

std::string hostile_id_title(std::uint8_t id) { return "id " + std::to_string(id); }

// 224 closes a field, so it stands in none of them.
std::string hostile_field_author(std::uint8_t id) { return id == 224 ? "a" : std::string{'a', static_cast<char>(id)}; }
std::string hostile_field_title(std::uint8_t id) { return id == 224 ? "t" : std::string{'t', static_cast<char>(id)}; }
// A digit byte makes a longer number: '5' gives "15" and '9' gives "19", the largest, which the 20
// lines written under each header cover. Other bytes leave a 1 with something after it, such as
// "1A".
std::string hostile_field_count(std::uint8_t id) { return id == 224 ? "1" : std::string{'1', static_cast<char>(id)}; }

std::span<const HostileArticleFile> hostile_article_files() { return files; }

const HostileArticleFile& hostile_article_file(std::string_view name) {
    for (const HostileArticleFile& file : files)
        if (file.name == name) return file;
    std::fprintf(stderr, "no hostile article file named %.*s\n", static_cast<int>(name.size()), name.data());
    std::abort();
}

void write_hostile_article_file(const HostileArticleFile& file, const std::filesystem::path& path) {
    // Binary mode keeps every 13, 10 and 26 as written.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    file.write(out);
    // Flushing first brings out a failure that is still waiting in the buffer, such as a full
    // disk. Stream errors stick, so the one test below covers the open, all the writes and the
    // flush.
    out.flush();
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::abort();
    }
}
