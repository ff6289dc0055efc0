// SPDX-License-Identifier: MIT
// The quillmere executable: reads the options into the settings record and starts the reader, or
// the preview of one article source, which end the program themselves.
#include "base/settings.h"
#include "shell/options.h"
#include "shell/preview.h"
#include "shell/reader.h"

int main(int argc, char** argv) {
    int status = 0;
    if (!options_start(argc, argv, status)) return status;
    return settings().preview.empty() ? reader_start() : preview_start();
}
