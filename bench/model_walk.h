// SPDX-License-Identifier: MIT
// The reader's own screens over a walk of keys, from the core library run in this process on the
// tests' scripted device: what the benchmarks hold the real reader's screens against, and the
// frames the frame writer's benchmark draws.
#pragma once

#include <string>
#include <vector>

#include "device/scripted/terminal_scripted.h"

// Frame k is the screen the reader shows when it waits for key k, and the last one the screen it
// ends on (or the one it waits on when the keys ran out, its key wait's frame).
struct ModelRun {
    std::vector<ShownFrame> frames;
    int status = -1;  // the exit status, once the program ended
};

// Runs the reader from its start over `keys` in `directory`, which holds the article file; the
// vote form, if reached, writes its file there.
ModelRun model_run(const std::vector<int>& keys, const std::string& directory);
