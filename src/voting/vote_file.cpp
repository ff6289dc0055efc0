// SPDX-License-Identifier: MIT
// The vote file's safe replacement (its bytes are composed in formats/vote_bytes.cpp). The steps
// that touch the disk each have their own place in the run-time error report.
#include "voting/vote_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "base/durable_file.h"
#include "base/error_code.h"
#include "base/settings.h"
#include "formats/vote_bytes.h"
#include "screen/program_end.h"
#include "voting/vote_failure.h"
#include "voting/vote_spool.h"

namespace {

// Where each step shows in the run-time error report: the check here, the replacement's own steps
// at their offsets (base/durable_file.h).
constexpr std::uint16_t vote_file_segment = 0x0002;
constexpr std::uint16_t step_check = 0x0010;  // the old vote file may be replaced
constexpr std::uint16_t step_create = static_cast<std::uint16_t>(DurableStep::create);  // the temporary file
constexpr std::uint16_t step_rename = static_cast<std::uint16_t>(DurableStep::rename);

// The vote being written, kept for the words after a failure.
std::string_view vote_in_hand;

[[noreturn]] void fail(unsigned code, std::uint16_t step) {
    const std::string_view detail = step == step_create   ? "no new file can be made in its directory: "
                                    : step == step_rename ? "the new file could not take its name: "
                                                          : "";
    program_runtime_error(code, ErrorPlace{vote_file_segment, step}, {},
                          vote_failure_words("written to", settings_votes_directory(), vote_file_name, detail, code,
                                             vote_in_hand));
}

// The vote directory, closed however the write ends (the tests' device ends the program by unwinding).
struct OpenDirectory {
    int fd;
    ~OpenDirectory() {
        if (fd >= 0) close(fd);
    }
};

// A second descriptor of the temporary file, which holds its lock until the rename is done.
int temporary_lock = -1;

// Gives up the temporary file in `directory`: the old vote file was never touched.
[[noreturn]] void abandon(int directory, int fd, const char* temporary, unsigned code, std::uint16_t step) {
    if (fd >= 0) close(fd);
    if (temporary_lock >= 0) close(std::exchange(temporary_lock, -1));
    unlinkat(directory, temporary, 0);
    fail(code, step);
}

// The next temporary name beside the vote file, the vote file's name, a dot and eight lower-case
// hexadecimal digits; an attacker cannot guess it, and O_EXCL refuses whatever may stand there anyway.
void next_temporary_name(std::array<char, 32>& name, unsigned attempt) {
    std::uint32_t salt = 0;
    if (getentropy(&salt, sizeof salt) != 0)
        salt = static_cast<std::uint32_t>(getpid()) * 2654435761u + attempt;
    std::snprintf(name.data(), name.size(), "%.*s.%08x", static_cast<int>(vote_file_name.size()),
                  vote_file_name.data(), static_cast<unsigned>(salt));
}

bool is_temporary_name(const char* name) {
    if (std::strncmp(name, vote_file_name.data(), vote_file_name.size()) != 0) return false;
    const char* rest = name + vote_file_name.size();
    if (*rest++ != '.') return false;
    for (int i = 0; i < 8; ++i, ++rest)
        if (!((*rest >= '0' && *rest <= '9') || (*rest >= 'a' && *rest <= 'f'))) return false;
    return *rest == '\0';
}

// A writer holds an exclusive lock on its temporary file from its creation until it has become the
// vote file. A temporary of this user's in `directory` that nobody holds was left by a writer that
// died; it is removed, and only while its lock is held here, so that no writer can be using it
// meanwhile. The directory is read with a fixed buffer; a directory that cannot be listed, and
// what cannot be looked at or removed, are left as they are.
void remove_stale_temporaries(int directory) {
    const OpenDirectory listed{openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (listed.fd < 0) return;
    alignas(8) char entries[4096];
    // As records of the C library's type, which glibc (any buffer) and musl (its dirent) both take.
    for (ssize_t n; (n = getdents64(listed.fd, reinterpret_cast<dirent64*>(entries), sizeof entries)) > 0;) {
        for (ssize_t at = 0; at < n;) {
            const auto* entry = reinterpret_cast<const dirent64*>(entries + at);
            at += entry->d_reclen;
            const char* name = entry->d_name;
            struct stat named {};
            if (!is_temporary_name(name) || fstatat(directory, name, &named, AT_SYMLINK_NOFOLLOW) != 0 ||
                !S_ISREG(named.st_mode) || named.st_uid != geteuid())
                continue;
            int fd = openat(directory, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0) fd = openat(directory, name, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0) continue;
            struct stat opened {};
            // Still the file of that name once locked: a writer that finished meanwhile has renamed it.
            if (flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &opened) == 0 &&
                fstatat(directory, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && opened.st_dev == named.st_dev &&
                opened.st_ino == named.st_ino)
                unlinkat(directory, name, 0);
            close(fd);
        }
    }
}

}  // namespace

void vote_file_reset() {
    vote_in_hand = {};
    if (temporary_lock >= 0) close(std::exchange(temporary_lock, -1));
}

void vote_file_write(std::string_view handle, std::string_view would_pay, std::string_view how_much) {
    VoteFileBytes bytes;
    const std::size_t size = vote_file_compose(bytes, handle, would_pay, how_much);
    vote_in_hand = std::string_view(bytes.data(), size);
    // A reader given a vote spool delivers the same bytes there instead, and leaves no vote file.
    if (const char* spool = settings_vote_spool()) {
        vote_spool_deliver(spool, bytes.data(), size);
        return;
    }
    const char* const name = vote_file_name.data();  // a literal, so ended by a NUL

    // Every step works inside the one directory the settings name, opened once, so that the
    // temporary file, the rename and the flush of the new name all happen in the same place. Only
    // as a place (O_PATH): a directory this user may write but not list takes the vote all the same.
    const OpenDirectory opened{open(settings_votes_directory(), O_PATH | O_DIRECTORY | O_CLOEXEC)};
    const int directory = opened.fd;
    if (directory < 0) fail(os_error_code(errno), step_check);

    // Renaming over the old file would replace even a file its owner protected, or one this user may
    // not write; both are refused instead. For root, who may write anything, a file with no write
    // permission bit at all counts as read-only all the same. Only a regular file passes on its
    // mode: a link (to /dev/null, say, of mode 0666) is replaced like any other name that is no
    // file, by a new file of 0644 less the umask.
    mode_t mode = 0644;
    bool keep_mode = false;
    struct stat old {};
    if (fstatat(directory, name, &old, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISDIR(old.st_mode)) fail(os_error_code(EISDIR), step_check);
        if (S_ISREG(old.st_mode)) {
            if ((old.st_mode & 0222) == 0) fail(os_error_code(EACCES), step_check);
            if (faccessat(directory, name, W_OK, AT_EACCESS) != 0) fail(os_error_code(errno), step_check);
            mode = old.st_mode & 0777;
            keep_mode = true;
        }
    } else if (errno != ENOENT) {
        fail(os_error_code(errno), step_check);
    }

    remove_stale_temporaries(directory);
    std::array<char, 32> temporary{};
    int fd = -1;
    for (unsigned attempt = 0; fd < 0; ++attempt) {
        next_temporary_name(temporary, attempt);
        fd = openat(directory, temporary.data(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        // No free inode is a full disk as much as no free block.
        if (fd < 0 && (errno != EEXIST || attempt == 99)) fail(vote_storage_code(errno), step_create);
        if (fd < 0) continue;
        // Locked at once. A sweep of stale temporaries that took the lock in between has removed
        // the file, and another name is taken.
        struct stat created {};
        if (flock(fd, LOCK_EX) != 0 || fstat(fd, &created) != 0)
            abandon(directory, fd, temporary.data(), os_error_code(errno), step_create);
        if (created.st_nlink == 0) {
            close(fd);
            fd = -1;
        }
    }
    // The lock stays held through the rename by a second descriptor of the same open file: the
    // first one is closed before, so that a failed close still leaves the old vote in place.
    temporary_lock = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (temporary_lock < 0) abandon(directory, fd, temporary.data(), os_error_code(errno), step_create);
    // A new file takes 0644 less the umask from open; a replaced one keeps its own permissions.
    if (keep_mode && fchmod(fd, mode) != 0)
        abandon(directory, fd, temporary.data(), os_error_code(errno), step_create);

    const DurableOutcome finished =
        durable_file_finish(fd, std::string_view(bytes.data(), size), directory, temporary.data(), directory, name);
    if (!finished)
        abandon(directory, -1, temporary.data(), vote_storage_code(finished.error),
                static_cast<std::uint16_t>(finished.step));
    close(std::exchange(temporary_lock, -1));

    // The new name is made durable too. The vote is complete in its place by now and the old one is
    // gone, so a directory that cannot be flushed (or read, which the flush needs) is no reason to
    // end the program.
    const OpenDirectory readable{openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (readable.fd >= 0) fsync(readable.fd);
}
