// SPDX-License-Identifier: MIT
// Every program's command line, read with getopt_long: a program describes its options in a table,
// and the reader hands them back one at a time, with -h/--help and --version given to every program,
// `--` ending the options, `--name=value` or `--name value` for a long option's argument and `-oFILE`
// or `-o FILE` for a short one's. Long names are taken only whole, never abbreviated, so that an
// option added later cannot change what an old command line means. The messages are written into a
// buffer of fixed size, and nothing here allocates: the reader reads its options before it has any
// other memory.
#pragma once

#include <getopt.h>

#include <array>
#include <cstddef>
#include <initializer_list>
#include <span>
#include <string_view>

// The exit status of a command line a program refuses.
constexpr int command_line_usage_status = 2;

// Text for the user in a fixed buffer; cut, never overflowing, past its capacity.
class CommandLineText {
public:
    void append(std::string_view text);
    // `text` with every byte that is not printable ASCII written as \xHH (see base/quoted.h), so
    // that nothing from a command line or a file name reaches the terminal as a control.
    void append_quoted(std::string_view text);
    std::string_view view() const { return {chars_.data(), length_}; }
    void clear() { length_ = 0; }

private:
    std::array<char, 8192> chars_{};
    std::size_t length_ = 0;
};

struct CommandLineOption {
    std::string_view name;      // the long name without its dashes; empty for a short option alone
    char short_name;            // the letter of -x, or 0
    std::string_view argument;  // the argument's name in the help ("FILE"); empty for a flag
    std::string_view help;      // its lines in --help, "\n" between them
    int id;                     // what the reader hands back for it
};

struct CommandLineProgram {
    std::string_view name;  // as the messages call it
    std::span<const CommandLineOption> options;  // -h/--help and --version are added to these
    // The usage lines, each after "usage: NAME " ("[-o FILE] SOURCE..."); none: one made from the
    // options, broken before the 80th column.
    std::span<const std::string_view> usages;
    std::string_view summary;   // a line or two under the usage in --help
    bool operands = false;      // whether arguments that are not options are the program's; if
                                // not, the first is refused as "unexpected argument"
};

enum class CommandLineKind {
    option,   // `id` and, for an option with an argument, `value`
    operand,  // `value`
    help,     // the help is in the text: print it to standard output, exit 0
    version,  // likewise, the version
    refused,  // the cause and the usage are in the text: print them to standard error, exit 2
    end,      // nothing more
};

struct CommandLineItem {
    CommandLineKind kind = CommandLineKind::end;
    int id = 0;
    std::string_view value;
    std::string_view spelled;  // the option as typed, without "=value": "--issue", "-o" (good
                               // until the next item)
};

// Reads `argv` (argv[0] is the program's name) from left to right; after help, version or a
// refusal it hands back only the end. One reader at a time: getopt_long keeps its place in globals.
class CommandLineReader {
public:
    static constexpr std::size_t max_options = 30;

    CommandLineReader(const CommandLineProgram& program, int argc, const char* const* argv);
    CommandLineItem next();

    // Refuses the command line with `pieces` after "NAME: ", the odd ones (the second, the fourth,
    // ...) quoted, then the usage; the item to hand on.
    CommandLineItem refuse(std::initializer_list<std::string_view> pieces);
    // The text of the help, the version or the refusal.
    const CommandLineText& text() const { return text_; }
    CommandLineText& text() { return text_; }

private:
    const CommandLineOption* find_long(std::string_view name) const;
    const CommandLineOption* find_id(int id) const;

    const CommandLineProgram& program_;
    int argc_;
    const char* const* argv_;
    bool getopt_done_ = false;
    bool finished_ = false;
    CommandLineText text_;
    std::array<char, 2> spelled_short_{};
    std::array<char, 3 * max_options + 8> short_options_{};
    std::array<option, max_options + 3> long_options_{};
    std::array<char, 64 * (max_options + 2)> long_names_{};  // the NUL-ended names getopt_long reads
};

// The usage lines ("usage: NAME ...", one a line) and the whole help.
void command_line_append_usage(const CommandLineProgram& program, CommandLineText& text);
void command_line_append_help(const CommandLineProgram& program, CommandLineText& text);

// For main(): writes the item's text where it goes and gives the exit status: 0 for help and
// version (1 when standard output cannot take them), 2 for a refusal.
int command_line_finish(const CommandLineItem& item, const CommandLineText& text);

// The project's version, as --version prints it.
std::string_view command_line_version();
