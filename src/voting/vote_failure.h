// SPDX-License-Identifier: MIT
// What a failed vote leaves the reader: the report's code for the step that failed, and the words on
// the normal screen after the report, which say where the vote could not go and why and give the
// answers back, so that nothing typed is lost. Shared by the vote file and the vote spool.
#pragma once

#include <string_view>

// Storage that runs out (no space, no quota, a file too large), whichever step finds it, is the
// disk-write failure 101; any other `error` (an errno value) is the system's own code.
unsigned vote_storage_code(int error);

// "The vote could not be <failed> <place>[/<name>]: <detail><cause>." and the answers that `vote`
// (the vote file's bytes) holds, each under its own label as the file gives it. `place` (a
// NUL-ended path) is named by its whole path where it can be found. Valid until the next call.
std::string_view vote_failure_words(std::string_view failed, const char* place, std::string_view name,
                                    std::string_view detail, unsigned code, std::string_view vote);
