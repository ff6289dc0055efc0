// SPDX-License-Identifier: MIT
// The one place the program ends. Lines written here also stand on the user's normal screen after
// the device has given the terminal back, so they can still be read.
#include "screen/program_end.h"

#include <array>
#include <cstdio>

#include "screen/console.h"

namespace {

[[noreturn]] void end_with(int status, std::string_view lines) {
    console_show();
    terminal_end(status, lines);
}

}  // namespace

void program_exit(int status) { end_with(status, {}); }

void program_break() {
    constexpr std::string_view text = "^C\r\n";
    console_write_plain(text);
    end_with(255, text);
}

void program_runtime_error(unsigned code, ErrorPlace place, std::string_view preface, std::string_view afterword) {
    std::array<char, 64> report{};
    const int n = std::snprintf(report.data(), report.size(), "Runtime error %03u at %04X:%04X.\r\n",
                                code % 1000, place.segment, place.offset);
    const std::string_view report_text(report.data(), static_cast<std::size_t>(n));
    console_write_plain(report_text);

    static std::array<char, 8192> lines{};
    std::size_t length = 0;
    for (std::string_view part : {preface, report_text, afterword})
        for (char c : part)
            if (length < lines.size()) lines[length++] = c;
    end_with(static_cast<int>(code & 0xFF), std::string_view(lines.data(), length));
}
