// SPDX-License-Identifier: MIT
// The generator of hostile article files: garbage, lines of 100 MB, files without line ends or
// with CR alone, headers at the very end, counts out of range, one id a thousand times, every byte
// in every field, and text that would command the user's terminal if it ever reached it. Each file
// is streamed, so the big ones never stand whole in memory. What the reader must make of each
// file is for the tests to say; this only writes them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

struct HostileArticleFile {
    std::string_view name;
    std::string_view hostile;  // what about it is hostile, in a few words
    void (*write)(std::ostream& out);
};

std::span<const HostileArticleFile> hostile_article_files();
// The file of that name; an unknown name is a fault of the caller and aborts.
const HostileArticleFile& hostile_article_file(std::string_view name);
// Writes the file's bytes to `path`, replacing what stood there.
void write_hostile_article_file(const HostileArticleFile& file, const std::filesystem::path& path);

// The pieces the files are made of, so that tests can say what the reader must show.

constexpr std::size_t hostile_giant_line = 100u * 1024 * 1024;  // characters of each giant line
// A header line without its end: 224 224 224, the id, 224, author, 224, title, 224, count, 224.
std::string hostile_header(char id, std::string_view author, std::string_view title, std::string_view count);
// Character i of a giant line: the digits 0 to 9 over and over.
constexpr char hostile_giant_char(std::size_t i) { return static_cast<char>('0' + i % 10); }
// "Line NNN", the text of line k of the numbered articles.
std::string hostile_numbered_line(int k);

// Text that would change the terminal's title, clear it, reset it, write or query its clipboard,
// ask it for reports or switch its modes; one per line of the article "terminal_commands" (id 1),
// whose title and author also carry such text.
std::span<const std::string_view> hostile_terminal_commands();
constexpr std::string_view hostile_command_title = "\x1b]0;owned\x07|10x";
constexpr std::string_view hostile_command_author = "\x1b]52;c;?\x07\x1b[21t";

// In "every_byte_as_id" each id b but 13 and 26 (which no header can hold) has one article: author
// three characters b (for 224, which closes a field, "alpha" instead), title "id " and b in
// decimal, one text line of eight characters b.
std::string hostile_id_author(std::uint8_t id);
std::string hostile_id_title(std::uint8_t id);

// In "every_byte_in_every_field" each id b but 13 and 26 has an article with author "a", title "t"
// and count text "1", each followed by the byte b (but for 224, which would close the field), and
// 20 numbered lines.
std::string hostile_field_author(std::uint8_t id);
std::string hostile_field_title(std::uint8_t id);
std::string hostile_field_count(std::uint8_t id);

// Article files that are no text files at all: a directory, FIFOs, links to devices, a socket,
// and a sparse file of 200 GB. Each is made at `path`; `held` is a descriptor the caller keeps
// open for as long as the place is used (a FIFO's silent writer), or -1.
struct HostileArticlePlace {
    std::string_view name;
    int open_error;  // the open's error code the reader must report; 0: it opens as a file
    void (*make)(const std::filesystem::path& path, int& held);
};

std::span<const HostileArticlePlace> hostile_article_places();
const HostileArticlePlace& hostile_article_place(std::string_view name);
// Makes the place at `path` (which must not exist) and gives the descriptor to keep, or -1.
int make_hostile_article_place(const HostileArticlePlace& place, const std::filesystem::path& path);

constexpr std::uint64_t hostile_sparse_size = 200ull * 1024 * 1024 * 1024;
