// The quillmere executable: reads the options into the settings record, opens the device, starts
// the console and runs the main menu, or the editors' preview of one article, which end the program
// themselves.
#include <cstdio>
#include <sstream>

#include "base/settings.h"
#include "screen/console.h"
#include "shell/main_menu.h"
#include "shell/options.h"
#include "shell/preview.h"

int main(int argc, char** argv) {
    int status = 0;
    if (!options_start(argc, argv, status)) return status;
    const bool preview = !settings().preview.empty();
    // The packer's refusals are printed before the terminal is taken, so they stand on the normal screen.
    // They are gathered in a string rather than written to std::cerr: the standard streams would be
    // set up at every start, for every reader, and cost the reader a fifth of its memory.
    if (preview) {
        std::ostringstream messages;
        status = preview_prepare(settings().preview.c_str(), messages);
        std::fputs(messages.str().c_str(), stderr);
        if (status >= 0) return status;
    }
    terminal_start();
    console_start();
    if (preview) preview_article();
    main_menu();
}
