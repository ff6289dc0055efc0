// SPDX-License-Identifier: MIT
// The real reader in the one pane of a real tmux, whose own terminal is the harness's: what tmux
// draws there again for the viewer's scrolls, pages and ends shows exactly what the console holds,
// and nothing around the screen. The reader takes a tmux pane to fill erased and inserted cells
// with the pen's background, which tmux's descriptions do not say: this is where that is held to
// what tmux does. Skipped where tmux is not installed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "reader_e2e_fixture.h"

namespace {

class TmuxPaneE2eTest : public ReaderE2eTest {
protected:
    void SetUp() override {
        ReaderE2eTest::SetUp();
        if (std::system("tmux -V > /dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
        char name[] = "/tmp/quillmere-tmux-XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        folder_ = name;
        // A server whose client is gone ends too, should the test end before its TearDown.
        std::ofstream(folder_ / "tmux.conf") << "set -g status off\nset -g escape-time 0\nset -g exit-unattached on\n";
    }
    void TearDown() override {
        if (!folder_.empty()) {
            // Each pane's server outlives its client.
            for (const std::string& socket : sockets_)
                std::system(("tmux -S '" + socket + "' kill-server > /dev/null 2>&1").c_str());
            std::filesystem::remove_all(folder_);
        }
        ReaderE2eTest::TearDown();
    }

    // tmux in the harness's terminal of that size, with the reader alone in its pane, on a server
    // of its own.
    PtyOptions in_pane(int columns, int rows) {
        sockets_.push_back((folder_ / ("socket-" + std::to_string(sockets_.size()))).string());
        PtyOptions options;
        options.program = "tmux";
        options.arguments = {"-f", (folder_ / "tmux.conf").string(), "-S", sockets_.back(), "new-session",
                             "-x", std::to_string(columns), "-y", std::to_string(rows), "-c", QUILLMERE_ISSUE_DIR,
                             "env", "TERM=tmux-256color", "LANG=C.UTF-8", QUILLMERE_BINARY};
        const char* path = std::getenv("PATH");
        options.environment = {{"PATH", path ? path : "/usr/bin:/bin"}, {"TERM", "xterm-256color"}, {"LANG", "C.UTF-8"}};
        options.working_directory = QUILLMERE_ISSUE_DIR;
        options.columns = columns;
        options.rows = rows;
        options.prompt.clear();
        options.job_control = false;
        return options;
    }

    std::filesystem::path folder_;
    std::vector<std::string> sockets_;
};

TEST_F(TmuxPaneE2eTest, TheViewerShowsTheConsoleExactlyThroughTmux) {
    struct Step {
        const char* name;
        const PcKey& key;
    };
    // Into "Phat/Site Lists" of the Info menu, then every way the viewer moves.
    const Step steps[] = {
        {"into the Info menu", pc_key("Enter")},
        {"to Phat/Site Lists", pc_key("Down")},
        {"open the article", pc_key("Enter")},
        {"Down", pc_key("Down")},
        {"Down again", pc_key("Down")},
        {"Up", pc_key("Up")},
        {"PgDn", pc_key("PgDn")},
        {"Down after PgDn", pc_key("Down")},
        {"PgUp", pc_key("PgUp")},
        {"End", pc_key("End")},
        {"Up from the end", pc_key("Up")},
        {"Home", pc_key("Home")},
    };
    const struct {
        int columns, rows;
    } sizes[] = {{80, 25}, {132, 43}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size.columns) + "x" + std::to_string(size.rows));
        PtyTerminal terminal(in_pane(size.columns, size.rows));
        std::string mismatch;
        ASSERT_TRUE(shows(terminal, console_after({}), mismatch)) << mismatch << terminal.screen_text();
        std::vector<int> keys;
        for (const Step& step : steps) {
            SCOPED_TRACE(step.name);
            terminal.send_key(step.key);
            keys.push_back(step.key.code);
            ASSERT_TRUE(shows(terminal, console_after(keys), mismatch)) << mismatch << terminal.screen_text();
            EXPECT_EQ(console_surround_mismatch(terminal, ShownColors::palette), "");
        }
    }
}

}  // namespace
