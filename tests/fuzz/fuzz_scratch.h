// SPDX-License-Identifier: MIT
// A scratch directory for the fuzz targets that read or write files by plain name in the current
// directory. The fuzzer's own paths may be relative, so the directory is current only while one
// input runs; it is made once per process, in memory where the system offers it.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "fuzz_check.h"

class ScratchDirectory {
public:
    ScratchDirectory() {
        home_ = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        FUZZ_CHECK(home_ >= 0 && ::chdir(path().c_str()) == 0, "cannot enter %s", path().c_str());
    }
    ~ScratchDirectory() {
        FUZZ_CHECK(::fchdir(home_) == 0, "cannot go back to the fuzzer's directory");
        ::close(home_);
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    static const std::string& path() {
        static const std::string made = make();
        return made;
    }

private:
    static std::string make() {
        char name[] = "/dev/shm/quillmere-fuzz-XXXXXX";
        if (::access("/dev/shm", W_OK) != 0) std::snprintf(name, sizeof name, "/tmp/quillmere-fuzz-XXXXXX");
        FUZZ_CHECK(::mkdtemp(name) != nullptr, "cannot make a scratch directory");
        return name;
    }
    int home_;
};
