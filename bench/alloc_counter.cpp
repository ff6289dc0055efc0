// SPDX-License-Identifier: MIT
// A heap-allocation counter for the benchmark, loaded into the reader with LD_PRELOAD: every
// malloc, calloc, realloc and aligned allocation adds one to a counter in a file that the
// benchmark maps too (named by QUILLMERE_ALLOC_COUNTER), so it can read the count at any step.
// The allocations themselves go on to the C library's own allocator.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>

extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);
}

namespace {

std::atomic<std::uint64_t>* counter = nullptr;
bool tried = false;

void count() {
    if (!tried) {
        tried = true;
        const char* path = std::getenv("QUILLMERE_ALLOC_COUNTER");
        if (!path) return;
        const int fd = ::open(path, O_RDWR);
        if (fd < 0) return;
        void* page = ::mmap(nullptr, sizeof(std::uint64_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        ::close(fd);
        if (page != MAP_FAILED) counter = static_cast<std::atomic<std::uint64_t>*>(page);
    }
    if (counter) counter->fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

extern "C" {

void* malloc(std::size_t size) {
    count();
    return __libc_malloc(size);
}

void* calloc(std::size_t n, std::size_t size) {
    count();
    return __libc_calloc(n, size);
}

void* realloc(void* p, std::size_t size) {
    count();
    return __libc_realloc(p, size);
}

void free(void* p) { __libc_free(p); }

void* memalign(std::size_t alignment, std::size_t size) {
    count();
    return __libc_memalign(alignment, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size) {
    count();
    return __libc_memalign(alignment, size);
}

int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
    count();
    void* p = __libc_memalign(alignment, size);
    if (!p) return ENOMEM;
    *out = p;
    return 0;
}

}  // extern "C"
