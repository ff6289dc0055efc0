// Delivery into the vote spool. The file's name joins the time, the process, 64 random bits and the
// host, so two sessions never choose the same one even when they share the spool across machines;
// O_EXCL refuses a name that stands there anyway. Only the rename makes the vote visible in new/,
// so a reader of new/ never sees a vote cut short, and a failure leaves nothing there.
#include "voting/vote_spool.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "base/durable_file.h"
#include "base/error_code.h"
#include "screen/program_end.h"
#include "voting/vote_failure.h"

namespace {

// Where each step shows in the run-time error report: the spool's opening here, the
// replacement's own steps at their offsets (base/durable_file.h; the rename is from tmp/ into new/).
constexpr std::uint16_t vote_spool_segment = 0x0003;
constexpr std::uint16_t step_open = 0x0010;  // the spool and its three subdirectories
constexpr std::uint16_t step_create = static_cast<std::uint16_t>(DurableStep::create);  // the file in tmp/

// The descriptors of one delivery and the name in tmp/. Every failure goes through fail(), which
// closes them and removes the file from tmp/ before the program ends; the destructor does the same
// when the tests' device ends the program by unwinding.
struct Delivery {
    const char* directory;
    std::string_view vote;
    int spool = -1, tmp = -1, fresh = -1, file = -1;
    std::array<char, 160> name{};
    bool in_tmp = false;

    void release() {
        if (file >= 0) close(file);
        if (in_tmp) unlinkat(tmp, name.data(), 0);
        for (int fd : {fresh, tmp, spool})
            if (fd >= 0) close(fd);
        spool = tmp = fresh = file = -1;
        in_tmp = false;
    }
    [[noreturn]] void fail(unsigned code, std::uint16_t step) {
        release();
        program_runtime_error(code, ErrorPlace{vote_spool_segment, step}, {},
                              vote_failure_words("delivered into", directory, {}, {}, code, vote));
    }
    [[noreturn]] void fail_errno(std::uint16_t step) { fail(os_error_code(errno), step); }
    ~Delivery() { release(); }
};

// Opens a subdirectory of the spool, making it first when it is missing. Two readers may make it at
// the same moment; whichever loses finds it there.
int open_subdirectory(Delivery& delivery, std::string_view name, mode_t mode, int flags) {
    const char* path = name.data();  // the names are literals, so ended by a NUL
    if (mkdirat(delivery.spool, path, mode) == 0) {
        // mkdir takes the umask off; the spool's own mode is what the editors chose.
        if (fchmodat(delivery.spool, path, mode, 0) != 0) delivery.fail_errno(step_open);
    } else if (errno != EEXIST) {
        delivery.fail_errno(step_open);
    }
    int fd = openat(delivery.spool, path, flags | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // new/ is opened to be flushed; one this user may not read is still a place to rename into.
    if (fd < 0 && errno == EACCES && flags != O_PATH) fd = openat(delivery.spool, path, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) delivery.fail_errno(step_open);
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

}  // namespace

void vote_spool_deliver(const char* directory, const char* bytes, std::size_t size) {
    Delivery delivery{directory, std::string_view(bytes, size)};
    // The spool and tmp/ only as places (O_PATH): the readers' user may write the spool without
    // being allowed to list it.
    delivery.spool = open(directory, O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (delivery.spool < 0) delivery.fail_errno(step_open);
    struct stat spool {};
    if (fstat(delivery.spool, &spool) != 0) delivery.fail_errno(step_open);
    const mode_t mode = spool.st_mode & 07777;
    delivery.tmp = open_subdirectory(delivery, vote_spool_tmp, mode, O_PATH);
    delivery.fresh = open_subdirectory(delivery, vote_spool_new, mode, O_RDONLY);
    close(open_subdirectory(delivery, vote_spool_cur, mode, O_PATH));

    std::array<char, 64> host{};
    host_part(host);
    for (unsigned attempt = 0; delivery.file < 0; ++attempt) {
        next_name(delivery.name, host, attempt);
        delivery.file = openat(delivery.tmp, delivery.name.data(),
                               O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode & 0666);
        if (delivery.file < 0 && (errno != EEXIST || attempt == 99)) delivery.fail_errno(step_create);
    }
    delivery.in_tmp = true;
    if (fchmod(delivery.file, mode & 0666) != 0) delivery.fail_errno(step_create);

    // The name is this session's alone, so the rename replaces nothing.
    const DurableOutcome finished = durable_file_finish(std::exchange(delivery.file, -1), std::string_view(bytes, size),
                                                        delivery.tmp, delivery.name.data(), delivery.fresh,
                                                        delivery.name.data());
    if (!finished) delivery.fail(vote_storage_code(finished.error), static_cast<std::uint16_t>(finished.step));
    delivery.in_tmp = false;
    // The vote is whole in new/ by now; a directory that cannot be flushed is no reason to end.
    fsync(delivery.fresh);
}
