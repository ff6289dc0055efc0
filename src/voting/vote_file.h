// SPDX-License-Identifier: MIT
// The replacement of the vote file "qm-is2.vot" (its bytes are composed in formats/vote_bytes.h) in
// the directory the settings name (the current one unless an option or the environment chose
// another). The new file is written beside the old one under a unique temporary name, flushed to
// disk and renamed over it, so the old vote survives any failure.
#pragma once

#include <string_view>

#include "formats/vote_bytes.h"

// Replaces the vote file with the three answers. A vote file that is read-only (no write
// permission bit, or not writable by this user) or a directory is never replaced; a vote directory
// that cannot be opened fails the first step. Any failure removes the temporary file, leaves the
// old vote file untouched and ends the program with the run-time error report (segment 0002, the
// step as offset): 101 when the disk is full, otherwise the operating system's error code.
void vote_file_write(std::string_view handle, std::string_view would_pay, std::string_view how_much);

// No vote in hand and no temporary file's lock held, as at the program's start (reader_reset).
void vote_file_reset();
