// quillmere-shot: a picture of the reader's screen. It runs the real reader on the scripted device
// over a list of keys and writes the screen as it stands when the keys run out (the program waiting
// for the next key) or, when the keys end the program, its last screen, as a PNG.
//   quillmere-shot [--issue FILE] [--keys KEYS] [--scale N] -o OUT.png
// Every message goes through shot_printable: names and paths from the command line are shown, never
// sent to the terminal as controls.
// The reader takes its article file as it would on the terminal (the option, else QUILLMERE_ISSUE,
// else ./qm1.dat, else the installed sample issue) and writes any vote file into a temporary
// directory that is thrown away.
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
#include "screen/console.h"
#include "base/settings.h"
#include "shell/main_menu.h"
#include "shell/options.h"
#include "shot_keys.h"
#include "shot_picture.h"
#include "device/scripted/terminal_scripted.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* usage_line = "usage: quillmere-shot [--issue FILE] [--keys KEYS] [--scale N] -o OUT.png";

struct Options {
    std::optional<std::string> issue;
    std::string keys;
    int scale = 1;
    std::string out;
};

int usage_error(const std::string& message) {
    std::cerr << "quillmere-shot: " << shot_printable(message) << "\n" << usage_line << "\n";
    return 2;
}

void print_help() {
    std::cout << usage_line << "\n";
    std::cout << "Runs the reader over KEYS and writes its screen, as it stands when the keys run out, as a\n"
                 "720x400 PNG (times N with --scale, N from 1 to "
              << shot_max_scale << ").\n";
    std::cout << "  --issue FILE  the article file (default: the one the reader would open: QUILLMERE_ISSUE,\n"
                 "                ./qm1.dat, the installed sample issue)\n"
                 "  --keys KEYS   key names separated by blanks: Up Down Left Right PgUp PgDn Home End\n"
                 "                Enter Esc Backspace Tab F1-F10 Alt-X Ctrl-X, and 'quoted text' typed\n"
                 "                as it stands ('' inside quotes types one quote)\n"
                 "  -o OUT.png    where the picture goes\n";
}

// The reader's screen after the keys: the frame it showed last.
ShownFrame run_reader(const std::vector<int>& keys) {
    scripted_reset();
    scripted_keys(keys);
    try {
        terminal_start();
        console_start();
        main_menu();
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
    OptionsText text;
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
    if (!chosen.votes.assign(votes.native())) return "the temporary directory's path is too long";
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    bool have_out = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (arg == "--help") {
            print_help();
            return 0;
        } else if (arg == "--issue" || arg == "--keys" || arg == "--scale" || arg == "-o") {
            const char* v = value();
            if (!v) return usage_error(arg + " needs a value");
            if (arg == "--issue") {
                options.issue = v;
            } else if (arg == "--keys") {
                options.keys += std::string(" ") + v;
            } else if (arg == "--scale") {
                char* end = nullptr;
                errno = 0;
                const long n = std::strtol(v, &end, 10);
                if (*v == '\0' || *end != '\0' || errno != 0 || n < 1 || n > shot_max_scale)
                    return usage_error(std::string("--scale ") + v + ": not a whole number from 1 to " +
                                       std::to_string(shot_max_scale));
                options.scale = static_cast<int>(n);
            } else {
                options.out = v;
                have_out = true;
            }
        } else {
            return usage_error("unknown option " + arg);
        }
    }
    if (!have_out || options.out.empty()) return usage_error("no -o OUT.png");

    const ShotKeys keys = shot_parse_keys(options.keys);
    if (!keys.errors.empty()) {
        for (const std::string& error : keys.errors)
            std::cerr << "quillmere-shot: --keys: " << shot_printable(error) << "\n";
        return 2;
    }

    try {
        if (options.issue && ::access(options.issue->c_str(), R_OK) != 0) {
            std::cerr << "quillmere-shot: " << shot_printable(*options.issue) << ": " << std::strerror(errno) << "\n";
            return 1;
        }
        if (options.issue && fs::is_directory(*options.issue)) {
            std::cerr << "quillmere-shot: " << shot_printable(*options.issue) << ": " << std::strerror(EISDIR) << "\n";
            return 1;
        }
        ShownFrame frame;
        {
            const VoteDirectory votes;
            Settings chosen;
            if (const std::string problem = choose_settings(options.issue, votes.path, chosen); !problem.empty()) {
                std::cerr << "quillmere-shot: " << shot_printable(problem) << "\n";
                return 1;
            }
            settings_install(chosen);
            frame = run_reader(keys.keys);
        }
        const auto image = std::make_unique<RasterImage>();
        raster_draw(frame.cells, true, frame.cursor_column, frame.cursor_row, frame.cursor_visible, *image);
        if (const std::string error = shot_write_png(options.out, *image, options.scale); !error.empty()) {
            std::cerr << "quillmere-shot: " << shot_printable(error) << "\n";
            return 1;
        }
    } catch (const std::exception& error) {
        std::cerr << "quillmere-shot: " << shot_printable(error.what()) << "\n";
        return 1;
    }
    return 0;
}
