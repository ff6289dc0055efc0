// The vote file "qm-is2.vot": its twelve lines, laid out in a fixed buffer, and the replacement of
// the file in the directory the settings name (the current one unless an option or the
// environment chose another). The new file is written beside the old one under a unique
// temporary name, flushed to disk and renamed over it, so the old vote survives any failure.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

constexpr std::string_view vote_file_name = "qm-is2.vot";

// Room for the fixed text, the contact address and the longest answers.
constexpr std::size_t vote_file_capacity = 1024;
using VoteFileBytes = std::array<char, vote_file_capacity>;

// Lays out the whole file in `bytes` and returns its size: 719 bytes, the contact address and the
// three answers. Answers longer than 17, 28 and 34 characters are cut there.
std::size_t vote_file_compose(VoteFileBytes& bytes, std::string_view handle, std::string_view would_pay,
                              std::string_view how_much);

// Replaces the vote file with the three answers. A vote file that is read-only (no write
// permission bit, or not writable by this user) or a directory is never replaced; a vote directory
// that cannot be opened fails the first step. Any failure removes the temporary file, leaves the
// old vote file untouched and ends the program with the run-time error report (segment 0002, the
// step as offset): 101 when the disk is full, otherwise the operating system's error code.
void vote_file_write(std::string_view handle, std::string_view would_pay, std::string_view how_much);
