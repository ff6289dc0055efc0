// SPDX-License-Identifier: MIT
// The key ring: keys come out oldest first across the ring's wrap, and a full ring drops what comes.
#include <gtest/gtest.h>

#include <vector>

#include "base/key_ring.h"

namespace {

std::vector<int> drain(KeyRing<4>& ring) {
    std::vector<int> keys;
    while (!ring.empty()) keys.push_back(ring.pop());
    return keys;
}

TEST(KeyRing, KeysComeOutInTheOrderTheyCame) {
    struct Row {
        const char* name;
        int taken_first;  // keys pushed and popped before, to move the ring's start
        std::vector<int> pushed;
        std::vector<int> read;
    };
    const Row rows[] = {
        {"empty", 0, {}, {}},
        {"one", 0, {7}, {7}},
        {"up to the capacity", 0, {1, 2, 3, 4}, {1, 2, 3, 4}},
        {"across the wrap", 3, {1, 2, 3, 4}, {1, 2, 3, 4}},
        {"beyond the capacity: the newest are dropped", 2, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        KeyRing<4> ring;
        for (int i = 0; i < row.taken_first; ++i) {
            ASSERT_TRUE(ring.push(-9));
            ASSERT_EQ(ring.pop(), -9);
        }
        std::size_t kept = 0;
        for (int key : row.pushed) kept += ring.push(key);
        EXPECT_EQ(kept, row.read.size());
        EXPECT_EQ(ring.size(), row.read.size());
        EXPECT_EQ(ring.full(), row.read.size() == KeyRing<4>::capacity);
        EXPECT_EQ(drain(ring), row.read);
    }
}

TEST(KeyRing, TakesKeysAgainOnceRead) {
    KeyRing<4> ring;
    for (int i = 0; i < 4; ++i) ring.push(i);
    EXPECT_FALSE(ring.push(99));
    EXPECT_EQ(ring.pop(), 0);
    EXPECT_TRUE(ring.push(4));
    EXPECT_EQ(drain(ring), (std::vector<int>{1, 2, 3, 4}));
}

}  // namespace
