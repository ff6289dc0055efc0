// SPDX-License-Identifier: MIT
// The browser edition's files, held by the device: one directory, the program's current one, with
// the issue the page fetched (read-only, its bytes kept by the page and read through `IssueSource`)
// and the few small files the reader writes there (the vote file and its temporary), in fixed
// slots of the program's memory, so that nothing is allocated. The C library's calls for files
// come here (web_syscalls.cpp); each answers as the system call would, a negative errno on failure.
// Paths name the directory ("." or "/", and "" with a descriptor) or a name in it, alone or after
// "./" or "/"; any other path names nothing (ENOENT).
#pragma once

#include <cstddef>
#include <cstdint>

// Where the issue's bytes come from: its size (negative: there is none), and a read of `size`
// bytes at `offset` into `into`, returning how many it gave.
struct IssueSource {
    long long (*size)() = nullptr;
    std::size_t (*read)(long long offset, void* into, std::size_t size) = nullptr;
};

// What a stat gives of a name or a descriptor.
struct WebFileStatus {
    unsigned mode = 0;        // type and permission bits, as st_mode
    unsigned links = 0;       // 0 once a file's name is gone
    long long size = 0;
    std::uint64_t inode = 0;  // never used twice
};

inline constexpr const char* web_issue_name = "qm1.dat";
inline constexpr std::size_t web_file_slots = 4;          // files written at once, at most
inline constexpr std::size_t web_file_capacity = 4096;    // bytes a written file holds, at most
inline constexpr std::size_t web_file_name_size = 64;     // with its ending zero byte
inline constexpr int web_first_descriptor = 3;            // after the standard streams
inline constexpr int web_descriptors = 16;

// Empties the table (no files, no descriptors) and takes the issue from `issue`.
void web_files_reset(IssueSource issue);

int web_files_open(int directory, const char* path, int flags, unsigned mode);
int web_files_close(int fd);
long web_files_read(int fd, void* into, std::size_t size);
long web_files_write(int fd, const void* from, std::size_t size);
long long web_files_seek(int fd, long long offset, int whence);
int web_files_sync(int fd);
int web_files_duplicate(int fd);
int web_files_status(int fd, WebFileStatus& status);
int web_files_status_at(int directory, const char* path, WebFileStatus& status);
int web_files_access_at(int directory, const char* path, int amode);
int web_files_chmod(int fd, unsigned mode);
int web_files_rename_at(int from_directory, const char* from, int to_directory, const char* to);
int web_files_unlink_at(int directory, const char* path, int flags);
// The directory's next entry from a directory descriptor: its name and inode, a directory or not;
// 0 at the end, 1 with an entry.
int web_files_next_entry(int fd, const char*& name, std::uint64_t& inode, bool& directory);
// Puts back the entry just read from a directory descriptor, for one that did not fit the caller's buffer.
void web_files_unread_entry(int fd);

// A written file by name, for the page: its bytes and size, and a count that changes whenever a
// file takes that name. Null when there is none.
const char* web_files_find(const char* name, std::size_t& size, std::uint32_t& generation);
