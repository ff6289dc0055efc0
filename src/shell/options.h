// SPDX-License-Identifier: MIT
// The command line and the environment, read once at start-up into the settings record. Every
// option is one row of the table in options.cpp: its name, its argument, the environment variable
// that stands for it, its line of help, and the path of the record it fills. Nothing here touches
// the terminal; --help, --version and the errors are text for main() to print.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "base/command_line.h"
#include "base/settings.h"

enum class OptionsOutcome {
    run,          // start the reader with the settings chosen
    help,         // print the text to standard output, exit 0
    version,      // likewise
    usage_error,  // print the text to standard error, exit 2
};

// The exit status of a command line the reader refuses.
constexpr int options_usage_status = command_line_usage_status;

// The value of an environment variable, or null when it is not set.
using EnvironmentLookup = const char* (*)(const char* name);

// Reads `argv` (argv[0] is the program's name) from left to right through the command-line module
// (base/command_line.h), stopping at -h/--help, --version or the first error; an option given
// neither on the command line nor with an empty value takes its environment variable.
OptionsOutcome options_read(int argc, const char* const* argv, EnvironmentLookup environment,
                            Settings& chosen, CommandLineText& text);

// The installed sample issue seen from the directory of `executable` (an absolute path): false
// when the file is not there.
bool options_find_sample_issue(std::string_view executable, SettingPath& found);

// The article file when no option named one: "qm1.dat" in the current directory when it exists,
// else the sample issue installed beside `executable`, else "qm1.dat" all the same, whose open
// then fails as a missing file does.
void options_choose_issue(Settings& chosen, std::string_view executable);

// All of the above for main(): reads the options and the environment, prints what they ask for
// and installs the settings. False when the program ends instead, with `status`.
bool options_start(int argc, const char* const* argv, int& status);
