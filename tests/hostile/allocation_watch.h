// SPDX-License-Identifier: MIT
// Counts what is taken from the heap through operator new while a watch is open, so a test can
// show that reading an article, however hostile, allocates nothing: memory stays flat.
#pragma once

#include <cstddef>

class AllocationWatch {
public:
    AllocationWatch();
    ~AllocationWatch();
    AllocationWatch(const AllocationWatch&) = delete;
    AllocationWatch& operator=(const AllocationWatch&) = delete;

    std::size_t allocations() const;
    std::size_t bytes() const;
};

// The process's peak resident memory so far, in kilobytes.
long peak_resident_kilobytes();
