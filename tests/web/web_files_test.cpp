// SPDX-License-Identifier: MIT
// The browser edition's own files and formatting, run on this machine: the table answers each call
// as the system would (the issue read-only and whole, the vote file replaced by a rename, a full
// table a full disk), and web_format writes exactly what the C library's snprintf writes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "device/web/web_file_table.h"
#include "device/web/web_format.h"

namespace {

// Calls the web_files functions directly, with the flags of the system's calls, and checks their
// results: a descriptor, count or 0 on success, a negated errno on failure. The issue, qm1.dat,
// reaches the table through two callbacks, issue_size and issue_read, which serve the bytes and
// the presence flag kept in these two variables; other files are made by the tests through the
// table itself. SetUp refills the issue and resets the table before each test. The last part
// formats the same arguments with web_format and with the C library and compares text and return
// value.
std::string issue_bytes;
bool issue_present = true;

// A missing issue is -1, which keeps it apart from an empty one of size 0.
long long issue_size() { return issue_present ? static_cast<long long>(issue_bytes.size()) : -1; }
std::size_t issue_read(long long offset, void* into, std::size_t size) {
    // copy stops at the end of the string and returns the count: offset 9990 with room for 4096
    // gives 10 bytes, and offset 10000 gives 0. An offset beyond the size would throw.
    const std::size_t n = issue_bytes.copy(static_cast<char*>(into), size, static_cast<std::size_t>(offset));
    return n;
}

class WebFiles : public ::testing::Test {
protected:
    void SetUp() override {
        issue_bytes.clear();
        // The pattern repeats every 26 bytes and 3000 is not a multiple of 26, so a chunk read
        // twice or skipped by the 3000-byte reads would show as a mismatch.
        for (int i = 0; i < 10000; ++i) issue_bytes += static_cast<char>('a' + i % 26);
        issue_present = true;
        web_files_reset({issue_size, issue_read});
    }

    static std::string read_all(int fd, std::size_t step = 4096) {
        std::string all;
        std::vector<char> buffer(step);
        // Stops at 0, the end of the file, and also at a negative error, so a failed read shows up
        // as a string that is too short. The descriptor stays open for the caller.
        for (long n; (n = web_files_read(fd, buffer.data(), buffer.size())) > 0;) all.append(buffer.data(), n);
        return all;
    }

    static int create(const char* name, int extra = 0) {
        // O_EXCL makes this fail with -EEXIST when the name is taken, so it never opens an
        // existing file.
        return web_files_open(AT_FDCWD, name, O_WRONLY | O_CREAT | O_EXCL | extra, 0644);
    }

    // Returns void because the ASSERT macros need it. A failed assertion leaves only this helper,
    // and the calling test goes on.
    static void write_file(const char* name, const std::string& bytes) {
        const int fd = create(name);
        ASSERT_GE(fd, 0) << name;
        ASSERT_EQ(web_files_write(fd, bytes.data(), bytes.size()), static_cast<long>(bytes.size()));
        ASSERT_EQ(web_files_close(fd), 0);
    }

    static std::string found(const char* name) {
        std::size_t size = 0;
        std::uint32_t generation = 0;
        const char* bytes = web_files_find(name, size, generation);
        // Built from pointer and size, so zero bytes in the file are kept and no terminator is
        // needed; "(none)" stands for a name that is not there.
        return bytes ? std::string(bytes, size) : "(none)";
    }
};

TEST_F(WebFiles, TheIssueIsReadWholeAndCannotBeChanged) {
    const int fd = web_files_open(AT_FDCWD, "qm1.dat", O_RDONLY | O_NONBLOCK | O_CLOEXEC, 0);
    ASSERT_GE(fd, web_first_descriptor);
    WebFileStatus status;
    ASSERT_EQ(web_files_status(fd, status), 0);
    EXPECT_TRUE(S_ISREG(status.mode));
    EXPECT_EQ(status.size, 10000);
    // Reads of 3000 take four rounds, 3000 three times and then 1000, before the 0 that ends them.
    EXPECT_EQ(read_all(fd, 3000), issue_bytes);
    EXPECT_EQ(web_files_seek(fd, 9990, SEEK_SET), 9990);
    EXPECT_EQ(read_all(fd), issue_bytes.substr(9990));
    EXPECT_EQ(web_files_write(fd, "x", 1), -EBADF);
    EXPECT_EQ(web_files_close(fd), 0);
    EXPECT_EQ(web_files_close(fd), -EBADF);

    struct Refusal {
        const char* name;
        int result;
        int expected;
    };
    // The vote file must exist for the "rename onto" row, so that its refusal comes from the
    // target and not from a missing source.
    const int vote = create("qm-is2.vot");
    ASSERT_GE(vote, 0);
    web_files_close(vote);
    // The calls run here, in the order of the rows, while the array is being built; the loop below
    // only compares their results.
    const Refusal refusals[] = {
        {"open for writing", web_files_open(AT_FDCWD, "qm1.dat", O_WRONLY, 0), -EACCES},
        {"truncate", web_files_open(AT_FDCWD, "qm1.dat", O_RDONLY | O_TRUNC, 0), -EACCES},
        {"create over", create("qm1.dat"), -EEXIST},
        {"unlink", web_files_unlink_at(AT_FDCWD, "qm1.dat", 0), -EACCES},
        {"rename away", web_files_rename_at(AT_FDCWD, "qm1.dat", AT_FDCWD, "other"), -EACCES},
        {"rename onto", web_files_rename_at(AT_FDCWD, "qm-is2.vot", AT_FDCWD, "qm1.dat"), -EACCES},
        {"write access", web_files_access_at(AT_FDCWD, "qm1.dat", W_OK), -EACCES},
        {"read access", web_files_access_at(AT_FDCWD, "qm1.dat", R_OK), 0},
    };
    for (const Refusal& row : refusals) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.result, row.expected);
    }
    // Reading the whole issue once more shows that none of the refused calls changed it.
    EXPECT_EQ(read_all(web_files_open(AT_FDCWD, "./qm1.dat", O_RDONLY, 0)), issue_bytes);
}

TEST_F(WebFiles, WithoutTheIssueItIsMissing) {
    issue_present = false;
    WebFileStatus status;
    EXPECT_EQ(web_files_open(AT_FDCWD, "qm1.dat", O_RDONLY, 0), -ENOENT);
    EXPECT_EQ(web_files_status_at(AT_FDCWD, "qm1.dat", status), -ENOENT);
    // The issue's name stays reserved even while the issue is missing: creating it is refused with
    // -EACCES.
    EXPECT_EQ(create("qm1.dat"), -EACCES);
}

TEST_F(WebFiles, PathsNameTheDirectoryOrANameInIt) {
    write_file("qm-is2.vot", "vote");
    struct PathCase {
        const char* name;
        const char* path;
        int flags;
        int expected;  // 0: opens
    };
    const PathCase cases[] = {
        {"the directory", ".", O_RDONLY | O_DIRECTORY, 0},
        {"the root", "/", O_PATH | O_DIRECTORY, 0},
        {"a name after ./", "./qm-is2.vot", O_RDONLY, 0},
        {"a name after /", "/qm-is2.vot", O_RDONLY, 0},
        {"a deeper path", "sub/qm-is2.vot", O_RDONLY, -ENOENT},
        {"a missing name", "nothing", O_RDONLY, -ENOENT},
        {"a name too long", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", O_RDONLY, -ENAMETOOLONG},
        {"a file as a directory", "qm-is2.vot", O_RDONLY | O_DIRECTORY, -ENOTDIR},
        {"the directory for writing", ".", O_WRONLY, -EISDIR},
    };
    for (const PathCase& row : cases) {
        SCOPED_TRACE(row.name);
        const int fd = web_files_open(AT_FDCWD, row.path, row.flags, 0);
        if (row.expected == 0) {
            // Success is judged against web_first_descriptor, because the table's descriptors do
            // not start at 0.
            EXPECT_GE(fd, web_first_descriptor);
            web_files_close(fd);
        } else {
            EXPECT_EQ(fd, row.expected);
        }
    }
    // A file's descriptor is no directory to open from.
    const int file = web_files_open(AT_FDCWD, "qm-is2.vot", O_RDONLY, 0);
    // The two errors differ: an open descriptor that is not a directory gives -ENOTDIR, and a
    // number that is not open gives -EBADF.
    EXPECT_EQ(web_files_open(file, "qm-is2.vot", O_RDONLY, 0), -ENOTDIR);
    EXPECT_EQ(web_files_open(99, "qm-is2.vot", O_RDONLY, 0), -EBADF);
    const int directory = web_files_open(AT_FDCWD, ".", O_PATH | O_DIRECTORY, 0);
    EXPECT_EQ(web_files_read(directory, nullptr, 0), -EISDIR);
    EXPECT_EQ(found("qm-is2.vot"), "vote");
    EXPECT_GE(web_files_open(directory, "qm-is2.vot", O_RDONLY, 0), web_first_descriptor);
}

// The vote file's replacement, step by step as the reader takes it: a temporary made exclusively,
// written, a second descriptor holding it, its mode set, renamed over the old vote.
TEST_F(WebFiles, AVoteFileIsReplacedByItsTemporary) {
    write_file("qm-is2.vot", "old vote");
    std::size_t size = 0;
    std::uint32_t first_generation = 0, generation = 0;
    ASSERT_NE(web_files_find("qm-is2.vot", size, first_generation), nullptr);

    // Opened before the replacement, to show later that a descriptor keeps the old bytes after its
    // name has passed to the new file.
    const int old_reader = web_files_open(AT_FDCWD, "qm-is2.vot", O_RDONLY, 0);
    const int directory = web_files_open(AT_FDCWD, ".", O_PATH | O_DIRECTORY | O_CLOEXEC, 0);
    ASSERT_GE(directory, 0);
    const int fd = web_files_open(directory, "qm-is2.vot.0000002a", O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0644);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(web_files_open(directory, "qm-is2.vot.0000002a", O_WRONLY | O_CREAT | O_EXCL, 0644), -EEXIST);
    // The duplicate keeps the temporary open after fd is closed and through the rename, so the
    // rename is tested on a file still in use.
    const int lock = web_files_duplicate(fd);
    ASSERT_GE(lock, 0);
    EXPECT_EQ(web_files_chmod(fd, 0600), 0);
    EXPECT_EQ(web_files_write(fd, "new ", 4), 4);
    EXPECT_EQ(web_files_write(fd, "vote", 4), 4);
    EXPECT_EQ(web_files_sync(fd), 0);
    EXPECT_EQ(web_files_close(fd), 0);
    // Until the rename the name still leads to the complete old vote, although the new one is
    // already written and synced.
    EXPECT_EQ(found("qm-is2.vot"), "old vote");
    EXPECT_EQ(web_files_rename_at(directory, "qm-is2.vot.0000002a", directory, "qm-is2.vot"), 0);
    EXPECT_EQ(web_files_close(lock), 0);

    EXPECT_EQ(found("qm-is2.vot"), "new vote");
    EXPECT_EQ(found("qm-is2.vot.0000002a"), "(none)");
    ASSERT_NE(web_files_find("qm-is2.vot", size, generation), nullptr);
    // Both votes are 8 bytes long, so size could not tell them apart; the generation does.
    EXPECT_NE(generation, first_generation);
    WebFileStatus status;
    ASSERT_EQ(web_files_status_at(directory, "qm-is2.vot", status), 0);
    // The 0600 set on the temporary replaces the 0644 it was opened with and moves with the file
    // to its new name.
    EXPECT_EQ(status.mode, static_cast<unsigned>(S_IFREG | 0600));
    // The old file lives on for the descriptor still open on it, with no name.
    ASSERT_EQ(web_files_status(old_reader, status), 0);
    EXPECT_EQ(status.links, 0u);
    EXPECT_EQ(read_all(old_reader), "old vote");
    EXPECT_EQ(web_files_unlink_at(directory, "qm-is2.vot", 0), 0);
    EXPECT_EQ(found("qm-is2.vot"), "(none)");
    EXPECT_EQ(web_files_unlink_at(directory, "qm-is2.vot", 0), -ENOENT);
}

// No room is a full disk: a write past a file's room, and a file more than the slots hold.
TEST_F(WebFiles, AFullTableIsAFullDisk) {
    const int fd = create("big");
    // Ten bytes short of a file's room, so the second write can store only 10 and returns that
    // short count; -ENOSPC comes only once nothing fits.
    const std::string chunk(web_file_capacity - 10, 'x');
    EXPECT_EQ(web_files_write(fd, chunk.data(), chunk.size()), static_cast<long>(chunk.size()));
    EXPECT_EQ(web_files_write(fd, chunk.data(), chunk.size()), 10);
    EXPECT_EQ(web_files_write(fd, "y", 1), -ENOSPC);
    web_files_close(fd);
    // Starts at 1 because "big" already holds a slot. The issue takes none, as the full number of
    // slots can be filled beside it.
    for (std::size_t i = 1; i < web_file_slots; ++i) write_file(("file" + std::to_string(i)).c_str(), "x");
    EXPECT_EQ(create("one too many"), -ENOSPC);
    // A slot whose file is gone is free again, but not while a descriptor holds it.
    const int held = web_files_open(AT_FDCWD, "file1", O_RDONLY, 0);
    EXPECT_EQ(web_files_unlink_at(AT_FDCWD, "file1", 0), 0);
    // The name file1 is gone, but held still refers to the file, so its slot is not free until the
    // close below.
    EXPECT_EQ(create("again"), -ENOSPC);
    web_files_close(held);
    EXPECT_GE(create("again"), 0);

    std::vector<int> opened;
    for (int fd2; (fd2 = web_files_open(AT_FDCWD, "qm1.dat", O_RDONLY, 0)) >= 0;) opened.push_back(fd2);
    EXPECT_EQ(web_files_open(AT_FDCWD, "qm1.dat", O_RDONLY, 0), -EMFILE);
    // One less than the table's descriptors, because the one returned by create("again") above was
    // never closed.
    EXPECT_EQ(opened.size(), static_cast<std::size_t>(web_descriptors - 1));
}

TEST_F(WebFiles, TheDirectoryListsItsNames) {
    write_file("qm-is2.vot", "vote");
    write_file("qm-is2.vot.00000001", "left");
    const int directory = web_files_open(AT_FDCWD, ".", O_RDONLY | O_DIRECTORY, 0);
    std::vector<std::string> names;
    const char* name = nullptr;
    std::uint64_t inode = 0;
    bool is_directory = false;
    ASSERT_EQ(web_files_next_entry(directory, name, inode, is_directory), 1);
    // Puts back the entry just read, so the loop below starts again at "." and the list is
    // complete.
    web_files_unread_entry(directory);
    while (web_files_next_entry(directory, name, inode, is_directory) == 1) names.emplace_back(name);
    // The order is fixed: the two directory entries, the issue, then the files as they were made.
    EXPECT_EQ(names, (std::vector<std::string>{".", "..", "qm1.dat", "qm-is2.vot", "qm-is2.vot.00000001"}));
    EXPECT_EQ(web_files_next_entry(directory, name, inode, is_directory), 0);
}

// Both formatters on the same format and arguments.
std::string ours(const char* format, ...) {
    char buffer[128];
    va_list arguments;
    va_start(arguments, format);
    const int n = web_format(buffer, sizeof buffer, format, arguments);
    va_end(arguments);
    // The return value is appended after a bar, so a wrong count fails the comparison even when
    // the text agrees.
    return std::string(buffer) + "|" + std::to_string(n);
}

std::string libc(const char* format, ...) {
    char buffer[128];
    va_list arguments;
    va_start(arguments, format);
    const int n = std::vsnprintf(buffer, sizeof buffer, format, arguments);
    va_end(arguments);
    return std::string(buffer) + "|" + std::to_string(n);
}

// The arguments are expanded twice, once for each formatter, so they must have no side effects.
// Two calls are needed because formatting uses up a va_list.
#define SAME_AS_LIBC(...) EXPECT_EQ(ours(__VA_ARGS__), libc(__VA_ARGS__)) << #__VA_ARGS__

TEST(WebFormat, WritesWhatTheCLibraryWrites) {
    // The reader's own formats.
    SAME_AS_LIBC("Runtime error %03u at %04X:%04X.\r\n", 2u, 1u, 0x10u);
    SAME_AS_LIBC("U+%04X", 0x2588u);
    // The precision 10 cuts the text to "qm-is2.vot". The final u is the literal's suffix, so the
    // number is 0xdeadbe and prints as 00deadbe.
    SAME_AS_LIBC("%.*s.%08x", 10, "qm-is2.vot and more", 0xdeadbeu);
    SAME_AS_LIBC("%s.%08x", "name", 0u);
    SAME_AS_LIBC("%.*s/%.*s", 3, "abcdef", 2, "xyz");
    // Gives 1799999999.M000042P-7R0123456789abcdef.host, with zeros filling the second and fourth
    // numbers to their widths.
    SAME_AS_LIBC("%lld.M%06ldP%dR%016llx.%s", 1799999999LL, 42L, -7, 0x123456789abcdefULL, "host");
    // Flags, widths, precisions and lengths around them.
    SAME_AS_LIBC("[%5d|%-5d|%05d|%+d|% d|%.3d|%.0d|%d]", 42, 42, -42, 5, 5, 7, 0, -2147483647 - 1);
    SAME_AS_LIBC("[%x|%X|%#x|%#o|%o|%u|%lu|%zu]", 255u, 255u, 255u, 8u, 0u, 4294967295u, 123456789UL, static_cast<std::size_t>(77));
    // The arguments arrive as int and the length modifiers narrow them: 300 prints as 44, 70000 as
    // 4464 and 511 as 255.
    SAME_AS_LIBC("[%hhd|%hd|%hhu]", 300, 70000, 511);
    // Each star takes an int ahead of its value: a width of 6 right-aligned, a width of 6
    // left-aligned, then a precision of 4 that prints 3 as 0003.
    SAME_AS_LIBC("[%*d|%-*d|%.*d]", 6, 1, 6, 2, 4, 3);
    SAME_AS_LIBC("[%c|%3c|%-3c|%%|%10.3s|%-6s]", 'q', 'r', 's', "abcdef", "ab");
    SAME_AS_LIBC("[%s]", "");
}

TEST(WebFormat, StopsAtTheRoomAndCountsTheRest) {
    char small[6] = "#####";
    auto format = [&](std::size_t size, const char* text, ...) {
        va_list arguments;
        va_start(arguments, text);
        const int n = web_format(small, size, text, arguments);
        va_end(arguments);
        return n;
    };
    // The full text "abcdef-12" has 9 characters and that is returned, while the 6 bytes of room
    // hold 5 of them and the terminator.
    EXPECT_EQ(format(sizeof small, "%s-%d", "abcdef", 12), 9);
    EXPECT_STREQ(small, "abcde");
    // With no room nothing may be written, not even a terminator, so small keeps "abcde" from the
    // call before.
    EXPECT_EQ(format(0, "%d", 123456), 6);
    EXPECT_STREQ(small, "abcde");
    // One byte of room holds only the terminator, and the count is still the full 6.
    EXPECT_EQ(format(1, "%d", 123456), 6);
    EXPECT_STREQ(small, "");
}

}  // namespace
