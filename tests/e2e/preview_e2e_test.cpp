// SPDX-License-Identifier: MIT
// The editors' preview, end to end: the real reader started with --preview on a source in a
// pseudo-terminal shows what the scripted device shows for the same source, Esc ends it with status
// 0, the terminal given back and no temporary file left; a refused source never starts the viewer,
// and the packer's refusals stand on the normal screen with status 1.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../articles/article_fixture.h"
#include "base/settings.h"
#include "console_match.h"
#include "pty_harness.h"
#include "screen_fixture.h"
#include "shell/preview.h"

namespace {

class PreviewE2eTest : public ScreenFixture {
protected:
    void TearDown() override { settings_install(saved_); }

    void write(const std::string& name, const std::string& text) const {
        std::ofstream(dir_.path() / name, std::ios::binary) << text;
    }

    // The reader on `name` in the fixture's directory, its temporary files in a folder of their own.
    PtyOptions preview(const std::string& name) const {
        std::filesystem::create_directories(temporary());
        PtyOptions options;
        options.program = QUILLMERE_BINARY;
        options.arguments = {"--preview", name};
        options.working_directory = dir_.path().string();
        options.environment = {{"TERM", "xterm-256color"}, {"LANG", "C.UTF-8"}, {"TMPDIR", temporary().string()}};
        options.prompt = "$ quillmere --preview " + name + "\r\n";
        return options;
    }
    std::filesystem::path temporary() const { return dir_.path() / "tmp"; }

    const Settings saved_ = settings();
    ArticleDirectory dir_;
};

TEST_F(PreviewE2eTest, ShowsTheSourceAsTheViewerDoesAndEscEndsWithStatus0) {
    std::string text = "id: 4\nauthor: Halcyon Static\ntitle: Press Release\n---\n|14PRESS RELEASE\n\n";
    for (int k = 1; k <= 30; ++k) text += "|07line " + std::to_string(k) + " of the release, caf\xC3\xA9 \xE2\x96\x88\n";
    write("release.txt", text);

    std::string err;
    ASSERT_EQ(preview_prepare((dir_.path() / "release.txt").c_str(), err), -1) << err;
    scripted_keys({scripted_page_down});
    run_to_wait([] { preview_article(); });
    const CellScreen expected = frame().cells;

    PtyTerminal terminal(preview("release.txt"));
    const PtyModes before = terminal.modes_at_start();
    terminal.send_key(pc_key("PgDn"));
    std::string mismatch;
    ASSERT_TRUE(terminal.wait_until([&] {
        mismatch = console_mismatch(terminal, expected, MatchOptions{});
        return mismatch.empty();
    })) << mismatch << terminal.screen_text();

    terminal.send_key(pc_key("Esc"));
    const auto end = terminal.wait_exit();
    ASSERT_TRUE(end.has_value());
    EXPECT_TRUE(end->exited);
    EXPECT_EQ(end->status, 0);
    EXPECT_EQ(terminal.modes(), before);
    EXPECT_TRUE(std::filesystem::is_empty(temporary())) << "the temporary article file is left behind";
}

TEST_F(PreviewE2eTest, ARefusedSourceLeavesThePackersMessagesOnTheNormalScreenWithStatus1) {
    write("bad.txt", "id: 4\nauthor: a\ntitle: Press Release\n---\nit\xE2\x80\x99s\n\xE2\x98\x85\n");
    PtyTerminal terminal(preview("bad.txt"));
    const auto end = terminal.wait_exit();
    ASSERT_TRUE(end.has_value());
    EXPECT_TRUE(end->exited);
    EXPECT_EQ(end->status, 1);
    EXPECT_FALSE(terminal.modes().alternate_screen);
    const std::vector<std::string> lines = {
        "$ quillmere --preview bad.txt",
        "bad.txt:5:3: error: '\xE2\x80\x99' (U+2019) has no code-page-437 form; use \"'\" instead",
        "bad.txt:6:1: error: '\xE2\x98\x85' (U+2605) has no code-page-437 form",
    };
    for (std::size_t k = 0; k < lines.size(); ++k)
        EXPECT_EQ(terminal.text(static_cast<int>(k) + 1).substr(0, lines[k].size()), lines[k]) << terminal.screen_text();
    EXPECT_TRUE(std::filesystem::is_empty(temporary()));
}

}  // namespace
