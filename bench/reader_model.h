// The reader's own screens for a key script, from the core library run in this process on a
// device that only records: frame k is the screen the reader shows when it waits for key k. The
// benchmark holds the terminal's screen against these frames at every step.
#pragma once

#include <string>
#include <vector>

#include "terminal/terminal.h"

struct ModelFrame {
    CellScreen cells;
    int cursor_column = 1, cursor_row = 1;
    bool cursor_visible = true;
};

struct ModelRun {
    std::vector<ModelFrame> frames;  // one per key of the script, and the last screen after them
    int status = -1;                 // the exit status, once the program ended
};

// Runs the reader from its start over `keys` (codes as the device gives them) in `directory`,
// which holds the article file; the vote form, if reached, writes its file there.
ModelRun model_run(const std::vector<int>& keys, const std::string& directory);
