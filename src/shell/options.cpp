// The options' table and their reading. Adding an option is one row here and, for a path, one
// field of the settings record.
#include "shell/options.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>

#ifndef QUILLMERE_VERSION
#error "the build defines QUILLMERE_VERSION"
#endif
#ifndef QUILLMERE_SAMPLE_ISSUE
#error "the build defines QUILLMERE_SAMPLE_ISSUE"
#endif

namespace {

struct OptionRow {
    std::string_view name;        // as typed
    std::string_view argument;    // the argument's name in the usage line; empty for a flag
    std::string_view variable;    // the environment variable that stands for the option, if any (a
                                  // literal, so ended by a NUL for the lookup)
    std::string_view help;        // its line in --help
    SettingPath Settings::*path;  // the path the argument fills; null for a flag
    OptionsOutcome flag;          // what a flag asks for
};

constexpr OptionRow option_rows[] = {
    {"--issue", "FILE", "QUILLMERE_ISSUE", "read the articles from FILE instead of ./qm1.dat", &Settings::issue,
     OptionsOutcome::run},
    {"--votes", "DIR", "QUILLMERE_VOTES", "write qm-is2.vot into DIR instead of the current one", &Settings::votes,
     OptionsOutcome::run},
    {"--vote-spool", "DIR", "QUILLMERE_VOTE_SPOOL",
     "deliver the votes into the spool DIR, not qm-is2.vot", &Settings::vote_spool,
     OptionsOutcome::run},
    {"--preview", "ARTICLE", "", "show the article source ARTICLE alone in the viewer",
     &Settings::preview, OptionsOutcome::run},
    {"--help", "", "", "print this help and exit", nullptr, OptionsOutcome::help},
    {"--version", "", "", "print the version and exit", nullptr, OptionsOutcome::version},
};

constexpr std::string_view program_name = "quillmere";
// From the installed executable's directory to the installed sample issue.
constexpr std::string_view sample_issue_from_executable = QUILLMERE_SAMPLE_ISSUE;

// The usage line, broken before an option that would run past the 79th column; the options that
// follow stand under the first.
void append_usage(OptionsText& text) {
    constexpr std::size_t width = 79;
    constexpr std::string_view lead = "usage: ";
    text.append(lead);
    text.append(program_name);
    const std::size_t indent = lead.size() + program_name.size();
    std::size_t column = indent;
    for (const OptionRow& row : option_rows) {
        const std::size_t piece = 3 + row.name.size() + (row.argument.empty() ? 0 : 1 + row.argument.size());
        if (column + piece > width) {
            text.append("\n");
            for (std::size_t k = 0; k < indent; ++k) text.append(" ");
            column = indent;
        }
        text.append(" [");
        text.append(row.name);
        if (!row.argument.empty()) {
            text.append(" ");
            text.append(row.argument);
        }
        text.append("]");
        column += piece;
    }
    text.append("\n");
}

void append_help(OptionsText& text) {
    append_usage(text);
    text.append("Reads one issue of the Quillmere magazine on this terminal (80x25 or larger).\n\n");
    std::size_t width = 0;
    for (const OptionRow& row : option_rows) width = std::max(width, row.name.size() + 1 + row.argument.size());
    for (const OptionRow& row : option_rows) {
        text.append("  ");
        text.append(row.name);
        std::size_t used = row.name.size();
        if (!row.argument.empty()) {
            text.append(" ");
            text.append(row.argument);
            used += 1 + row.argument.size();
        }
        for (; used < width + 2; ++used) text.append(" ");
        text.append(row.help);
        text.append("\n");
    }
    text.append("\nEnvironment, for an option not given:\n");
    for (const OptionRow& row : option_rows) {
        if (row.variable.empty()) continue;
        text.append("  ");
        text.append(row.variable);
        text.append("  as ");
        text.append(row.name);
        text.append("\n");
    }
    text.append("\nWith neither, an issue is read from ./qm1.dat when there is one, else the\n"
                "sample issue installed with the reader. See quillmere(1) for the keys, the\n"
                "files and the exit statuses.\n");
}

// The error line, then the usage line.
OptionsOutcome refuse(OptionsText& text, std::string_view what, std::string_view quoted,
                      std::string_view after = {}, std::string_view last = {}) {
    text.clear();
    text.append(program_name);
    text.append(": ");
    text.append(what);
    text.append_quoted(quoted);
    text.append(after);
    text.append(last);
    text.append("\n");
    append_usage(text);
    return OptionsOutcome::usage_error;
}

const OptionRow* find_row(std::string_view name) {
    for (const OptionRow& row : option_rows)
        if (row.name == name) return &row;
    return nullptr;
}

bool exists(const char* path) {
    struct stat status {};
    return ::stat(path, &status) == 0;
}

}  // namespace

void OptionsText::append(std::string_view text) {
    for (char c : text) {
        if (length_ == chars_.size()) return;
        chars_[length_++] = c;
    }
}

void OptionsText::append_quoted(std::string_view text) {
    constexpr char hex[] = "0123456789ABCDEF";
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F) {
            append(std::string_view(&c, 1));
        } else {
            const char escaped[] = {'\\', 'x', hex[byte >> 4], hex[byte & 0xF]};
            append(std::string_view(escaped, sizeof escaped));
        }
    }
}

OptionsOutcome options_read(int argc, const char* const* argv, EnvironmentLookup environment, Settings& chosen,
                            OptionsText& text) {
    text.clear();
    bool given[std::size(option_rows)] = {};
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--") {
            if (i + 1 < argc) return refuse(text, "unexpected argument '", argv[i + 1], "'");
            break;
        }
        if (argument.size() < 3 || argument.substr(0, 2) != "--") {
            const bool option = argument.starts_with("-") && argument != "-";
            return refuse(text, option ? "unknown option '" : "unexpected argument '", argument, "'");
        }
        const std::size_t equals = argument.find('=');
        const std::string_view name = argument.substr(0, equals);
        const OptionRow* row = find_row(name);
        if (!row) return refuse(text, "unknown option '", name, "'");
        if (row->argument.empty()) {
            if (equals != std::string_view::npos) return refuse(text, "option '", name, "' takes no argument");
            if (row->flag == OptionsOutcome::help) append_help(text);
            if (row->flag == OptionsOutcome::version) {
                text.append(program_name);
                text.append(" ");
                text.append(QUILLMERE_VERSION);
                text.append("\n");
            }
            return row->flag;
        }
        std::string_view value;
        if (equals != std::string_view::npos) {
            value = argument.substr(equals + 1);
        } else if (i + 1 < argc) {
            value = argv[++i];
        } else {
            return refuse(text, "option '", name, "' needs ", row->argument);
        }
        if (value.empty()) return refuse(text, "option '", name, "' needs a non-empty ", row->argument);
        if (!(chosen.*(row->path)).assign(value)) return refuse(text, "the argument of '", name, "' is too long");
        given[row - option_rows] = true;
    }
    for (const OptionRow& row : option_rows) {
        if (row.variable.empty() || given[&row - option_rows]) continue;
        const char* value = environment(row.variable.data());
        if (!value || !*value) continue;
        if (!(chosen.*(row.path)).assign(value)) return refuse(text, "the value of ", row.variable, " is too long");
    }
    return OptionsOutcome::run;
}

bool options_find_sample_issue(std::string_view executable, SettingPath& found) {
    const std::size_t slash = executable.rfind('/');
    if (slash == std::string_view::npos) return false;
    char path[PATH_MAX];
    const int n = std::snprintf(path, sizeof path, "%.*s/%.*s", static_cast<int>(slash), executable.data(),
                                static_cast<int>(sample_issue_from_executable.size()),
                                sample_issue_from_executable.data());
    if (n < 0 || static_cast<std::size_t>(n) >= sizeof path) return false;
    struct stat status {};
    if (::stat(path, &status) != 0 || !S_ISREG(status.st_mode)) return false;
    return found.assign(path);
}

void options_choose_issue(Settings& chosen, std::string_view executable) {
    if (!chosen.issue.empty() || exists("qm1.dat")) return;
    SettingPath sample;
    if (options_find_sample_issue(executable, sample)) chosen.issue = sample;
}

bool options_start(int argc, const char* const* argv, int& status) {
    static Settings chosen;
    static OptionsText text;
    const auto environment = [](const char* name) -> const char* { return std::getenv(name); };
    const OptionsOutcome outcome = options_read(argc, argv, environment, chosen, text);
    if (outcome != OptionsOutcome::run) {
        std::FILE* out = outcome == OptionsOutcome::usage_error ? stderr : stdout;
        std::fwrite(text.view().data(), 1, text.view().size(), out);
        const bool written = std::fflush(out) == 0 && !std::ferror(out);
        status = outcome == OptionsOutcome::usage_error ? options_usage_status : written ? 0 : 1;
        return false;
    }
    char executable[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", executable, sizeof executable);
    const bool known = length > 0 && static_cast<std::size_t>(length) < sizeof executable;
    options_choose_issue(chosen, known ? std::string_view(executable, static_cast<std::size_t>(length)) : "");
    settings_install(chosen);
    return true;
}
