// SPDX-License-Identifier: MIT
// The keys a device has taken and the program has not read yet, oldest first, in a ring of fixed
// size: nothing allocates. A key that comes while the ring is full is dropped; the devices size
// their rings above any burst a user can type between two reads.
#pragma once

#include <array>
#include <cstddef>

template <std::size_t N>
class KeyRing {
    static_assert(N >= 1);

public:
    static constexpr std::size_t capacity = N;

    // Queues `key` after the others; false, and the key dropped, when the ring is full.
    constexpr bool push(int key) {
        if (count_ == N) return false;
        keys_[(head_ + count_++) % N] = key;
        return true;
    }
    // The oldest key, taken out; the ring must hold one.
    constexpr int pop() {
        const int key = keys_[head_];
        head_ = (head_ + 1) % N;
        --count_;
        return key;
    }
    constexpr bool empty() const { return count_ == 0; }
    constexpr bool full() const { return count_ == N; }
    constexpr std::size_t size() const { return count_; }

private:
    std::array<int, N> keys_{};
    std::size_t head_ = 0, count_ = 0;
};
