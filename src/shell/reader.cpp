// SPDX-License-Identifier: MIT
// The reader's start and reset.
#include "shell/reader.h"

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
    // An earlier preview left the issue path naming its temporary file, which preview_reset has
    // just unlinked; the empty record drops that path.
    settings_install(Settings{});
}

void reader_open() {
    // Takes the terminal, so preview_start prints the packer's messages before calling here.
    terminal_start();
    console_start();
}

int reader_start() {
    reader_open();
    main_menu();
}
