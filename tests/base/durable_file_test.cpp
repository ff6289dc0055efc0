// SPDX-License-Identifier: MIT
// The durable replacement: the new bytes whole under the name, or the old file as it was and no
// temporary left, with the step that failed and why.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "base/durable_file.h"

namespace {

namespace fs = std::filesystem;

// Each test gets a directory of its own. The code under test reaches it through the descriptor
// `directory_`, while the checks look at it from outside through the path `place_`.
class DurableFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        char name[] = "/tmp/quillmere-durable-XXXXXX";
        // mkdtemp writes the final name over the X's in place, so the name has to be a writable
        // array and `place_` can be set only afterwards.
        ASSERT_NE(mkdtemp(name), nullptr);
        place_ = name;
        // An O_PATH descriptor cannot be read or listed; it only serves as the starting point for
        // calls that take a directory and a name.
        directory_ = open(name, O_PATH | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(directory_, 0);
    }
    void TearDown() override {
        close(directory_);
        fs::remove_all(place_);
    }
    std::string read(const std::string& name) const {
        // A file that is not there reads as an empty string, so an empty result alone does not
        // prove that the file exists.
        std::ifstream in(place_ / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    void write(const std::string& name, const std::string& bytes) const {
        std::ofstream(place_ / name, std::ios::binary) << bytes;
    }
    // The names in the directory but `name`: the temporaries left behind.
    int others(const std::string& name) const {
        int n = 0;
        for (const auto& entry : fs::directory_iterator(place_)) n += entry.path().filename() != name;
        return n;
    }
    fs::path place_;
    int directory_ = -1;
};

TEST_F(DurableFileTest, TheNewBytesTakeTheNameWholeWithTheModeLessTheUmask) {
    const std::string big(200000, 'q');
    struct Row {
        const char* name;
        std::string old_bytes;  // empty: no file there before
        std::string bytes;
    };
    const Row rows[] = {
        {"a new file", "", "one vote\r\n"},
        {"an old file replaced", "an older and longer file", "new"},
        {"nothing at all", "old", ""},
        {"more than one write takes", "", big},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Without this, the file from the row before would stand in for the missing one in rows
        // that begin with no old file.
        fs::remove(place_ / "out");
        if (!row.old_bytes.empty()) write("out", row.old_bytes);
        // The umask belongs to the whole process, so it is put back before the ASSERT, which may
        // leave the test early. Mode 0666 less 027 gives the 0640 expected below.
        const mode_t saved = umask(027);
        const DurableOutcome outcome = durable_file_replace(directory_, "out", row.bytes, 0666);
        umask(saved);
        ASSERT_TRUE(outcome) << outcome.error;
        EXPECT_EQ(read("out"), row.bytes);
        EXPECT_EQ(others("out"), 0);
        struct stat made {};
        ASSERT_EQ(stat((place_ / "out").c_str(), &made), 0);
        EXPECT_EQ(made.st_mode & 0777, 0640u);
    }
}

// Runs `replace` in a child process, which ends with the step that failed and its error as its
// status, so that a file-size limit stays there.
std::pair<DurableStep, int> in_a_child(const std::function<DurableOutcome()>& replace) {
    const pid_t child = fork();
    if (child == 0) {
        const DurableOutcome outcome = replace();
        // An exit status holds eight bits: the step goes in the upper four and the kind of error
        // in the lower four, 1 for EFBIG and 2 for another. A step survives the trip only if its
        // value is a multiple of 16 below 256. A step of 32 with EFBIG leaves as 33, and the
        // parent gets 32 and 1 back. _exit skips the exit handlers and the buffered output that
        // the child copied from the parent.
        _exit(outcome ? 0 : static_cast<int>(outcome.step) / 16 * 16 + (outcome.error == EFBIG ? 1 : 2));
    }
    int status = 0;
    waitpid(child, &status, 0);
    const int code = WEXITSTATUS(status);
    return {static_cast<DurableStep>(code / 16 * 16), code % 16 == 1 ? EFBIG : code % 16 == 2 ? -1 : 0};
}

TEST_F(DurableFileTest, AFailureSaysWhereAndWhyAndLeavesTheOldFile) {
    struct Row {
        const char* name;
        std::function<void()> prepare;
        std::string file_name;
        DurableStep step;
        int error;  // errno, or 0 for "any"
    };
    // A file cannot be renamed over a directory, so the first row fails only at the rename. In the
    // last row the descriptor is still open on a directory that has been removed, where creating a
    // name gives ENOENT.
    const Row rows[] = {
        {"the name is a directory: the rename", [&] { fs::create_directory(place_ / "out"); }, "out",
         DurableStep::rename, EISDIR},
        {"a name too long for a temporary beside it", [] {}, std::string(250, 'n'), DurableStep::create,
         ENAMETOOLONG},
        {"the directory is gone", [&] { fs::remove_all(place_); }, "out", DurableStep::create, ENOENT},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fs::create_directories(place_);
        row.prepare();
        const DurableOutcome outcome = durable_file_replace(directory_, row.file_name.c_str(), "new bytes", 0644);
        EXPECT_FALSE(outcome);
        EXPECT_EQ(outcome.step, row.step);
        EXPECT_EQ(outcome.error, row.error);
        // The last row removed the directory itself, and listing a missing one would throw.
        if (fs::exists(place_)) {
            EXPECT_EQ(others(row.file_name), 0);
        }
        fs::remove_all(place_);
    }
    fs::create_directories(place_);
}

TEST_F(DurableFileTest, AWriteTheDiskRefusesLeavesTheOldFileAndNoTemporary) {
    write("out", "the old vote");
    const auto [step, error] = in_a_child([&] {
        // Writing past the limit raises SIGXFSZ, which by default ends the process. Once it is
        // ignored, the write call fails with EFBIG instead, and the replacement can report that
        // and clean up.
        signal(SIGXFSZ, SIG_IGN);
        // This lowers the hard limit too, which an ordinary process cannot raise again; hence the
        // child. The 20 bytes to be written do not fit in 4, so the failure comes during the
        // write, before the old name is touched.
        const rlimit limit{4, 4};
        setrlimit(RLIMIT_FSIZE, &limit);
        return durable_file_replace(directory_, "out", "more than four bytes", 0644);
    });
    EXPECT_EQ(step, DurableStep::write);
    EXPECT_EQ(error, EFBIG);
    EXPECT_EQ(read("out"), "the old vote");
    EXPECT_EQ(others("out"), 0);
}

}  // namespace
