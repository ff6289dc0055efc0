// SPDX-License-Identifier: MIT
// The installed reader, as `cmake --install --prefix` and the Debian package (where the build makes
// it) put it in place,
// started from an empty directory in a pseudo-terminal: it finds the sample issue installed beside
// it, shows the main menu and opens every article of the issue, each screen what the console shows
// after the same keys on that same file; then it ends at the closing screen with the terminal back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/pc_keys.h"
#include "base/settings.h"
#include "console_match.h"
#include "pty_harness.h"
#include "screen_fixture.h"
#include "shell/main_menu.h"
#include "device/scripted/terminal_scripted.h"

namespace {

class InstalledE2eTest : public ScreenFixture, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        ScreenFixture::SetUp();
        std::string pattern = (std::filesystem::temp_directory_path() / "quillmere-installed-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        empty_ = pattern;
        prefix_ = GetParam();
        Settings chosen;
        ASSERT_TRUE(chosen.issue.assign((prefix_ / "share/quillmere/qm1.dat").string()));
        settings_install(chosen);
    }
    void TearDown() override {
        settings_install(Settings{});
        std::filesystem::remove_all(empty_);
    }

    std::filesystem::path prefix_, empty_;
};

// Where each article stands: the main menu entry of its section and its entry there.
struct Place {
    char id;
    int section;
    int entry;
};
constexpr Place articles[] = {
    {'1', 0, 0}, {'B', 0, 1}, {'2', 1, 0}, {'3', 1, 1}, {'4', 1, 2}, {'5', 1, 3},
    {'7', 1, 4}, {'8', 2, 0}, {'9', 2, 1}, {'A', 2, 2}, {'6', 3, 0},
};

TEST_P(InstalledE2eTest, StartedAnywhereItOpensEveryArticleOfTheInstalledIssue) {
    ASSERT_TRUE(std::filesystem::is_regular_file(prefix_ / "share/quillmere/qm1.dat"));
    for (const Place& article : articles) {
        SCOPED_TRACE(std::string("article ") + article.id);
        PtyOptions options;
        options.program = (prefix_ / "bin/quillmere").string();
        options.working_directory = empty_.string();
        PtyTerminal terminal(options);
        const PtyModes before = terminal.modes_at_start();
        std::vector<int> keys;
        std::string mismatch;
        const auto step = [&](const PcKey& key) {
            terminal.send_key(key);
            keys.push_back(key.code);
            const CellScreen expected = main_menu_after(keys).cells;
            return terminal.wait_until([&] {
                mismatch = console_mismatch(terminal, expected, MatchOptions{});
                return mismatch.empty();
            });
        };
        const CellScreen menu = main_menu_after({}).cells;
        ASSERT_TRUE(terminal.wait_until([&] { return console_mismatch(terminal, menu, MatchOptions{}).empty(); }))
            << terminal.screen_text();
        for (int i = 0; i < article.section; ++i) ASSERT_TRUE(step(pc_key("Down"))) << mismatch;
        ASSERT_TRUE(step(pc_key("Enter"))) << mismatch;
        for (int i = 0; i < article.entry; ++i) ASSERT_TRUE(step(pc_key("Down"))) << mismatch;
        ASSERT_TRUE(step(pc_key("Enter"))) << mismatch << terminal.screen_text();
        EXPECT_FALSE(terminal.wait_for_screen_text("not in the article file", std::chrono::milliseconds(0)))
            << terminal.screen_text();
        // Back through the section menu and the main menu to the closing screen, then one key.
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(step(pc_key("Esc"))) << mismatch;
        terminal.send("x");
        const auto end = terminal.wait_exit();
        ASSERT_TRUE(end.has_value());
        EXPECT_TRUE(end->exited);
        EXPECT_EQ(end->status, 0);
        EXPECT_EQ(terminal.modes(), before);
        EXPECT_TRUE(std::filesystem::is_empty(empty_));
    }
}

#ifdef QUILLMERE_PACKAGED_PREFIX
INSTANTIATE_TEST_SUITE_P(, InstalledE2eTest, ::testing::Values(QUILLMERE_INSTALLED_PREFIX, QUILLMERE_PACKAGED_PREFIX),
                         [](const auto& info) { return info.index == 0 ? "cmake_install" : "debian_package"; });
#else
INSTANTIATE_TEST_SUITE_P(, InstalledE2eTest, ::testing::Values(QUILLMERE_INSTALLED_PREFIX),
                         [](const auto&) { return "cmake_install"; });
#endif

}  // namespace
