// SPDX-License-Identifier: MIT
// The article file "qm1.dat": the rules by which its text is read, the search for an article's
// header line, the header parse, the reading of the article's lines, and fatal_error. Owns the
// program-wide article records; the file is open only from the search until read_article_lines.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/bounded_string.h"

using ArticleId = char;

constexpr std::size_t article_slots = 150;
constexpr std::uint8_t article_separator = 224;  // closes each header field; never inside one

struct ArticleHeader {
    BoundedString<40> author;
    BoundedString<40> title;
    std::uint8_t line_count = 0;  // text lines after the header line, 0 to 150
};

// Slot k of the article, 1 to 150, stands at index k - 1; slots above line_count are empty.
using ArticleLines = std::array<BoundedString<100>, article_slots>;

extern ArticleHeader article_header;
extern ArticleLines article_lines;
extern BoundedString<80> header_buffer;  // the header line after a search that found one
extern BoundedString<80> count_text;     // the header line's count field

// Finds the article in the article file and shows it in the viewer; returns when the viewer does.
// Does not return when the file cannot be opened.
void load_article(ArticleId id);

// Reads the next `count` lines (at most 150) into slots 1 up, then closes the article file.
void read_article_lines(std::uint8_t count);

// Clears the screen, writes the message in blinking white on row 1 and ends the program with the
// run-time error report for `code`, which is also the exit status.
[[noreturn]] void fatal_error(BoundedString<255> message, std::uint8_t code);

// Slot k of article_lines; an empty line for any k outside 1 to 150.
const BoundedString<100>& article_line(int k);

// The pieces load_article is made of, for the viewer's caller and the benchmark.

// The article file is read through one buffer of this many characters, whatever its size.
constexpr std::size_t article_file_buffer_size = 128 * 1024;

// Opens the article file the settings name ("qm1.dat" in the current directory unless an option
// or the environment chose another) for reading: 0, or the system's error code. Anything but a
// regular file (a link may lead to one) fails: a directory with EISDIR, a FIFO, a device or a
// socket with ENXIO.
int article_file_open();
// Searches from the first line for the line that begins with the key of `id` (224, 224, 224, id,
// 224). On a match header_buffer holds that line and the file stands at the line after it; without
// one header_buffer is empty and the file stands at its end.
bool article_file_find(ArticleId id);
// True where the next character is a 26 or no character is left.
bool article_file_at_end();
// Reads one line: its first `capacity` characters into `out`, the rest of it and its end skipped.
// Gives the number stored; 0 past the end of the text.
std::size_t article_file_read_line(char* out, std::size_t capacity);
template <std::size_t N>
void article_file_read_line(BoundedString<N>& line) {
    std::array<char, N> chars;
    line.assign(std::string_view(chars.data(), article_file_read_line(chars.data(), N)));
}
void article_file_close();

// The article records empty and the article file closed, as at the program's start: for
// reader_reset, between two runs of the reader in one process.
void article_file_reset();

// Fills author, title and count_text from header_buffer. False when the count field is not
// closed by its 224 within the line.
bool article_header_parse();
// The count text as a whole: leading blanks, an optional sign, then decimal digits or "$" and
// hexadecimal digits; anything else, nothing, or a value past 32 bits gives 0. Kept mod 2^32.
std::uint32_t article_count_value(std::string_view text);
