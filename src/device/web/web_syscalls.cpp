// SPDX-License-Identifier: MIT
// The C library's calls for files, time, randomness and formatting in the browser edition, answered inside the
// program: the files from the device's table (web_file_table.h), the issue's bytes from the page.
// Defined here, they leave the program no imports for them; what the browser edition never does
// (make directories, read links, ask the file system's room or the time) answers as a system
// without it would. The standard streams take what is written to them and show it nowhere: the
// reader's words reach the screen through the console.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <wasi/api.h>

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "device/web/web_file_table.h"
#include "device/web/web_format.h"
#include "formats/vote_bytes.h"

#define WEB_PAGE_IMPORT(name) extern "C" __attribute__((import_module("page"), import_name(#name)))
// The issue the page holds: its size in bytes, or -1 when it has none; and a copy of `size` of its
// bytes from `offset` to `into`, giving how many it copied.
WEB_PAGE_IMPORT(issue_size) double web_page_issue_size();
WEB_PAGE_IMPORT(issue_read) std::size_t web_page_issue_read(double offset, void* into, std::size_t size);

namespace {

constexpr bool standard_stream(long fd) { return fd >= 0 && fd < 3; }

void fill_status(const WebFileStatus& from, struct stat* to) {
    std::memset(to, 0, sizeof *to);
    to->st_dev = 1;
    to->st_ino = from.inode;
    to->__st_ino_truncated = static_cast<long>(from.inode);
    to->st_mode = from.mode;
    to->st_nlink = from.links;
    to->st_size = from.size;
    to->st_blksize = 4096;
    to->st_blocks = (from.size + 511) / 512;
}

long status_result(int result, const WebFileStatus& status, long buffer) {
    if (result == 0) fill_status(status, reinterpret_cast<struct stat*>(buffer));
    return result;
}

const char* path_of(long path) { return reinterpret_cast<const char*>(path); }

// The table takes the page's issue as the program starts, before main opens anything.
struct TableStart {
    TableStart() {
        web_files_reset({[]() -> long long { return static_cast<long long>(web_page_issue_size()); },
                         [](long long offset, void* into, std::size_t size) {
                             return web_page_issue_read(static_cast<double>(offset), into, size);
                         }});
    }
} table_start;

}  // namespace

extern "C" {

long __syscall_openat(long directory, long path, long flags, ...) {
    unsigned mode = 0;
    if (flags & O_CREAT) {
        va_list rest;
        va_start(rest, flags);
        mode = va_arg(rest, unsigned);
        va_end(rest);
    }
    return web_files_open(static_cast<int>(directory), path_of(path), static_cast<int>(flags), mode);
}

// open() comes here, not to openat.
long __syscall_open(long path, long flags, ...) {
    unsigned mode = 0;
    if (flags & O_CREAT) {
        va_list rest;
        va_start(rest, flags);
        mode = va_arg(rest, unsigned);
        va_end(rest);
    }
    return web_files_open(AT_FDCWD, path_of(path), static_cast<int>(flags), mode);
}

// fcntl itself, since the C library's own answers nothing here: a second descriptor of a file is
// what the vote file's lock is held by.
int fcntl(int fd, int command, ...) {
    WebFileStatus status;
    int result = 0;
    if (!standard_stream(fd) && web_files_status(fd, status) != 0) result = -EBADF;
    else if (command == F_DUPFD || command == F_DUPFD_CLOEXEC) result = standard_stream(fd) ? -EINVAL : web_files_duplicate(fd);
    else if (command != F_GETFD && command != F_SETFD && command != F_GETFL && command != F_SETFL) result = -EINVAL;
    if (result >= 0) return result;
    errno = -result;
    return -1;
}

long __syscall_fstat64(long fd, long buffer) {
    WebFileStatus status;
    return status_result(web_files_status(static_cast<int>(fd), status), status, buffer);
}

long __syscall_fstatat64(long directory, long path, long buffer, long flags) {
    WebFileStatus status;
    if ((flags & AT_EMPTY_PATH) && path_of(path)[0] == '\0') return __syscall_fstat64(directory, buffer);
    return status_result(web_files_status_at(static_cast<int>(directory), path_of(path), status), status, buffer);
}

long __syscall_stat64(long path, long buffer) { return __syscall_fstatat64(AT_FDCWD, path, buffer, 0); }
long __syscall_lstat64(long path, long buffer) { return __syscall_fstatat64(AT_FDCWD, path, buffer, 0); }

long __syscall_faccessat(long directory, long path, long amode, long) {
    return web_files_access_at(static_cast<int>(directory), path_of(path), static_cast<int>(amode));
}

long __syscall_fchmod(long fd, long mode) { return web_files_chmod(static_cast<int>(fd), static_cast<unsigned>(mode)); }
long __syscall_chmod(long, long) { return -ENOENT; }

long __syscall_renameat(long from_directory, long from, long to_directory, long to) {
    return web_files_rename_at(static_cast<int>(from_directory), path_of(from), static_cast<int>(to_directory),
                               path_of(to));
}

long __syscall_unlinkat(long directory, long path, long flags) {
    return web_files_unlink_at(static_cast<int>(directory), path_of(path), static_cast<int>(flags));
}

long __syscall_getdents64(long fd, long buffer, long count) {
    auto* out = reinterpret_cast<char*>(buffer);
    long used = 0;
    const char* name = nullptr;
    std::uint64_t inode = 0;
    bool directory = false;
    for (int got; (got = web_files_next_entry(static_cast<int>(fd), name, inode, directory)) != 0;) {
        if (got < 0) return got;
        const std::size_t length = std::strlen(name);
        const std::size_t size = (offsetof(struct dirent, d_name) + length + 1 + 7) & ~std::size_t{7};
        if (used + static_cast<long>(size) > count) {
            web_files_unread_entry(static_cast<int>(fd));
            if (used == 0) return -EINVAL;
            break;
        }
        auto* entry = reinterpret_cast<struct dirent*>(out + used);
        entry->d_ino = inode;
        entry->d_off = used + static_cast<long>(size);
        entry->d_reclen = static_cast<unsigned short>(size);
        entry->d_type = directory ? DT_DIR : DT_REG;
        std::memcpy(entry->d_name, name, length + 1);
        used += static_cast<long>(size);
    }
    return used;
}

long __syscall_fadvise64_64(long, long, long, long, long, long) { return 0; }
long __syscall_geteuid32() { return 0; }
long __syscall_mkdirat(long, long, long) { return -ENOSYS; }
long __syscall_fstatfs64(long, long, long) { return -ENOSYS; }
long __syscall_readlink(long, long, long) { return -ENOENT; }

long __syscall_getcwd(long buffer, long size) {
    if (size < 2) return -ERANGE;
    std::memcpy(reinterpret_cast<char*>(buffer), "/", 2);
    return 2;
}

// The C library's snprintf, by the few conversions the reader uses (web_format.h).
int vsnprintf(char* out, std::size_t size, const char* format, va_list arguments) {
    return web_format(out, size, format, arguments);
}

int snprintf(char* out, std::size_t size, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const int length = web_format(out, size, format, arguments);
    va_end(arguments);
    return length;
}

// No randomness is needed: names are made unique by O_EXCL, and the reader falls back without it.
int getentropy(void*, std::size_t) {
    errno = ENOSYS;
    return -1;
}

__wasi_errno_t __wasi_fd_read(__wasi_fd_t fd, const __wasi_iovec_t* parts, size_t count, __wasi_size_t* read) {
    *read = 0;
    if (standard_stream(fd)) return 0;
    for (size_t i = 0; i < count; ++i) {
        const long n = web_files_read(static_cast<int>(fd), parts[i].buf, parts[i].buf_len);
        if (n < 0) return static_cast<__wasi_errno_t>(*read ? 0 : -n);
        *read += static_cast<__wasi_size_t>(n);
        if (static_cast<size_t>(n) < parts[i].buf_len) break;
    }
    return 0;
}

__wasi_errno_t __wasi_fd_write(__wasi_fd_t fd, const __wasi_ciovec_t* parts, size_t count, __wasi_size_t* written) {
    *written = 0;
    for (size_t i = 0; i < count; ++i) {
        const long n = standard_stream(fd) ? static_cast<long>(parts[i].buf_len)
                                           : web_files_write(static_cast<int>(fd), parts[i].buf, parts[i].buf_len);
        if (n < 0) return static_cast<__wasi_errno_t>(*written ? 0 : -n);
        *written += static_cast<__wasi_size_t>(n);
        if (static_cast<size_t>(n) < parts[i].buf_len) break;
    }
    return 0;
}

__wasi_errno_t __wasi_fd_seek(__wasi_fd_t fd, __wasi_filedelta_t offset, __wasi_whence_t whence,
                              __wasi_filesize_t* position) {
    if (standard_stream(fd)) return __WASI_ERRNO_SPIPE;
    const int from = whence == __WASI_WHENCE_SET ? SEEK_SET : whence == __WASI_WHENCE_CUR ? SEEK_CUR : SEEK_END;
    const long long at = web_files_seek(static_cast<int>(fd), offset, from);
    if (at < 0) return static_cast<__wasi_errno_t>(-at);
    *position = static_cast<__wasi_filesize_t>(at);
    return 0;
}

__wasi_errno_t __wasi_fd_close(__wasi_fd_t fd) {
    if (standard_stream(fd)) return 0;
    return static_cast<__wasi_errno_t>(-web_files_close(static_cast<int>(fd)));
}

__wasi_errno_t __wasi_fd_sync(__wasi_fd_t fd) {
    if (standard_stream(fd)) return __WASI_ERRNO_INVAL;
    return static_cast<__wasi_errno_t>(-web_files_sync(static_cast<int>(fd)));
}

__wasi_errno_t __wasi_fd_fdstat_get(__wasi_fd_t fd, __wasi_fdstat_t* stat) {
    std::memset(stat, 0, sizeof *stat);
    if (standard_stream(fd)) {
        stat->fs_filetype = __WASI_FILETYPE_CHARACTER_DEVICE;
        return 0;
    }
    WebFileStatus status;
    if (const int error = web_files_status(static_cast<int>(fd), status)) return static_cast<__wasi_errno_t>(-error);
    stat->fs_filetype = S_ISDIR(status.mode) ? __WASI_FILETYPE_DIRECTORY : __WASI_FILETYPE_REGULAR_FILE;
    return 0;
}

__wasi_errno_t __wasi_clock_time_get(__wasi_clockid_t, __wasi_timestamp_t, __wasi_timestamp_t* time) {
    *time = 0;
    return __WASI_ERRNO_NOSYS;
}

// The program ends through the device; only a main that returned would come here.
_Noreturn void __wasi_proc_exit(__wasi_exitcode_t) { __builtin_trap(); }

}  // extern "C"

namespace {

// The vote file as the page reads it (web_vote): its bytes' address (0 while there is none), its
// size, and a count that changes whenever a new vote file takes the name.
std::uint32_t vote_file[3];

}  // namespace

extern "C" __attribute__((export_name("web_vote"))) std::uint32_t* web_vote() {
    std::size_t size = 0;
    std::uint32_t generation = 0;
    const char* bytes = web_files_find(vote_file_name.data(), size, generation);
    vote_file[0] = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(bytes));
    vote_file[1] = static_cast<std::uint32_t>(size);
    vote_file[2] = generation;
    return vote_file;
}
