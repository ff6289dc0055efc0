// SPDX-License-Identifier: MIT
// The operating system's error codes as the run-time error report and the exit status give them:
// the Linux kernel's numbers, whatever numbering the C library the reader is built on uses (the
// browser edition's C library numbers them otherwise), so a missing file is 2 everywhere.
#pragma once

#include <cerrno>

// `error` (an errno value) as the kernel's number; a value without one here is kept as it is.
constexpr unsigned os_error_code(int error) {
    switch (error) {
    case EPERM: return 1;
    case ENOENT: return 2;
    case EINTR: return 4;
    case EIO: return 5;
    case ENXIO: return 6;
    case EBADF: return 9;
    case EAGAIN: return 11;
    case ENOMEM: return 12;
    case EACCES: return 13;
    case EFAULT: return 14;
    case EBUSY: return 16;
    case EEXIST: return 17;
    case EXDEV: return 18;
    case ENODEV: return 19;
    case ENOTDIR: return 20;
    case EISDIR: return 21;
    case EINVAL: return 22;
    case ENFILE: return 23;
    case EMFILE: return 24;
    case ETXTBSY: return 26;
    case EFBIG: return 27;
    case ENOSPC: return 28;
    case ESPIPE: return 29;
    case EROFS: return 30;
    case EMLINK: return 31;
    case ENAMETOOLONG: return 36;
    case ENOTEMPTY: return 39;
    case ELOOP: return 40;
    case EOVERFLOW: return 75;
    case EDQUOT: return 122;
    default: return static_cast<unsigned>(error);
    }
}
