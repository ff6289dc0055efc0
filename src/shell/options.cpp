// SPDX-License-Identifier: MIT
// The options' table and their reading. Adding an option is one row here and, for a path, one
// field of the settings record.
#include "shell/options.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iterator>

#include "formats/vote_spool_delivery.h"

#ifndef QUILLMERE_SAMPLE_ISSUE
#error "the build defines QUILLMERE_SAMPLE_ISSUE"
#endif

namespace {

// What each option fills, by its id: the option's place in the table.
struct OptionPath {
    std::string_view variable;    // the environment variable that stands for the option, if any (a
                                  // literal, so ended by a NUL for the lookup)
    SettingPath Settings::*path;  // the path the argument fills
};

// The last number of each row is its position, and options_read uses it as the index into both
// tables. A row put in the middle therefore needs the later numbers raised and its partner at the
// same place in option_paths.
constexpr CommandLineOption option_rows[] = {
    {"issue", 0, "FILE", "read the articles from FILE instead of ./qm1.dat", 0},
    {"votes", 0, "DIR", "write qm-is2.vot into DIR instead of the current one", 1},
    {"vote-spool", 0, "DIR", "deliver the votes into the spool DIR, not qm-is2.vot", 2},
    {"vote-reserve", 0, "N", "keep N percent of the spool's disk free (default 2)", 3},
    {"preview", 0, "ARTICLE", "show the article source ARTICLE alone in the viewer", 4},
};
constexpr OptionPath option_paths[] = {
    {"QUILLMERE_ISSUE", &Settings::issue},
    {"QUILLMERE_VOTES", &Settings::votes},
    {"QUILLMERE_VOTE_SPOOL", &Settings::vote_spool},
    {"QUILLMERE_VOTE_RESERVE", &Settings::vote_reserve},
    {"", &Settings::preview},
};
// Catches a missing row but not two rows in a different order, which would fill the wrong setting.
static_assert(std::size(option_rows) == std::size(option_paths));

constexpr CommandLineProgram program{
    "quillmere", option_rows, {}, "Reads one issue of the Quillmere magazine on this terminal (80x25 or larger).",
    false};

// From the installed executable's directory to the installed sample issue.
constexpr std::string_view sample_issue_from_executable = QUILLMERE_SAMPLE_ISSUE;

// Builds the list from the two tables, so a new option with a variable appears by itself, as in "
// QUILLMERE_ISSUE  as --issue".
void append_help_end(CommandLineText& text) {
    text.append("\nEnvironment, for an option not given:\n");
    for (std::size_t i = 0; i < std::size(option_rows); ++i) {
        if (option_paths[i].variable.empty()) continue;
        text.append("  ");
        text.append(option_paths[i].variable);
        text.append("  as --");
        text.append(option_rows[i].name);
        text.append("\n");
    }
    text.append("\nWith neither, an issue is read from ./qm1.dat when there is one, else the\n"
                "sample issue installed with the reader. See quillmere(1) for the keys, the\n"
                "files and the exit statuses.\n");
}

// A name in the directory, whatever it leads to: a link that leads nowhere is there too.
bool exists(const char* path) {
    struct stat status {};
    return ::lstat(path, &status) == 0;
}

}  // namespace

// Reads the command line first, then the environment for options not given there, and last checks
// the reserve, whichever source it came from. On any outcome but run, text holds what to print and
// chosen may be partly filled.
OptionsOutcome options_read(int argc, const char* const* argv, EnvironmentLookup environment, Settings& chosen,
                            CommandLineText& text) {
    text.clear();
    bool given[std::size(option_rows)] = {};
    CommandLineReader reader(program, argc, argv);
    for (CommandLineItem item = reader.next();; item = reader.next()) {
        if (item.kind == CommandLineKind::end) break;
        if (item.kind != CommandLineKind::option) {
            text = reader.text();
            if (item.kind == CommandLineKind::help) append_help_end(text);
            return item.kind == CommandLineKind::help      ? OptionsOutcome::help
                   : item.kind == CommandLineKind::version ? OptionsOutcome::version
                                                           : OptionsOutcome::usage_error;
        }
        const auto id = static_cast<std::size_t>(item.id);
        // An empty field in the settings means not chosen, so an empty argument is refused rather
        // than taken as such.
        if (item.value.empty()) {
            reader.refuse({"option '", item.spelled, "' needs a non-empty ", option_rows[id].argument});
        } else if (!(chosen.*(option_paths[id].path)).assign(item.value)) {
            reader.refuse({"the argument of '", item.spelled, "' is too long"});
        } else {
            // Marked only after the value is stored, so that the variable cannot replace it; a
            // repeated option overwrites the earlier value.
            given[id] = true;
            continue;
        }
        text = reader.text();
        return OptionsOutcome::usage_error;
    }
    for (std::size_t i = 0; i < std::size(option_rows); ++i) {
        if (option_paths[i].variable.empty() || given[i]) continue;
        const char* value = environment(option_paths[i].variable.data());
        // A variable set to nothing counts as unset.
        if (!value || !*value) continue;
        if (!(chosen.*(option_paths[i].path)).assign(value)) {
            reader.refuse({"the value of ", option_paths[i].variable, " is too long"});
            text = reader.text();
            return OptionsOutcome::usage_error;
        }
    }
    // An empty reserve passes unchecked, since it stands for no choice made.
    if (!chosen.vote_reserve.empty() && !vote_spool_reserve_from_text(chosen.vote_reserve.view())) {
        reader.refuse({"the vote reserve '", chosen.vote_reserve.view(), "' is not a whole number from 0 to 90"});
        text = reader.text();
        return OptionsOutcome::usage_error;
    }
    return OptionsOutcome::run;
}

bool options_find_sample_issue(std::string_view executable, SettingPath& found) {
    const std::size_t slash = executable.rfind('/');
    // A name without a slash gives no directory to start from. For /usr/bin/quillmere the slash is
    // at 8, so the first 8 characters, /usr/bin, are joined to the sample's relative path.
    if (slash == std::string_view::npos) return false;
    char path[PATH_MAX];
    const int n = std::snprintf(path, sizeof path, "%.*s/%.*s", static_cast<int>(slash), executable.data(),
                                static_cast<int>(sample_issue_from_executable.size()),
                                sample_issue_from_executable.data());
    // snprintf returns the length it wanted, so a result of PATH_MAX or more means a cut path,
    // which must not be looked up.
    if (n < 0 || static_cast<std::size_t>(n) >= sizeof path) return false;
    struct stat status {};
    // stat follows links, unlike exists, so a link to a regular file is accepted and a directory
    // is not.
    if (::stat(path, &status) != 0 || !S_ISREG(status.st_mode)) return false;
    return found.assign(path);
}

void options_choose_issue(Settings& chosen, std::string_view executable) {
    // An issue from an option or variable wins, then qm1.dat in the current directory; the sample
    // comes last, and without it the field stays empty.
    if (!chosen.issue.empty() || exists("qm1.dat")) return;
    SettingPath sample;
    if (options_find_sample_issue(executable, sample)) chosen.issue = sample;
}

bool options_start(int argc, const char* const* argv, int& status) {
    static Settings chosen;
    static CommandLineText text;
    const auto environment = [](const char* name) -> const char* { return std::getenv(name); };
    const OptionsOutcome outcome = options_read(argc, argv, environment, chosen, text);
    if (outcome != OptionsOutcome::run) {
        CommandLineItem item;
        item.kind = outcome == OptionsOutcome::usage_error ? CommandLineKind::refused : CommandLineKind::help;
        status = command_line_finish(item, text);
        return false;
    }
    char executable[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", executable, sizeof executable);
    // readlink adds no NUL and cuts without notice, so the view takes the returned length, and a
    // length that fills the buffer counts as unknown.
    const bool known = length > 0 && static_cast<std::size_t>(length) < sizeof executable;
    options_choose_issue(chosen, known ? std::string_view(executable, static_cast<std::size_t>(length)) : "");
    // Installed last, once the issue is settled; after a refusal nothing is installed and the
    // caller returns status.
    settings_install(chosen);
    return true;
}
