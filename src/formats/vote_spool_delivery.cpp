// SPDX-License-Identifier: MIT
// Delivery into the vote spool. The file's name joins the time, the process, 64 random bits and the
// host, so two deliverers never choose the same one even when they share the spool across
// machines; O_EXCL refuses a name that stands there anyway. Only the rename makes the vote visible
// in new/, so a reader of new/ never sees a vote cut short, and a failure leaves nothing there.
#include "formats/vote_spool_delivery.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/time.h>
#if defined(__linux__)
#include <sys/xattr.h>
#endif
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>

#include "base/durable_file.h"
#include "base/error_code.h"

namespace {

unsigned storage_code(int error) {
    if (error == ENOSPC || error == EDQUOT || error == EFBIG) return vote_spool_disk_full;
    return os_error_code(error);
}

// The descriptors of one delivery and its name in tmp/, let go of however it ends.
struct Delivery {
    int spool = -1, tmp = -1, new_dir = -1, file = -1;  // the spool, tmp/, new/ and the vote in tmp/
    std::array<char, 160> name{};
    bool in_tmp = false;

    ~Delivery() {
        if (file >= 0) close(file);
        if (in_tmp) unlinkat(tmp, name.data(), 0);
        for (int fd : {new_dir, tmp, spool})
            if (fd >= 0) close(fd);
    }
};

VoteSpoolOutcome failed(unsigned code, std::uint16_t step) { return VoteSpoolOutcome{code, step}; }
VoteSpoolOutcome failed_errno(std::uint16_t step) { return failed(os_error_code(errno), step); }

// Makes a subdirectory of the spool when it is missing. Two deliverers may make it at the same
// moment; whichever loses finds it there. The permissions are the spool's own, set by mkdir with
// no umask in the way: a chmod afterwards would drop the setgid bit that the directory inherits
// from a setgid spool whenever the deliverer is not in the spool's group, and the votes would
// then take the deliverer's group rather than the editors'.
bool make_subdirectory(int spool, const char* name, mode_t mode) {
    const mode_t saved = umask(0);
    const int made = mkdirat(spool, name, mode & 01777);
    const int error = errno;
    umask(saved);
    errno = error;
    return made == 0 || errno == EEXIST;
}

int open_subdirectory(int spool, const char* name, mode_t mode, int flags) {
    if (!make_subdirectory(spool, name, mode)) return -1;
    int fd = openat(spool, name, flags | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // new/ is opened to be flushed; one this user may not read is still a place to rename into.
    if (fd < 0 && errno == EACCES && flags != O_PATH)
        fd = openat(spool, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    return fd;
}

// Letters, digits, "-" and "." of the host's name, so that it can stand in a file name.
void host_part(std::array<char, 64>& host) {
    if (gethostname(host.data(), host.size() - 1) != 0) host[0] = '\0';
    host.back() = '\0';
    for (char& c : host) {
        if (c == '\0') break;
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
        if (!plain) c = '_';
    }
    if (host[0] == '\0') std::snprintf(host.data(), host.size(), "localhost");
}

void next_name(std::array<char, 160>& name, const std::array<char, 64>& host, unsigned attempt) {
    std::uint64_t salt = 0;
    if (getentropy(&salt, sizeof salt) != 0)
        salt = (static_cast<std::uint64_t>(getpid()) << 32) ^ (attempt * 0x9E3779B97F4A7C15ull);
    timeval now{};
    gettimeofday(&now, nullptr);
    std::snprintf(name.data(), name.size(), "%lld.M%06ldP%dR%016llx.%s", static_cast<long long>(now.tv_sec),
                  static_cast<long>(now.tv_usec), static_cast<int>(getpid()), static_cast<unsigned long long>(salt),
                  host.data());
}

// Whether a file of `size` bytes leaves the reserve of the file system that `fd` is on. A file
// system that tells nothing (no blocks or no inodes counted, as some network ones) is taken at
// its word.
bool leaves_reserve(int fd, std::size_t size, unsigned percent) {
    struct statvfs room {};
    if (fstatvfs(fd, &room) != 0) return true;
    const unsigned long long block = room.f_frsize ? room.f_frsize : room.f_bsize;
    if (room.f_blocks > 0 && block > 0) {
        // The file's blocks and one for the directory entry it may need.
        const unsigned long long needed = (size + block - 1) / block + 1;
        const unsigned long long kept = room.f_blocks * percent / 100;
        if (room.f_bavail < needed || room.f_bavail - needed < kept) return false;
    }
    if (room.f_files > 0) {
        const unsigned long long kept = room.f_files * percent / 100;
        if (room.f_favail < 1 || room.f_favail - 1 < kept) return false;
    }
    return true;
}

}  // namespace

VoteSpoolOutcome vote_spool_deliver_into(const char* directory, std::string_view vote, unsigned reserve_percent,
                                         VoteSpoolName& name) {
    Delivery delivery;
    // The spool and tmp/ only as places (O_PATH): the deliverers' user may write the spool without
    // being allowed to list it.
    delivery.spool = open(directory, O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (delivery.spool < 0) return failed_errno(vote_spool_step_open);
    struct stat spool {};
    if (fstat(delivery.spool, &spool) != 0) return failed_errno(vote_spool_step_open);
    const mode_t mode = spool.st_mode & 07777;
    // The names are literals, so ended by a NUL.
    delivery.tmp = open_subdirectory(delivery.spool, vote_spool_tmp.data(), mode, O_PATH);
    if (delivery.tmp < 0) return failed_errno(vote_spool_step_open);
    delivery.new_dir = open_subdirectory(delivery.spool, vote_spool_new.data(), mode, O_RDONLY);
    if (delivery.new_dir < 0) return failed_errno(vote_spool_step_open);
    if (!make_subdirectory(delivery.spool, vote_spool_cur.data(), mode)) return failed_errno(vote_spool_step_open);

    if (!leaves_reserve(delivery.tmp, vote.size(), reserve_percent))
        return failed(vote_spool_disk_full, vote_spool_step_create);

    std::array<char, 64> host{};
    host_part(host);
    for (unsigned attempt = 0; delivery.file < 0; ++attempt) {
        next_name(delivery.name, host, attempt);
        delivery.file = openat(delivery.tmp, delivery.name.data(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                               mode & 0666);
        if (delivery.file < 0 && (errno != EEXIST || attempt == 99)) return failed(storage_code(errno), vote_spool_step_create);
    }
    delivery.in_tmp = true;
    // The file's own permissions, whatever the umask took; a chmod of a file by its owner keeps
    // the group it took from tmp/.
    if (fchmod(delivery.file, mode & 0666) != 0) return failed_errno(vote_spool_step_create);
    // A spool that several deliverers' users write has an access control list whose default
    // entries let each of them into tmp/, new/ and cur/. The vote's own file keeps only its owner
    // and the spool's group, so that one deliverer's user neither reads nor changes the votes
    // another delivered; where there is no such list, or the file system has none, nothing changes.
    // (The list is an extended attribute of Linux's own.)
#if defined(__linux__)
    fremovexattr(delivery.file, "system.posix_acl_access");
#endif

    // A first vote takes its name in tmp/, which is its own, so the rename replaces nothing; a later
    // vote of the same voter replaces the first by its name.
    const char* target = name.empty() ? delivery.name.data() : name.text.data();
    const DurableOutcome finished = durable_file_finish(std::exchange(delivery.file, -1), vote, delivery.tmp,
                                                        delivery.name.data(), delivery.new_dir, target);
    if (!finished) return failed(storage_code(finished.error), static_cast<std::uint16_t>(finished.step));
    delivery.in_tmp = false;
    if (name.empty()) name.text = delivery.name;
    // The vote is whole in new/ by now; a directory that cannot be flushed is no reason to fail.
    fsync(delivery.new_dir);
    return {};
}
