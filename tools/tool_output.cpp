// SPDX-License-Identifier: MIT
// A tool's output: its directory opened as a place, the old file looked at, the rest the durable
// replacement's.
#include "tool_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/durable_file.h"

// Splits the path into a directory and a name, opens the directory once, then looks at the old
// file and replaces it through that one handle, so both steps act in the same directory even if
// its path changes meanwhile. An error found while looking stops the replacement.
std::string tool_write_file(const std::string& path, std::string_view bytes) {
    const std::size_t slash = path.rfind('/');
    const std::string directory_path =
        slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // A path that ends in a slash, such as "out/", leaves no name to write.
    if (name.empty()) return std::strerror(EISDIR);
    const int directory = ::open(directory_path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0) return std::strerror(errno);
    mode_t mode = 0644;
    int error = 0;
    struct stat old {};
    if (::fstatat(directory, name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISDIR(old.st_mode)) {
            error = EISDIR;
        } else if (S_ISREG(old.st_mode)) {
            // A rename needs write permission on the directory, not on the file it replaces, so a
            // read-only file has to be refused by this test.
            if (::faccessat(directory, name.c_str(), W_OK, AT_EACCESS) != 0) error = errno;
            mode = old.st_mode & 0777;
        }
    } else if (errno != ENOENT) {
        error = errno;
    }
    if (error == 0) {
        const DurableOutcome outcome = durable_file_replace(directory, name.c_str(), bytes, mode);
        if (!outcome) error = outcome.error;
    }
    ::close(directory);
    return error ? std::strerror(error) : std::string();
}
