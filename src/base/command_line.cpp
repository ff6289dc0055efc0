// SPDX-License-Identifier: MIT
// The command line through getopt_long, in the order the arguments stand ("-" first in the short
// options: getopt_long then hands operands back in place and never reorders argv), with its own
// messages (":" next: getopt_long prints nothing).
#include "base/command_line.h"

#include <cstdio>
#include <cstring>

#include "base/quoted.h"

#ifndef QUILLMERE_VERSION
#error "the build defines QUILLMERE_VERSION"
#endif

namespace {

// -h and --help share this value, so either spelling comes back from getopt_long as the same id.
constexpr int help_id = 'h';
// Far above any character code, so an option without a letter cannot be mistaken for a short one,
// for an operand's 1 or for getopt_long's '?' and ':'.
constexpr int version_id = 0x7FFF0000;
constexpr int long_only_id = 0x7FFF0001;  // plus the option's place in the table

constexpr CommandLineOption help_option{"help", 'h', "", "print this help and exit", help_id};
constexpr CommandLineOption version_option{"version", 0, "", "print the version and exit", version_id};

// The program's options, then help and version.
template <typename Visit>
void each_option(const CommandLineProgram& program, Visit&& visit) {
    // The visitor must get the table's own objects, not copies: the constructor tells help and
    // version apart by address and turns an option's address into its index, and find_long hands
    // the address out.
    for (const CommandLineOption& option : program.options) visit(option);
    visit(help_option);
    visit(version_option);
}

// The width of what append_help_column writes, so the two must change together. "-h, --help" is 4
// + 2 + 4 = 10, "    --version" is 4 + 2 + 7 = 13, and a lone "-o FILE" is 2 + 1 + 4 = 7.
std::size_t help_column(const CommandLineOption& option) {
    std::size_t width = 4;  // "-x, " or its blanks
    if (!option.name.empty()) width += 2 + option.name.size();
    else width -= 2;        // "-x" alone
    if (!option.argument.empty()) width += 1 + option.argument.size();
    return width;
}

void append_help_column(const CommandLineOption& option, CommandLineText& text) {
    const char short_name[] = {'-', option.short_name};
    if (option.name.empty()) {
        text.append(std::string_view(short_name, 2));
    } else {
        // A missing letter is replaced by blanks of the same width, which keeps the long names in
        // one column.
        text.append(option.short_name ? std::string_view(short_name, 2) : "  ");
        text.append(option.short_name ? ", --" : "  --");
        text.append(option.name);
    }
    if (!option.argument.empty()) {
        text.append(" ");
        text.append(option.argument);
    }
}

}  // namespace

// Copies only what still fits: with 8190 bytes used, a text of 5 leaves its first 2. Later calls
// then find no room and add nothing.
void CommandLineText::append(std::string_view text) {
    const std::size_t room = chars_.size() - length_;
    const std::size_t n = text.size() < room ? text.size() : room;
    std::memcpy(chars_.data() + length_, text.data(), n);
    length_ += n;
}

// Each piece goes through append, so the same cut at the capacity holds for quoted text.
void CommandLineText::append_quoted(std::string_view text) {
    quote_bytes(text, [this](std::string_view piece) { append(piece); });
}

std::string_view command_line_version() { return QUILLMERE_VERSION; }

// Usage lines given by the program win; without them one is built from the options. The text is
// added to what the buffer already holds, which lets refuse put its message first.
void command_line_append_usage(const CommandLineProgram& program, CommandLineText& text) {
    constexpr std::string_view lead = "usage: ";
    if (!program.usages.empty()) {
        for (std::size_t i = 0; i < program.usages.size(); ++i) {
            text.append(i == 0 ? lead : "       ");
            text.append(program.name);
            text.append(" ");
            text.append(program.usages[i]);
            text.append("\n");
        }
        return;
    }
    // One line, broken before an option that would run past the 79th column; the options that
    // follow stand under the first.
    constexpr std::size_t width = 79;
    text.append(lead);
    text.append(program.name);
    // Every option begins with a blank, so indenting by the width of "usage: NAME" puts a
    // continued line's first bracket right under the one above.
    const std::size_t indent = lead.size() + program.name.size();
    std::size_t column = indent;
    each_option(program, [&](const CommandLineOption& option) {
        const bool long_name = !option.name.empty();
        // Counts exactly what is written below: 3 for the blank and the two brackets, then the
        // name with its dashes, then a blank and the argument. " [--version]" is 3 + 2 + 7 = 12,
        // so it stays on the line from column 67 (79 in all) and breaks from 68.
        const std::size_t piece = 3 + (long_name ? 2 + option.name.size() : 2) +
                                  (option.argument.empty() ? 0 : 1 + option.argument.size());
        if (column + piece > width) {
            text.append("\n");
            for (std::size_t k = 0; k < indent; ++k) text.append(" ");
            column = indent;
        }
        text.append(" [");
        if (long_name) {
            text.append("--");
            text.append(option.name);
        } else {
            const char short_name[] = {'-', option.short_name};
            text.append(std::string_view(short_name, 2));
        }
        if (!option.argument.empty()) {
            text.append(" ");
            text.append(option.argument);
        }
        text.append("]");
        column += piece;
    });
    text.append("\n");
}

void command_line_append_help(const CommandLineProgram& program, CommandLineText& text) {
    command_line_append_usage(program, text);
    if (!program.summary.empty()) {
        text.append(program.summary);
        text.append("\n");
    }
    text.append("\n");
    // A first pass finds the widest option column, because the padding of even the first line
    // depends on it.
    std::size_t width = 0;
    each_option(program, [&](const CommandLineOption& option) {
        if (help_column(option) > width) width = help_column(option);
    });
    each_option(program, [&](const CommandLineOption& option) {
        text.append("  ");
        append_help_column(option, text);
        // Pads to two blanks past the widest column. With a width of 13, help begins after 2 + 13
        // + 2 = 17 characters, the width + 4 that continued lines are indented by.
        for (std::size_t used = help_column(option); used < width + 2; ++used) text.append(" ");
        // A help of more than one line goes on under its first.
        std::string_view help = option.help;
        // Each turn writes one line with its newline and drops it from the view; the last line,
        // which has none, is written after the loop.
        for (std::size_t end; (end = help.find('\n')) != std::string_view::npos; help.remove_prefix(end + 1)) {
            text.append(help.substr(0, end + 1));
            for (std::size_t k = 0; k < width + 4; ++k) text.append(" ");
        }
        text.append(help);
        text.append("\n");
    });
}

int command_line_finish(const CommandLineItem& item, const CommandLineText& text) {
    if (item.kind == CommandLineKind::refused) {
        std::fwrite(text.view().data(), 1, text.view().size(), stderr);
        return command_line_usage_status;
    }
    std::fwrite(text.view().data(), 1, text.view().size(), stdout);
    // Buffered output may fail only when it is flushed, so the flush comes first and the error
    // flag then also tells of an earlier failed write.
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}

// Builds getopt_long's two tables from the program's options. The reader keeps a reference to the
// program and the argv pointer, so both must outlive it. The arrays start zeroed, and the zeros
// after the last entry end each table.
CommandLineReader::CommandLineReader(const CommandLineProgram& program, int argc, const char* const* argv)
    : program_(program), argc_(argc), argv_(argv) {
    std::size_t s = 0;
    short_options_[s++] = '-';  // operands in place
    short_options_[s++] = ':';  // no messages of getopt_long's own; ':' for a missing argument
    std::size_t l = 0;
    std::size_t n = 0;
    std::size_t count = 0;
    each_option(program_, [&](const CommandLineOption& option) {
        if (count++ == max_options + 2) return;
        const bool argument = !option.argument.empty();
        // getopt_long is given these private ids, not the program's own, which might clash with
        // its special results; next() maps them back through find_id. The third option of the
        // table, if it has no letter, gets 0x7FFF0001 + 2 = 0x7FFF0003.
        const int id = &option == &help_option      ? help_id
                       : &option == &version_option ? version_id
                       : option.short_name          ? option.short_name
                                                    : long_only_id + static_cast<int>(&option - program_.options.data());
        if (option.short_name) {
            short_options_[s++] = option.short_name;
            if (argument) short_options_[s++] = ':';
        }
        if (!option.name.empty() && n + option.name.size() + 1 <= long_names_.size()) {
            // getopt_long needs NUL-ended names, which a string_view does not promise, so each is
            // copied with its own terminator.
            char* name = long_names_.data() + n;
            std::memcpy(name, option.name.data(), option.name.size());
            name[option.name.size()] = '\0';
            n += option.name.size() + 1;
            long_options_[l++] = {name, argument ? required_argument : no_argument, nullptr, id};
        }
    });
    optind = 0;  // a fresh start of getopt_long's own reading
    opterr = 0;
}

const CommandLineOption* CommandLineReader::find_long(std::string_view name) const {
    const CommandLineOption* found = nullptr;
    each_option(program_, [&](const CommandLineOption& option) {
        // The visit cannot be stopped early, so the test on found keeps the first match.
        if (!found && !option.name.empty() && option.name == name) found = &option;
    });
    return found;
}

// Undoes the constructor's choice of ids. The version id lies just below the long-only range, and
// an id in that range gives the table index by subtraction: 0x7FFF0003 is entry 2.
const CommandLineOption* CommandLineReader::find_id(int id) const {
    if (id == help_id) return &help_option;
    if (id == version_id) return &version_option;
    if (id >= long_only_id) return &program_.options[static_cast<std::size_t>(id - long_only_id)];
    for (const CommandLineOption& option : program_.options)
        if (option.short_name == id) return &option;
    return nullptr;
}

// Quoting alternates, beginning with an unquoted piece: {"unknown option '", typed, "'"} escapes
// only the typed part. The text is cleared first, so no piece may be a view into it.
CommandLineItem CommandLineReader::refuse(std::initializer_list<std::string_view> pieces) {
    text_.clear();
    text_.append(program_.name);
    text_.append(": ");
    bool quote = false;
    for (std::string_view piece : pieces) {
        quote ? text_.append_quoted(piece) : text_.append(piece);
        quote = !quote;
    }
    text_.append("\n");
    command_line_append_usage(program_, text_);
    finished_ = true;
    return {CommandLineKind::refused, 0, {}, {}};
}

CommandLineItem CommandLineReader::next() {
    if (finished_) return {};
    if (!getopt_done_) {
        // The argument getopt_long looks at, unless it is in the middle of a cluster of short
        // options ("-ab"), whose argument never begins with "--".
        const int at = optind < 1 ? 1 : optind;
        // Taken before the call, because getopt_long moves optind on. For "--issue=5" the typed
        // name is "--issue"; a bare "--" does not count as a long form.
        const std::string_view looked_at = at < argc_ ? argv_[at] : "";
        const bool long_form = looked_at.size() > 2 && looked_at.starts_with("--");
        const std::string_view typed = long_form ? looked_at.substr(0, looked_at.find('=')) : std::string_view{};
        const int c = getopt_long(argc_, const_cast<char* const*>(argv_), short_options_.data(),
                                  long_options_.data(), nullptr);
        if (c == -1) {
            // Control goes on to the operands below. getopt_long is not called again, or it would
            // read "-x" after "--" as an option.
            getopt_done_ = true;
        } else if (c == 1) {
            if (!program_.operands) return refuse({"unexpected argument '", optarg, "'"});
            return {CommandLineKind::operand, 0, optarg, {}};
        } else {
            spelled_short_[0] = '-';
            // For an unknown option or a missing argument the letter is in optopt, not in the
            // result. The characters live in a member because the item returned keeps a view of
            // them.
            spelled_short_[1] = static_cast<char>(c == '?' || c == ':' ? optopt : c);
            const std::string_view spelled = long_form ? typed : std::string_view(spelled_short_.data(), 2);
            // A long name only whole: getopt_long would take "--iss" for "--issue".
            const CommandLineOption* whole = long_form ? find_long(typed.substr(2)) : nullptr;
            if (long_form && !whole) return refuse({"unknown option '", typed, "'"});
            if (c == '?') {
                // The name is known and takes no argument, yet the typed part is shorter than the
                // whole, so an "=" followed it, as in "--help=x".
                if (long_form && whole->argument.empty() && typed.size() < looked_at.size())
                    return refuse({"option '", typed, "' takes no argument"});
                return refuse({"unknown option '", spelled, "'"});
            }
            if (c == ':') {
                // A long option was already found by name; for a short one optopt is the letter,
                // which is also its id.
                const CommandLineOption* option = long_form ? whole : find_id(optopt);
                return refuse({"option '", spelled, "' needs ", option ? option->argument : "an argument"});
            }
            const CommandLineOption* option = find_id(c);
            if (!option) return refuse({"unknown option '", spelled, "'"});
            if (c == help_id) {
                text_.clear();
                command_line_append_help(program_, text_);
                finished_ = true;
                return {CommandLineKind::help, c, {}, spelled};
            }
            if (c == version_id) {
                text_.clear();
                text_.append(program_.name);
                text_.append(" ");
                text_.append(command_line_version());
                text_.append("\n");
                finished_ = true;
                return {CommandLineKind::version, c, {}, spelled};
            }
            // The program gets its own id here. optarg is read only for an option that takes an
            // argument, since a flag may leave it null and a string_view cannot be made from that.
            return {CommandLineKind::option, option->id, option->argument.empty() ? std::string_view{} : optarg,
                    spelled};
        }
    }
    // After "--", or the end.
    if (optind < argc_) {
        // The reader advances optind itself here, so each call hands back one argument, even one
        // that begins with a dash.
        const char* operand = argv_[optind++];
        if (!program_.operands) return refuse({"unexpected argument '", operand, "'"});
        return {CommandLineKind::operand, 0, operand, {}};
    }
    finished_ = true;
    return {};
}
