// The recording device and the in-process run of the reader for the benchmark's expected screens.
#include "reader_model.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "screen/console.h"
#include "shell/main_menu.h"

namespace {

// Thrown by terminal_end to unwind out of main_menu back to model_run, so the benchmark's process
// lives on.
struct ModelEnded {
    int status;
};
struct ScriptDone {};

// The terminal functions have no context argument, so the run's state sits here. The pointers lead
// to model_run's argument and local, so only one run can be active at a time.
const std::vector<int>* script = nullptr;
std::size_t next_key = 0;
ModelRun* run = nullptr;
ModelFrame shown;

}  // namespace

void terminal_start() {}

void terminal_show(const CellScreen& cells, int cursor_column, int cursor_row, bool cursor_visible) {
    shown.cells = cells;
    shown.cursor_column = cursor_column;
    shown.cursor_row = cursor_row;
    shown.cursor_visible = cursor_visible;
}

int terminal_read_key() {
    // Recorded before the script is checked, so three keys read without the program ending give
    // four frames.
    run->frames.push_back(shown);
    if (next_key == script->size()) throw ScriptDone{};
    return (*script)[next_key++];
}

void terminal_bell() {}

bool terminal_break_requested() { return false; }

void terminal_end(int status, std::string_view) { throw ModelEnded{status}; }

ModelRun model_run(const std::vector<int>& keys, const std::string& directory) {
    ModelRun result;
    script = &keys;
    next_key = 0;
    run = &result;
    char here[4096];
    if (!::getcwd(here, sizeof here) || ::chdir(directory.c_str()) != 0) {
        std::perror("model run");
        std::exit(2);
    }
    try {
        terminal_start();
        console_start();
        main_menu();
    } catch (const ModelEnded& end) {
        result.status = end.status;
        // No key read follows the end, so the last screen is recorded here.
        result.frames.push_back(shown);
    } catch (const ScriptDone&) {
    }
    if (::chdir(here) != 0) std::perror("model run");
    return result;
}
