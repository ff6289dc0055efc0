// SPDX-License-Identifier: MIT
// The ends of the program, all in one place: each writes what it must into the console, hands the
// last frame to the device, and the device restores the user's terminal, prints the same lines on
// the normal screen and exits with the status.
#pragma once

#include <cstdint>
#include <string_view>

// Where a failed file operation happened, shown in the run-time error report as "SSSS:OOOO": the
// segment names the file, the offset the step.
struct ErrorPlace {
    std::uint16_t segment;
    std::uint16_t offset;
};

// The ordinary end: no lines, the status as given.
[[noreturn]] void program_exit(int status);

// A break request: "^C" and a new line at the cursor, exit status 255.
[[noreturn]] void program_break();

// The run-time error report: "Runtime error 002 at 0001:0010." and CR LF at the cursor, exit status
// the code's low 8 bits. `preface` (lines the caller already wrote into the console, each ended
// with CR LF) is printed before the report on the normal screen, `afterword` (lines for the normal
// screen alone, code-page-437 text ended by CR LF) after it.
[[noreturn]] void program_runtime_error(unsigned code, ErrorPlace place, std::string_view preface = {},
                                        std::string_view afterword = {});

// The code a write reports when it stores fewer bytes than asked, as on a full disk.
constexpr unsigned error_disk_write = 101;
