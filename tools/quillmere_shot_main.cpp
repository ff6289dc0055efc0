// quillmere-shot: a picture of the reader's screen. It runs the real reader on the scripted device
// over a list of keys and writes the screen as it stands when the keys run out (the program waiting
// for the next key) or, when the keys end the program, its last screen, as a PNG.
//   quillmere-shot [--issue FILE] [--keys KEYS] [--scale N] -o OUT.png
// Every message goes through shot_printable: names and paths from the command line are shown, never
// sent to the terminal as controls.
// The reader runs in a temporary directory of its own, where the article file is linked and where
// any vote file it writes is thrown away with the directory.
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
#include "shell/main_menu.h"
#include "shot_keys.h"
#include "shot_picture.h"
#include "terminal_scripted.h"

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
    std::cout << "  --issue FILE  the article file (default: the one the reader would open, ./qm1.dat)\n"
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

// A fresh directory for the reader to run in, removed at the end.
struct WorkDirectory {
    fs::path path;
    WorkDirectory() {
        std::string pattern = (fs::temp_directory_path() / "quillmere-shot-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::system_error(errno, std::generic_category(), "a temporary directory");
        path = pattern;
    }
    ~WorkDirectory() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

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
        for (const std::string& error : keys.errors) std::cerr << "quillmere-shot: --keys: " << shot_printable(error) << "\n";
        return 2;
    }

    try {
        const fs::path here = fs::current_path();
        const fs::path issue = here / options.issue.value_or("qm1.dat");
        if (options.issue && ::access(issue.c_str(), R_OK) != 0) {
            std::cerr << "quillmere-shot: " << shot_printable(*options.issue) << ": " << std::strerror(errno) << "\n";
            return 1;
        }
        if (options.issue && fs::is_directory(issue)) {
            std::cerr << "quillmere-shot: " << shot_printable(*options.issue) << ": " << std::strerror(EISDIR) << "\n";
            return 1;
        }
        const fs::path out = here / options.out;
        ShownFrame frame;
        {
            WorkDirectory work;
            // Without the file the reader shows its own message, as it would on the terminal.
            if (fs::exists(issue)) fs::create_symlink(fs::absolute(issue), work.path / "qm1.dat");
            fs::current_path(work.path);
            frame = run_reader(keys.keys);
            fs::current_path(here);
        }
        const auto image = std::make_unique<RasterImage>();
        raster_draw(frame.cells, true, frame.cursor_column, frame.cursor_row, frame.cursor_visible, *image);
        if (const std::string error = shot_write_png(out.string(), *image, options.scale); !error.empty()) {
            std::cerr << "quillmere-shot: " << shot_printable(error) << "\n";
            return 1;
        }
    } catch (const std::exception& error) {
        std::cerr << "quillmere-shot: " << shot_printable(error.what()) << "\n";
        return 1;
    }
    return 0;
}
