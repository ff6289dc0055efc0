// The vote spool: a directory any number of readers deliver votes into at once, on one machine or
// over a network file system. Each vote is one file holding the vote file's bytes, written whole
// under tmp/ with a name no other session can take, flushed, then renamed into new/. The editors'
// export reads new/ and moves what it has shown into cur/.
#pragma once

#include <cstddef>
#include <string_view>

#include "formats/vote_bytes.h"

// Delivers one vote, `size` bytes, into the spool `directory` (a NUL-ended path). tmp/, new/ and
// cur/ are made when missing, with the directory's own mode; the vote's file takes that mode less
// its execute bits. Any failure removes the file in tmp/, delivers nothing and ends the program with
// the run-time error report (segment 0003, the step as offset): 101 when the disk is full,
// otherwise the operating system's error code; after it the normal screen gives the spool, the
// cause and the vote's three answers.
void vote_spool_deliver(const char* directory, const char* bytes, std::size_t size);
