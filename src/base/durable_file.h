// SPDX-License-Identifier: MIT
// Durable replacement of a file: the new bytes go into a file of their own under a temporary name,
// are flushed to the disk, and only then take the file's name by a rename, so that whoever reads
// the name finds the old file or the whole new one, never part of either, whenever the machine
// stops. Every step that can fail says which it was and why; what a failure means (a report, a
// message, the end of the program) is the caller's. No heap.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string_view>

// The steps of a replacement, each as its offset in the run-time error report; every file the
// reader writes this way reports its own segment with them.
enum class DurableStep : std::uint16_t {
    create = 0x0020,  // the file under its temporary name
    write = 0x0030,
    sync = 0x0040,
    close = 0x0050,
    rename = 0x0060,  // the temporary name onto the file's own
};

// What failed where: `error` is the errno value of the step that failed (ENOSPC for a write that
// took no byte), 0 when the replacement is done.
struct DurableOutcome {
    int error = 0;
    DurableStep step = DurableStep::create;
    explicit operator bool() const { return error == 0; }
};

// The steps after the file is made: writes all of `bytes` to `fd` (a new file named `temporary`
// in the directory `from`), flushes and closes it (closed whatever happens), and renames it to
// `name` in the directory `to`. A failure leaves the file under its temporary name, for the caller
// to remove.
DurableOutcome durable_file_finish(int fd, std::string_view bytes, int from, const char* temporary, int to,
                                   const char* name);

// Replaces the file `name` in the directory `directory` (a descriptor, or AT_FDCWD) with `bytes`
// whole. The new file is made beside it under a temporary name (`name`, a dot and eight random
// hexadecimal digits, never one that stands there), with permissions `mode` less the umask, and
// the directory is flushed after the rename so that the new name lasts too. A failure removes the
// temporary file and leaves `name` as it was.
DurableOutcome durable_file_replace(int directory, const char* name, std::string_view bytes, mode_t mode);
