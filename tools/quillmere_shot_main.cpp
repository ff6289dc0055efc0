// SPDX-License-Identifier: MIT
// quillmere-shot: a picture of the reader's screen. It runs the real reader on the scripted device
// over a list of keys and writes the screen as it stands when the keys run out (the program waiting
// for the next key) or, when the keys end the program, its last screen, as a PNG.
//   quillmere-shot [--issue FILE] [--keys KEYS] [--scale N] -o OUT.png
// Every message goes through quote_bytes(): names and paths from the command line are shown, never
// sent to the terminal as controls.
// The reader takes its article file as it would on the terminal (the option, else QUILLMERE_ISSUE,
// else ./qm1.dat, else the installed sample issue) and writes any vote file into a temporary
// directory that is thrown away, whatever the environment names for the votes (a spool included).
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

#include "raster/raster.h"
#include "base/command_line.h"
#include "base/quoted.h"
#include "base/settings.h"
#include "shell/options.h"
#include "shell/reader.h"
#include "shot_keys.h"
#include "shot_picture.h"
#include "device/scripted/terminal_scripted.h"

namespace fs = std::filesystem;

namespace {

enum Option { issue_option, keys_option, scale_option, output_option };

constexpr CommandLineOption option_table[] = {
    {"issue", 0, "FILE",
     "the article file (default: the one the reader would\n"
     "open: QUILLMERE_ISSUE, ./qm1.dat, the installed sample\n"
     "issue)",
     issue_option},
    {"keys", 0, "KEYS",
     "key names separated by blanks: Up Down Left Right\n"
     "PgUp PgDn Home End Insert Delete Enter Esc Backspace\n"
     "Tab F1-F12 Alt-X Ctrl-X, and 'quoted text' typed as it\n"
     "stands ('' inside quotes types one quote); given\n"
     "again, the keys go on",
     keys_option},
    {"scale", 0, "N", "enlarge the picture N times (1 to 8)", scale_option},
    {"output", 'o', "OUT.png", "where the picture goes", output_option},
};
constexpr std::string_view usages[] = {"[--issue FILE] [--keys KEYS] [--scale N] -o OUT.png"};
constexpr CommandLineProgram command_line{
    "quillmere-shot", option_table, usages,
    "Runs the reader over KEYS and writes its screen, as it stands when the keys run\n"
    "out, as a 720x400 PNG drawn as a VGA shows it. Its glyphs are those of the IBM\n"
    "VGA 9x16 font of VileR's Ultimate Oldschool PC Font Pack\n"
    "(https://int10h.org/oldschool-pc-fonts/), under the Creative Commons\n"
    "Attribution-ShareAlike 4.0 International licence.",
    false};

struct Options {
    std::optional<std::string> issue;
    std::string keys;
    int scale = 1;
    std::string out;
};

// The reader's screen after the keys: the frame it showed last.
ShownFrame run_reader(const std::vector<int>& keys) {
    scripted_reset();
    scripted_keys(keys);
    try {
        reader_start();
    } catch (const ScriptExhausted&) {
    } catch (const ProgramEnded&) {
    }
    return scripted_last_frame();
}

// A fresh directory for the reader's vote file, removed at the end.
struct VoteDirectory {
    fs::path path;
    VoteDirectory() {
        std::string pattern = (fs::temp_directory_path() / "quillmere-shot-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::system_error(errno, std::generic_category(), "a temporary directory");
        path = pattern;
    }
    ~VoteDirectory() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

// The settings the reader would start with (the environment, then the article file it would find
// from this program's directory), with `issue` in place of its article file when given and the vote
// file sent to `votes`. Empty, or the problem with the environment.
std::string choose_settings(const std::optional<std::string>& issue, const fs::path& votes, Settings& chosen) {
    CommandLineText text;
    const char* const no_arguments[] = {"quillmere"};
    const auto environment = [](const char* name) -> const char* { return std::getenv(name); };
    if (options_read(1, no_arguments, environment, chosen, text) != OptionsOutcome::run) {
        std::string problem(text.view().substr(0, text.view().find('\n')));
        return problem.substr(problem.find(": ") + 2);
    }
    if (issue && !chosen.issue.assign(*issue)) return "--issue: the path is too long";
    std::error_code unknown;
    const fs::path executable = fs::read_symlink("/proc/self/exe", unknown);
    options_choose_issue(chosen, unknown ? "" : executable.native());
    // A picture never files a vote: not into a spool, not into the reader's vote directory.
    chosen.vote_spool = SettingPath{};
    if (!chosen.votes.assign(votes.native())) return "the temporary directory's path is too long";
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    CommandLineReader reader(command_line, argc, argv);
    for (CommandLineItem item = reader.next(); item.kind != CommandLineKind::end; item = reader.next()) {
        if (item.kind != CommandLineKind::option) return command_line_finish(item, reader.text());
        const std::string value(item.value);
        if (item.id == issue_option) {
            options.issue = value;
        } else if (item.id == keys_option) {
            options.keys += " " + value;
        } else if (item.id == scale_option) {
            char* end = nullptr;
            errno = 0;
            const long n = std::strtol(value.c_str(), &end, 10);
            if (value.empty() || *end != '\0' || errno != 0 || n < 1 || n > shot_max_scale) {
                const std::string range = std::to_string(shot_max_scale);
                return command_line_finish(
                    reader.refuse({"", item.spelled, " ", value, ": not a whole number from 1 to ", range}),
                    reader.text());
            }
            options.scale = static_cast<int>(n);
        } else {
            options.out = value;
        }
    }
    if (options.out.empty()) return command_line_finish(reader.refuse({"no -o OUT.png"}), reader.text());

    const ShotKeys keys = shot_parse_keys(options.keys);
    if (!keys.errors.empty()) {
        for (const std::string& error : keys.errors)
            std::cerr << "quillmere-shot: --keys: " << quote_bytes(error) << "\n";
        return 2;
    }

    try {
        if (options.issue && ::access(options.issue->c_str(), R_OK) != 0) {
            std::cerr << "quillmere-shot: " << quote_bytes(*options.issue) << ": " << std::strerror(errno) << "\n";
            return 1;
        }
        if (options.issue && fs::is_directory(*options.issue)) {
            std::cerr << "quillmere-shot: " << quote_bytes(*options.issue) << ": " << std::strerror(EISDIR) << "\n";
            return 1;
        }
        ShownFrame frame;
        {
            const VoteDirectory votes;
            Settings chosen;
            if (const std::string problem = choose_settings(options.issue, votes.path, chosen); !problem.empty()) {
                std::cerr << "quillmere-shot: " << quote_bytes(problem) << "\n";
                return 1;
            }
            settings_install(chosen);
            frame = run_reader(keys.keys);
        }
        const auto image = std::make_unique<RasterImage>();
        raster_draw(frame.cells, true, frame.cursor_column, frame.cursor_row, frame.cursor_visible, *image);
        if (const std::string error = shot_write_png(options.out, *image, options.scale); !error.empty()) {
            std::cerr << "quillmere-shot: " << quote_bytes(error) << "\n";
            return 1;
        }
    } catch (const std::exception& error) {
        std::cerr << "quillmere-shot: " << quote_bytes(error.what()) << "\n";
        return 1;
    }
    return 0;
}
