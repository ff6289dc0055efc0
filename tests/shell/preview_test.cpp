// SPDX-License-Identifier: MIT
// The editors' preview on the emulated console: a source shown in the viewer with its header band,
// Esc ending with status 0, the packer's warnings let through, and the packer's refusals, or a
// source that cannot be read, keeping the viewer from starting with the settings untouched.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "../articles/article_fixture.h"
#include "base/settings.h"
#include "formats/issue_packer.h"
#include "screen_fixture.h"
#include "shell/preview.h"

namespace {

// Sources are written into a temporary directory and passed to preview_prepare, which either
// returns -1, meaning the viewer may start, or the status to exit with, and puts its messages in
// err. After -1 the settings name the article file it prepared, and preview_article shows that
// file until Esc. Settings are shared by the whole program, so the fixture keeps a copy from its
// construction and installs it again after the test.
class PreviewTest : public ScreenFixture {
protected:
    void TearDown() override { settings_install(saved_); }

    // Binary mode keeps the line ends as given, so the line and column numbers in expected
    // messages hold.
    std::string source(const std::string& name, const std::string& text) const {
        const std::filesystem::path path = dir_.path() / name;
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }

    const Settings saved_ = settings();
    ArticleDirectory dir_;
};

// Each numbered line starts with |14, which sets colour 14, yellow; the screen checks expect it as
// attribute 0x0E. The source has a four-line header before them.
std::string numbered_source(int lines) {
    std::string text = "id: Z\nauthor: Ann Author\ntitle: A Preview\n---\n";
    for (int k = 1; k <= lines; ++k) text += "|14Line " + std::to_string(k) + "\n";
    return text;
}

TEST_F(PreviewTest, ShowsTheSourceInTheViewerAndEscEndsWithStatus0) {
    // A packed issue beside it must not be what the preview shows.
    dir_.write(header_line('Z', "Other", "Other", "1") + "\r\nother\r\n");
    std::string err;
    ASSERT_EQ(preview_prepare(source("a.txt", numbered_source(20)).c_str(), err), -1) << err;
    EXPECT_EQ(err, "");

    scripted_keys({scripted_down, key::escape});
    run([] { preview_article(); });
    ASSERT_TRUE(ended());
    EXPECT_EQ(exit_status(), 0);
    expect_text(9, 6, "A Preview", 0x2A);
    expect_text(51, 6, "Ann Author", 0x78);
    expect_text(1, 8, "Line 2", 0x0E);
    expect_text(1, 23, "Line 17", 0x0E);
}

TEST_F(PreviewTest, ShowsThePackersWarningsAndStillStarts) {
    std::string err;
    const std::string path = source("wide.txt", "id: Z\nauthor: a\ntitle: " + std::string(30, 't') + "\n---\nx\n");
    ASSERT_EQ(preview_prepare(path.c_str(), err), -1);
    // The title is on the third line, and its text starts in column 8, after the seven characters
    // of "title: ".
    EXPECT_EQ(err, path + ":3:8: warning: the title shows 30 columns; past 28 it runs over the viewer's header "
                                "picture\n");
    scripted_keys({key::escape});
    run([] { preview_article(); });
    EXPECT_EQ(exit_status(), 0);
    expect_text(1, 8, "x", 0x0F);
}

TEST_F(PreviewTest, ARefusedOrUnreadableSourceKeepsTheViewerFromStarting) {
    struct Row {
        const char* name;
        std::string path;
        int status;
        std::string err;
    };
    const std::string star = "\xE2\x98\x85";
    // The star is on the sixth line, after four header lines and "ok", which gives the 6:1 in the
    // message.
    const std::string refused = source("refused.txt", "id: Z\nauthor: a\ntitle: t\n---\nok\n" + star + "\n");
    const std::string missing = (dir_.path() / "missing.txt").string();
    const std::string huge = source("huge.txt", "");
    // One byte past the limit is the smallest size refused; resizing gets there without writing
    // the content.
    std::filesystem::resize_file(huge, packer_source_limit + 1);
    const std::string hostile = (dir_.path() / "no\x1b]0;x\x07").string();
    // Status 1 is the packer refusing the text, 2 a source that could not be read. /dev/zero has
    // no end, so reading until end of file would never return. The hostile name is never created,
    // so its row gets the missing-file message with the control bytes escaped.
    const Row rows[] = {
        {"refused by the packer", refused, 1,
         refused + ":6:1: error: '" + star + "' (U+2605) has no code-page-437 form\n"},
        {"not there", missing, 2, "quillmere: cannot read " + missing + ": No such file or directory\n"},
        {"a directory", dir_.path().string(), 2, "quillmere: cannot read " + dir_.path().string() + ": Is a directory\n"},
        {"a device, never read to its end", "/dev/zero", 2, "quillmere: cannot read /dev/zero: not a regular file\n"},
        {"a source larger than any can be", huge, 2,
         "quillmere: cannot read " + huge + ": larger than any article source can be (at most 512 KiB)\n"},
        {"a name holding controls", hostile, 2,
         "quillmere: cannot read " + (dir_.path() / "no\\x1B]0;x\\x07").string() + ": No such file or directory\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string err;
        EXPECT_EQ(preview_prepare(row.path.c_str(), err), row.status);
        EXPECT_EQ(err, row.err);
        // After a refusal the settings must still name the issue they named before the call.
        EXPECT_EQ(settings().issue.view(), saved_.issue.view());
    }
}

}  // namespace
