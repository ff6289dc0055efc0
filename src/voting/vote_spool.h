// SPDX-License-Identifier: MIT
// The reader's side of the vote spool (formats/vote_spool_delivery.h): a vote delivered there in
// place of the vote file, and a failure ended with the run-time error report.
#pragma once

#include <cstddef>

#include "formats/vote_spool_delivery.h"

// Delivers one vote, `size` bytes, into the spool `directory` (a NUL-ended path), keeping the
// reserve the settings name. One run is one voter, as one vote file is: the run's first vote takes
// a fresh name in new/, and every later one replaces it there by that name, so that a session adds
// at most one vote to the spool. Any failure delivers nothing and ends the program with the
// run-time error report (segment 0003, the step as offset): 101 when the disk is full or the
// reserve would be broken, otherwise the operating system's error code; after it the normal screen
// gives the spool, the cause and the vote's three answers.
void vote_spool_deliver(const char* directory, const char* bytes, std::size_t size);

// Forgets the run's name in the spool, so that the next vote is a new voter's (the tests' runs of
// the reader share one process).
void vote_spool_forget_voter();
