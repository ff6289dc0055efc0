// SPDX-License-Identifier: MIT
// The browser edition's files (web_file_table.h): a directory of the issue and a few slots.
#include "device/web/web_file_table.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace {

// A file's fixed storage, found by name through find_slot and held open through descriptors. It is
// free for a new file only when it has no name and no descriptor on it, so unlinking or replacing
// an open file leaves its bytes readable until the last close.
struct Slot {
    bool named = false;  // in the directory; a slot whose name is gone lives while it is open
    std::array<char, web_file_name_size> name{};
    std::array<char, web_file_capacity> bytes{};
    // Bytes past the size may be left from before a truncation; a write that starts beyond the
    // size clears the gap first.
    std::size_t size = 0;
    unsigned mode = 0;
    std::uint64_t inode = 0;
    // Set anew when the file is created or renamed, not when it is written or truncated.
    std::uint32_t generation = 0;
    int opened = 0;  // descriptors on it
};

// The kind none marks a free entry in the descriptor table, and in a Place a name that nothing
// bears yet.
enum class Kind { none, directory, issue, file };

// The slot is set only for the kind file. It points into the static slots array, whose elements do
// not move.
struct Descriptor {
    Kind kind = Kind::none;
    Slot* slot = nullptr;
    long long offset = 0;   // for the directory, the entries read
    bool readable = false, writable = false, appends = false;
};

// What a path names.
struct Place {
    Kind kind = Kind::none;
    Slot* slot = nullptr;
    const char* name = nullptr;  // the name in the directory, for a file
};

constexpr std::uint64_t directory_inode = 1, issue_inode = 2;

IssueSource issue;
std::array<Slot, web_file_slots> slots;
std::array<Descriptor, web_descriptors> descriptors;
std::uint64_t next_inode = 3;
// Not restarted by web_files_reset, unlike the inodes, so a generation seen before a reset is not
// soon given to another file.
std::uint32_t next_generation = 1;

// There is no issue when the source has no size function or when that function gives a negative
// number.
bool has_issue() { return issue.size && issue.size() >= 0; }

// Turns a descriptor number into its table entry; null for a number outside the table and for a
// closed one, which the callers answer with -EBADF.
Descriptor* descriptor(int fd) {
    if (fd < web_first_descriptor || fd >= web_first_descriptor + web_descriptors) return nullptr;
    Descriptor& d = descriptors[static_cast<std::size_t>(fd - web_first_descriptor)];
    return d.kind == Kind::none ? nullptr : &d;
}

// Slots without a name are passed over because unlinking leaves the old characters in the array.
Slot* find_slot(const char* name) {
    for (Slot& slot : slots)
        if (slot.named && std::strcmp(slot.name.data(), name) == 0) return &slot;
    return nullptr;
}

// The place `path` names from `directory`; negative errno when it names none there can be.
int resolve(int directory, const char* path, Place& place) {
    // The starting directory matters only to a relative path. There is just one directory, so it
    // is checked but adds nothing to the name.
    if (path[0] != '/') {
        if (directory != AT_FDCWD) {
            const Descriptor* d = descriptor(directory);
            if (!d) return -EBADF;
            if (d->kind != Kind::directory) return -ENOTDIR;
        }
    }
    while (path[0] == '/' || (path[0] == '.' && path[1] == '/')) path += path[0] == '/' ? 1 : 2;
    if (path[0] == '\0' || std::strcmp(path, ".") == 0 || std::strcmp(path, "..") == 0) {
        place = {Kind::directory, nullptr, nullptr};
        return 0;
    }
    // A slash still left after the leading ones would need a subdirectory, and there are none:
    // "/a" has become "a" by now, while "a/b" fails here.
    if (std::strchr(path, '/')) return -ENOENT;
    // The name and its zero byte must fit a slot's array; the strcpy calls in open and rename rely
    // on this check.
    if (std::strlen(path) >= web_file_name_size) return -ENAMETOOLONG;
    // An unused name is still a success with the kind none, so that open can create it and rename
    // can move to it. The name points into the caller's path and lasts no longer than that.
    place = {Kind::none, nullptr, path};
    if (std::strcmp(path, web_issue_name) == 0) {
        if (has_issue()) place.kind = Kind::issue;
    } else if (Slot* slot = find_slot(path)) {
        place = {Kind::file, slot, path};
    }
    return 0;
}

WebFileStatus status_of(Kind kind, const Slot* slot) {
    switch (kind) {
    case Kind::directory: return {S_IFDIR | 0755, 2, 0, directory_inode};
    case Kind::issue: return {S_IFREG | 0444, 1, issue.size(), issue_inode};
    case Kind::file:
        // A file whose name is gone but which is still open reports 0 links.
        return {S_IFREG | slot->mode, slot->named ? 1u : 0u, static_cast<long long>(slot->size), slot->inode};
    case Kind::none: break;
    }
    return {};
}

}  // namespace

void web_files_reset(IssueSource source) {
    issue = source;
    slots = {};
    descriptors = {};
    next_inode = 3;
}

int web_files_open(int directory, const char* path, int flags, unsigned mode) {
    Place place;
    if (const int error = resolve(directory, path, place)) return error;
    const int access = flags & O_ACCMODE;
    const bool path_only = (flags & O_PATH) == O_PATH;
    const bool reads = !path_only && (access == O_RDONLY || access == O_RDWR);
    const bool writes = !path_only && (access == O_WRONLY || access == O_RDWR);
    const bool creates = (flags & O_CREAT) != 0 && !path_only;
    if (place.kind != Kind::none && creates && (flags & O_EXCL)) return -EEXIST;
    if (place.kind == Kind::none) {
        if (!creates) return -ENOENT;
        // The issue's name stays reserved even while there is no issue.
        if (std::strcmp(place.name, web_issue_name) == 0) return -EACCES;
        if (flags & O_DIRECTORY) return -EINVAL;
    } else if (flags & O_DIRECTORY) {
        if (place.kind != Kind::directory) return -ENOTDIR;
    }
    if (place.kind == Kind::directory && (writes || creates)) return -EISDIR;
    // Truncation is refused even with read-only access, since the issue can never change.
    if (place.kind == Kind::issue && (writes || (flags & O_TRUNC))) return -EACCES;

    // The descriptor is found before any slot is touched, so a full table fails without leaving a
    // new file or a truncated one behind.
    int fd = -1;
    for (int i = 0; i < web_descriptors && fd < 0; ++i)
        if (descriptors[static_cast<std::size_t>(i)].kind == Kind::none) fd = web_first_descriptor + i;
    if (fd < 0) return -EMFILE;

    if (place.kind == Kind::none) {
        Slot* free = nullptr;
        // An unnamed slot that is still open is not free: its descriptors go on using its bytes.
        for (Slot& slot : slots)
            if (!slot.named && slot.opened == 0) { free = &slot; break; }
        // No room for another file is a full disk.
        if (!free) return -ENOSPC;
        *free = Slot{};
        std::strcpy(free->name.data(), place.name);
        free->named = true;
        // Takes write permission from group and others as a umask of 022 would: 0666 becomes 0644.
        free->mode = mode & 0777 & ~0022u;
        free->inode = next_inode++;
        free->generation = next_generation++;
        place = {Kind::file, free, free->name.data()};
    } else if (place.kind == Kind::file && writes && (flags & O_TRUNC)) {
        place.slot->size = 0;
    }
    Descriptor& d = descriptors[static_cast<std::size_t>(fd - web_first_descriptor)];
    d = {place.kind, place.slot, 0, reads, writes, (flags & O_APPEND) != 0};
    if (d.slot) ++d.slot->opened;
    return fd;
}

int web_files_close(int fd) {
    Descriptor* d = descriptor(fd);
    if (!d) return -EBADF;
    // Nothing more is needed to free an unlinked file: at a count of 0 without a name, open may
    // take the slot again.
    if (d->slot) --d->slot->opened;
    *d = {};
    return 0;
}

long web_files_read(int fd, void* into, std::size_t size) {
    Descriptor* d = descriptor(fd);
    if (!d) return -EBADF;
    if (d->kind == Kind::directory) return -EISDIR;
    if (!d->readable) return -EBADF;
    std::size_t given = 0;
    if (d->kind == Kind::issue) {
        const long long total = issue.size();
        // An offset at or past the end gives 0 bytes, the end of the file, and not an error.
        if (d->offset < total) {
            const auto left = static_cast<std::size_t>(total - d->offset);
            given = issue.read(d->offset, into, size < left ? size : left);
        }
    } else if (static_cast<std::size_t>(d->offset) < d->slot->size) {
        const std::size_t left = d->slot->size - static_cast<std::size_t>(d->offset);
        given = size < left ? size : left;
        std::memcpy(into, d->slot->bytes.data() + d->offset, given);
    }
    // Moves by what was really given, which may be less than asked for.
    d->offset += static_cast<long long>(given);
    return static_cast<long>(given);
}

long web_files_write(int fd, const void* from, std::size_t size) {
    Descriptor* d = descriptor(fd);
    if (!d) return -EBADF;
    if (!d->writable) return -EBADF;
    // Only a file can be writable, because open refuses writing to the directory and the issue; so
    // the slot is not null here.
    Slot& slot = *d->slot;
    // Done at each write, so an appending descriptor also lands after what others have written
    // since.
    if (d->appends) d->offset = static_cast<long long>(slot.size);
    if (size == 0) return 0;
    const auto at = static_cast<std::size_t>(d->offset);
    if (at >= slot.bytes.size()) return -ENOSPC;
    const std::size_t room = slot.bytes.size() - at;
    // A write that reaches the capacity is cut short: with 10 bytes of room, 30 asked for give 10,
    // and the next write gives -ENOSPC.
    const std::size_t taken = size < room ? size : room;
    // With a size of 5 and an offset of 9, bytes 5 to 8 become zero; otherwise old contents would
    // show in the gap.
    if (at > slot.size) std::memset(slot.bytes.data() + slot.size, 0, at - slot.size);
    std::memcpy(slot.bytes.data() + at, from, taken);
    if (at + taken > slot.size) slot.size = at + taken;
    d->offset += static_cast<long long>(taken);
    return static_cast<long>(taken);
}

long long web_files_seek(int fd, long long offset, int whence) {
    Descriptor* d = descriptor(fd);
    if (!d) return -EBADF;
    if (d->kind == Kind::directory) return -EISDIR;
    const long long end = d->kind == Kind::issue ? issue.size() : static_cast<long long>(d->slot->size);
    // An unknown whence gives the base -1, which the next line refuses.
    const long long base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? d->offset : whence == SEEK_END ? end : -1;
    if (base < 0 || base + offset < 0) return -EINVAL;
    // The offset may stand past the end; the file grows only when something is written there.
    d->offset = base + offset;
    return d->offset;
}

// The files live in memory, so there is nothing to flush and only the descriptor is checked.
int web_files_sync(int fd) { return descriptor(fd) ? 0 : -EBADF; }

int web_files_duplicate(int fd) {
    Descriptor* d = descriptor(fd);
    if (!d) return -EBADF;
    for (int i = 0; i < web_descriptors; ++i) {
        Descriptor& copy = descriptors[static_cast<std::size_t>(i)];
        if (copy.kind != Kind::none) continue;
        copy = *d;
        // The copy counts as a descriptor of its own, so both must be closed before an unlinked
        // file's slot is free.
        if (copy.slot) ++copy.slot->opened;
        return web_first_descriptor + i;
    }
    return -EMFILE;
}

int web_files_status(int fd, WebFileStatus& status) {
    Descriptor* d = descriptor(fd);
    if (!d) return -EBADF;
    status = status_of(d->kind, d->slot);
    return 0;
}

int web_files_status_at(int directory, const char* path, WebFileStatus& status) {
    Place place;
    if (const int error = resolve(directory, path, place)) return error;
    if (place.kind == Kind::none) return -ENOENT;
    status = status_of(place.kind, place.slot);
    return 0;
}

// Answers by kind alone: the mode bits of a file are reported by the status calls but not
// consulted here or in open.
int web_files_access_at(int directory, const char* path, int amode) {
    Place place;
    if (const int error = resolve(directory, path, place)) return error;
    if (place.kind == Kind::none) return -ENOENT;
    if ((amode & W_OK) && place.kind == Kind::issue) return -EACCES;
    if ((amode & X_OK) && place.kind != Kind::directory) return -EACCES;
    return 0;
}

int web_files_chmod(int fd, unsigned mode) {
    Descriptor* d = descriptor(fd);
    if (!d) return -EBADF;
    if (d->kind != Kind::file) return -EPERM;
    // The bits are taken as given, without the mask that open applies.
    d->slot->mode = mode & 0777;
    return 0;
}

int web_files_rename_at(int from_directory, const char* from, int to_directory, const char* to) {
    Place source, target;
    if (const int error = resolve(from_directory, from, source)) return error;
    if (const int error = resolve(to_directory, to, target)) return error;
    if (source.kind == Kind::none) return -ENOENT;
    if (source.kind == Kind::directory || target.kind == Kind::directory) return -EBUSY;
    if (source.kind == Kind::issue || std::strcmp(target.name, web_issue_name) == 0) return -EACCES;
    // Renaming a file to its own name must stop here, or the next step would take that name away.
    if (target.slot == source.slot) return 0;
    // The replaced file only loses its name; descriptors open on it keep its contents.
    if (target.slot) target.slot->named = false;
    std::array<char, web_file_name_size> name{};
    std::strcpy(name.data(), target.name);
    source.slot->name = name;
    // A new generation lets a caller of web_files_find tell that the name now leads to other
    // contents.
    source.slot->generation = next_generation++;
    return 0;
}

int web_files_unlink_at(int directory, const char* path, int flags) {
    Place place;
    if (const int error = resolve(directory, path, place)) return error;
    if (place.kind == Kind::none) return -ENOENT;
    if (place.kind == Kind::directory) return (flags & AT_REMOVEDIR) ? -EBUSY : -EISDIR;
    if (flags & AT_REMOVEDIR) return -ENOTDIR;
    if (place.kind == Kind::issue) return -EACCES;
    // The slot is free at once when nothing has it open, otherwise after the last close.
    place.slot->named = false;
    return 0;
}

// Gives 1 with an entry and 0 at the end. The offset is a position that counts empty slots too, so
// files created or unlinked during a listing do not shift the others.
int web_files_next_entry(int fd, const char*& name, std::uint64_t& inode, bool& directory) {
    Descriptor* d = descriptor(fd);
    if (!d) return -EBADF;
    if (d->kind != Kind::directory || !d->readable) return -ENOTDIR;
    // ".", "..", the issue, then the files in their slots' order.
    long long index = d->offset;
    // With no issue and files in slots 0 and 2, the entries stand at positions 0, 1, 3 and 5:
    // after ".." the offset is 2, the next call gives position 3 and leaves 4.
    for (long long at = 0;; ++at) {
        const char* entry = nullptr;
        std::uint64_t number = directory_inode;
        bool is_directory = false;
        if (at < 2) {
            entry = at == 0 ? "." : "..";
            is_directory = true;
        } else if (at == 2) {
            if (has_issue()) { entry = web_issue_name; number = issue_inode; }
        } else if (at - 3 < static_cast<long long>(slots.size())) {
            const Slot& slot = slots[static_cast<std::size_t>(at - 3)];
            if (slot.named) { entry = slot.name.data(); number = slot.inode; }
        } else {
            d->offset = at;
            return 0;
        }
        if (!entry || at < index) continue;
        name = entry;
        inode = number;
        directory = is_directory;
        d->offset = at + 1;
        return 1;
    }
}

void web_files_unread_entry(int fd) {
    // The entry just read is read again: the offset stands after it, so it goes back to it.
    if (Descriptor* d = descriptor(fd); d && d->kind == Kind::directory && d->offset > 0) --d->offset;
}

// The pointer leads into the slot itself, not to a copy, so later writes show through it. When the
// name is not found, size and generation are left as they were.
const char* web_files_find(const char* name, std::size_t& size, std::uint32_t& generation) {
    const Slot* slot = find_slot(name);
    if (!slot) return nullptr;
    size = slot->size;
    generation = slot->generation;
    return slot->bytes.data();
}
