// The reader's start and reset.
#include "shell/reader.h"

#include <cstdio>
#include <string>

#include "articles/article_file.h"
#include "articles/viewer.h"
#include "base/settings.h"
#include "screen/console.h"
#include "shell/main_menu.h"
#include "shell/preview.h"
#include "terminal/terminal.h"
#include "voting/vote_file.h"
#include "voting/vote_form.h"

void reader_reset() {
    console_start();
    viewer_reset();
    article_file_reset();
    vote_file_reset();
    vote_form_reset();
    preview_reset();
    settings_install(Settings{});
}

int reader_start() {
    const bool preview = !settings().preview.empty();
    if (preview) {
        // Gathered in a string rather than written to std::cerr: the standard streams would be set
        // up at every start, for every reader, and cost the reader a fifth of its memory.
        std::string messages;
        const int status = preview_prepare(settings().preview.c_str(), messages);
        std::fputs(messages.c_str(), stderr);
        if (status >= 0) return status;
    }
    terminal_start();
    console_start();
    if (preview) preview_article();
    main_menu();
}
