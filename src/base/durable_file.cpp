// SPDX-License-Identifier: MIT
// The durable replacement's steps. Nothing here knows what the file is, or ends the program.
#include "base/durable_file.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

DurableOutcome failed(DurableStep step) { return DurableOutcome{errno, step}; }

}  // namespace

DurableOutcome durable_file_finish(int fd, std::string_view bytes, int from, const char* temporary, int to,
                                   const char* name) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n > 0) {
            written += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) errno = ENOSPC;  // a regular file takes no byte only when there is no room
        const DurableOutcome outcome = failed(DurableStep::write);
        ::close(fd);
        return outcome;
    }
    if (::fsync(fd) != 0) {
        const DurableOutcome outcome = failed(DurableStep::sync);
        ::close(fd);
        return outcome;
    }
    // A failed close may be a write the disk refused at last: the file is not to take the name.
    if (::close(fd) != 0) return failed(DurableStep::close);
    if (::renameat(from, temporary, to, name) != 0) return failed(DurableStep::rename);
    return {};
}

DurableOutcome durable_file_replace(int directory, const char* name, std::string_view bytes, mode_t mode) {
    std::array<char, NAME_MAX + 1> temporary{};
    int fd = -1;
    for (unsigned attempt = 0; fd < 0; ++attempt) {
        std::uint32_t salt = 0;
        if (getentropy(&salt, sizeof salt) != 0) salt = static_cast<std::uint32_t>(getpid()) * 2654435761u + attempt;
        if (std::snprintf(temporary.data(), temporary.size(), "%s.%08x", name, static_cast<unsigned>(salt)) >=
            static_cast<int>(temporary.size())) {
            errno = ENAMETOOLONG;
            return failed(DurableStep::create);
        }
        fd = ::openat(directory, temporary.data(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd < 0 && (errno != EEXIST || attempt == 99)) return failed(DurableStep::create);
    }
    const DurableOutcome outcome = durable_file_finish(fd, bytes, directory, temporary.data(), directory, name);
    if (!outcome) {
        const int error = errno;
        ::unlinkat(directory, temporary.data(), 0);
        errno = error;
        return outcome;
    }
    // The new name is made durable too; the file is whole in its place by now, so a directory that
    // cannot be flushed (or opened to be) takes nothing from it.
    const int listed = ::openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listed >= 0) {
        ::fsync(listed);
        ::close(listed);
    }
    return outcome;
}
