// SPDX-License-Identifier: MIT
#include "model_walk.h"

#include <filesystem>

#include "shell/reader.h"

ModelRun model_run(const std::vector<int>& keys, const std::string& directory) {
    ModelRun result;
    const std::filesystem::path here = std::filesystem::current_path();
    std::filesystem::current_path(directory);
    scripted_reset();
    reader_reset();
    scripted_keep_key_wait_frames(&result.frames);
    scripted_keys(keys);
    try {
        reader_start();
    } catch (const ProgramEnded& end) {
        result.status = end.status;
        // Ending is not a key wait, so the closing screen is added here: 5 keys, the last ending
        // the program, give 6 frames.
        result.frames.push_back(scripted_last_frame());
    } catch (const ScriptExhausted&) {
    }
    // The device was given a pointer into this local result, so it must let go before the return.
    scripted_keep_key_wait_frames(nullptr);
    std::filesystem::current_path(here);
    return result;
}
