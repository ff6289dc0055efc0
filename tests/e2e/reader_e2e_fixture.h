// SPDX-License-Identifier: MIT
// The fixture of the pseudo-terminal tests of the whole reader on the bundled issue: the reader's
// options, the console after the same keys on the scripted device (run in the issue's folder, as
// the reader is), and the wait until the terminal shows it.
#pragma once

#include <string>
#include <vector>

#include "console_match.h"
#include "pty_harness.h"
#include "screen_fixture.h"
#include "shell/main_menu.h"

class ReaderE2eTest : public ScreenFixture {
protected:
    // The console's last frame after the main menu has read `keys`.
    const ShownFrame& console_frame_after(const std::vector<int>& keys) {
        return main_menu_after(keys, QUILLMERE_ISSUE_DIR);
    }
    CellScreen console_after(const std::vector<int>& keys) { return console_frame_after(keys).cells; }

    static PtyOptions reader(const std::string& term = "xterm-256color") {
        PtyOptions options;
        options.program = QUILLMERE_BINARY;
        options.working_directory = QUILLMERE_ISSUE_DIR;
        options.environment = {{"TERM", term}, {"LANG", "C.UTF-8"}};
        return options;
    }

    // Until the terminal's 80x25 cells show `cells`; `mismatch` says how they differ otherwise.
    static bool shows(PtyTerminal& terminal, const CellScreen& cells, std::string& mismatch,
                      MatchOptions options = {}) {
        return terminal.wait_until([&] {
            mismatch = console_mismatch(terminal, cells, options);
            return mismatch.empty();
        });
    }
};
