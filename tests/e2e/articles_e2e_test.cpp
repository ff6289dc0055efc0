// SPDX-License-Identifier: MIT
// The real reader in a pseudo-terminal with an article file of its own: an article opened through
// the menus, scrolled and left with Esc, each step showing what the console holds; the ends when
// the article file is missing or cannot be read; and every article of the bundled issue.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../articles/article_fixture.h"
#include "articles/article_file.h"
#include "console_match.h"
#include "pty_harness.h"
#include "screen_fixture.h"
#include "shell/main_menu.h"

namespace {

class ArticlesE2eTest : public ScreenFixture {
protected:
    // The console's cells after the main menu has had `keys` on the scripted device, reading the
    // same article file as the real reader.
    CellScreen console_after(const std::vector<int>& keys) { return main_menu_after(keys).cells; }

    PtyOptions reader() const {
        PtyOptions options;
        options.program = QUILLMERE_BINARY;
        options.working_directory = dir_.path().string();
        options.environment = {{"TERM", "xterm-256color"}, {"LANG", "C.UTF-8"}};
        return options;
    }

    static bool shows(PtyTerminal& terminal, const CellScreen& cells, std::string& mismatch) {
        return terminal.wait_until([&] {
            mismatch = console_mismatch(terminal, cells, MatchOptions{});
            return mismatch.empty();
        });
    }

    // Runs the reader until it ends after `keys`, and checks the lines left on the normal screen.
    void expect_end(const std::vector<PcKey>& keys, int status, const std::vector<std::string>& lines) {
        PtyTerminal terminal(reader());
        const PtyModes before = terminal.modes_at_start();
        std::string mismatch;
        ASSERT_TRUE(shows(terminal, console_after({}), mismatch)) << mismatch;
        for (const PcKey& key : keys) terminal.send_key(key);
        const auto end = terminal.wait_exit();
        ASSERT_TRUE(end.has_value());
        EXPECT_TRUE(end->exited);
        EXPECT_EQ(end->status, status);
        const PtyModes after = terminal.modes();
        EXPECT_EQ(after, before) << "before: " << describe(before) << "\nafter:  " << describe(after);
        EXPECT_EQ(terminal.text(1), "$ quillmere" + std::string(69, ' '));
        for (std::size_t i = 0; i < lines.size(); ++i)
            EXPECT_EQ(terminal.text(static_cast<int>(i) + 2, 1, static_cast<int>(lines[i].size()) + 1), lines[i] + " ")
                << terminal.screen_text();
    }

    ArticleDirectory dir_;
};

TEST_F(ArticlesE2eTest, AnArticleOpensScrollsAndLeavesBackToItsMenu) {
    // "Conf Confusion!", the second entry of the Articles menu, is article 3.
    dir_.write(numbered_article('1', "Other", "Editorial", 20) + numbered_article('3', "Ann Author", "Conf Confusion", 40));
    struct Step {
        const char* name;
        const PcKey& key;
    };
    const Step steps[] = {
        {"to Articles", pc_key("Down")},
        {"into the Articles menu", pc_key("Enter")},
        {"to Conf Confusion", pc_key("Down")},
        {"open the article", pc_key("Enter")},
        {"PgDn", pc_key("PgDn")},
        {"Down", pc_key("Down")},
        {"Up", pc_key("Up")},
        {"End", pc_key("End")},
        {"PgUp", pc_key("PgUp")},
        {"Home", pc_key("Home")},
        {"Esc back to the menu, the same entry highlighted", pc_key("Esc")},
        {"Esc back to the main menu", pc_key("Esc")},
    };
    PtyTerminal terminal(reader());
    std::string mismatch;
    ASSERT_TRUE(shows(terminal, console_after({}), mismatch)) << mismatch;
    std::vector<int> so_far;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        terminal.send_key(step.key);
        so_far.push_back(step.key.code);
        ASSERT_TRUE(shows(terminal, console_after(so_far), mismatch)) << mismatch << terminal.screen_text();
    }
}

TEST_F(ArticlesE2eTest, AMissingArticleFileEndsWithItsMessageTheReportAndStatus2) {
    // Quillmere Info, then Editorial.
    expect_end({pc_key("Enter"), pc_key("Enter")}, 2,
               {"Quillmere Article file not found!", "Runtime error 002 at 0001:0010."});
}

// End and Home in "Who is zUm?", the bundled article whose longer lines once stayed under the
// shorter ones written over them: the window's first row holds its new line and nothing else.
TEST_F(ArticlesE2eTest, EndAndHomeInTheBundledIssueLeaveNothingOfTheOldWindow) {
    std::filesystem::current_path(QUILLMERE_ISSUE_DIR);
    PtyOptions options = reader();
    options.working_directory = QUILLMERE_ISSUE_DIR;
    PtyTerminal terminal(options);
    std::string mismatch;
    ASSERT_TRUE(shows(terminal, console_after({}), mismatch)) << mismatch;
    std::vector<int> so_far;
    for (const PcKey& key : {pc_key("Down"), pc_key("Enter"), pc_key("Enter")}) {
        terminal.send_key(key);
        so_far.push_back(key.code);
    }
    ASSERT_TRUE(shows(terminal, console_after(so_far), mismatch)) << mismatch;
    ASSERT_NE(terminal.text(6).find("Who is zUm?"), std::string::npos) << terminal.screen_text();
    const std::string first_row = terminal.text(8);
    for (const PcKey& key : {pc_key("End"), pc_key("Home")}) {
        terminal.send_key(key);
        so_far.push_back(key.code);
        ASSERT_TRUE(shows(terminal, console_after(so_far), mismatch)) << mismatch << terminal.screen_text();
    }
    EXPECT_EQ(terminal.text(8), first_row) << "Home shows the first row as the article opened with it";
    terminal.send_key(pc_key("End"));
    so_far.push_back(pc_key_code("End"));
    ASSERT_TRUE(shows(terminal, console_after(so_far), mismatch)) << mismatch << terminal.screen_text();
    EXPECT_EQ(terminal.text(8).find("corner"), std::string::npos) << terminal.screen_text();
    std::filesystem::current_path(dir_.path());
}

TEST_F(ArticlesE2eTest, EveryArticleOfTheBundledIssueHasItsHeaderAndItsLines) {
    std::filesystem::current_path(QUILLMERE_ISSUE_DIR);
    for (char id : std::string("123456789AB")) {
        SCOPED_TRACE(std::string("article ") + id);
        SetUp();
        scripted_keys({key::escape});
        run([id] { load_article(id); });
        EXPECT_FALSE(ended());
        EXPECT_FALSE(article_header.title.empty());
        EXPECT_FALSE(article_header.author.empty());
        EXPECT_GE(article_header.line_count, 1);
        EXPECT_LE(article_header.line_count, 150);
        EXPECT_NE(article_line(1).view(), "|07This article is not in the article file.");
    }
    std::filesystem::current_path(dir_.path());
}

}  // namespace
