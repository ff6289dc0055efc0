// SPDX-License-Identifier: MIT
// The replaced global operator new and delete of the hostile-file tests: plain malloc and free,
// with a count while an AllocationWatch is open.
#include "allocation_watch.h"

#include <sys/resource.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// These counters belong to the whole process, not to one watch. take() adds to the two totals
// while watches is above zero, and opening a watch zeroes them, so a second watch restarts the
// first one's count.
std::atomic<int> watches{0};
std::atomic<std::size_t> allocation_count{0};
std::atomic<std::size_t> allocated_bytes{0};

void* take(std::size_t size) {
    if (watches.load(std::memory_order_relaxed) > 0) {
        allocation_count.fetch_add(1, std::memory_order_relaxed);
        allocated_bytes.fetch_add(size, std::memory_order_relaxed);
    }
    // malloc may answer a request for 0 bytes with null, which would look like a failure here, so
    // one byte is asked for instead.
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}

}  // namespace

AllocationWatch::AllocationWatch() {
    // The totals are cleared before the watch is counted as open.
    allocation_count = 0;
    allocated_bytes = 0;
    ++watches;
}
AllocationWatch::~AllocationWatch() { --watches; }
std::size_t AllocationWatch::allocations() const { return allocation_count.load(); }
std::size_t AllocationWatch::bytes() const { return allocated_bytes.load(); }

long peak_resident_kilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Linux already gives ru_maxrss in kilobytes.
    return usage.ru_maxrss;
}

void* operator new(std::size_t size) { return take(size); }
void* operator new[](std::size_t size) { return take(size); }
// Goes through take() so these allocations are counted too, and turns its exception into null.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return take(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
