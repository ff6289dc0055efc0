// SPDX-License-Identifier: MIT
// The fixture's start of every test is the reader's own reset: whatever a run before it left in a
// program-wide record (a procedure that ended the program half-way, a test that forgot to put a
// setting back) is gone before the next run.
#include <dirent.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>

#include "../articles/article_fixture.h"
#include "articles/article_file.h"
#include "base/settings.h"
#include "screen_fixture.h"
#include "shell/preview.h"
#include "voting/vote_form.h"

namespace {

// The descriptors this process holds open.
int open_descriptors() {
    int count = 0;
    if (DIR* fds = ::opendir("/proc/self/fd")) {
        while (const dirent* entry = ::readdir(fds))
            if (entry->d_name[0] != '.') ++count;
        ::closedir(fds);
    }
    return count;
}

class ReaderResetTest : public ScreenFixture {
protected:
    void TearDown() override { settings_install(Settings{}); }
    ArticleDirectory dir_;
};

TEST_F(ReaderResetTest, ARunStartsWithNothingLeftInTheRecordsByTheRunBeforeIt) {
    dir_.write(header_line('1', "Author", "Here", "1") + "\r\nthe line\r\n");
    const std::string preview_source = (dir_.path() / "preview.txt").string();
    std::ofstream(preview_source) << "id: Z\nauthor: a\ntitle: t\n---\nx\n";
    int descriptors = 0;
    std::string temporary;
    struct Row {
        const char* name;
        std::function<void()> leave;  // what a run before leaves behind
        std::function<void()> check;  // the next run, which must not see it
    };
    const Row rows[] = {
        {"the settings, naming another article file",
         [] {
             Settings elsewhere;
             elsewhere.issue.assign("missing/qm1.dat");
             settings_install(elsewhere);
         },
         [this] {
             scripted_keys({key::escape});
             run([] { load_article('1'); });
             EXPECT_FALSE(ended()) << final_lines();
             expect_text(9, 6, "Here");
         }},
        {"the article file, left open by a run that ended inside it",
         [&] {
             descriptors = open_descriptors();
             ASSERT_EQ(article_file_open(), 0);
             ASSERT_TRUE(article_file_find('1'));
         },
         [&] { EXPECT_EQ(open_descriptors(), descriptors); }},
        {"the article records of the last article",
         [] {
             article_header.title.assign("Left over");
             article_header.line_count = 3;
             article_lines[0].assign("left over");
         },
         [] {
             EXPECT_EQ(article_header.title.view(), std::string_view());
             EXPECT_EQ(article_header.line_count, 0);
             EXPECT_EQ(article_lines[0].view(), std::string_view());
         }},
        {"the answers of the last vote",
         [] { answer_handle.assign("left over"); },
         [] { EXPECT_EQ(answer_handle.view(), std::string_view()); }},
        {"the preview's temporary article file, which goes as with its program's end",
         [&] {
             std::string err;
             ASSERT_EQ(preview_prepare(preview_source.c_str(), err), -1) << err;
             temporary = settings().issue.view();
             ASSERT_TRUE(std::filesystem::exists(temporary));
         },
         [&] { EXPECT_FALSE(std::filesystem::exists(temporary)); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetUp();
        row.leave();
        SetUp();
        row.check();
    }
}

}  // namespace
