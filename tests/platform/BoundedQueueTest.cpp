// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/BoundedQueue.h"

namespace {

// Three checks in order: a capacity-4 queue takes 0 to 3 and refuses a fifth Push instead of
// overwriting, the four Pops return 0, 1, 2, 3 in the order pushed, and a Pop on the emptied queue
// returns false.
TEST(BoundedQueue, RefusesWhenFullAndKeepsOrder) {
    platform::BoundedQueue<int> queue(4);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(queue.Push(i));
    EXPECT_FALSE(queue.Push(4));
    int value = -1;
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(queue.Pop(value));
        EXPECT_EQ(value, i);
    }
    EXPECT_FALSE(queue.Pop(value));
}

TEST(BoundedQueue, TwoProducersDeliverEveryItemOnce) {
    // Capacity 64 against 40000 items keeps the queue full often, so Push failing on a full queue
    // and being retried is exercised many times.
    platform::BoundedQueue<int> queue(64);
    constexpr int kPerProducer = 20000;
    auto produce = [&](int base) {
        for (int i = 0; i < kPerProducer; ++i) {
            while (!queue.Push(base + i)) std::this_thread::yield();
        }
    };
    // Producer a pushes 0 to 19999 and b pushes 20000 to 39999, so a value's range tells which
    // thread pushed it.
    std::thread a(produce, 0), b(produce, kPerProducer);
    std::vector<int> seen(2 * kPerProducer, 0);
    int lastA = -1, lastB = -1;
    for (int received = 0; received < 2 * kPerProducer;) {
        int value;
        // An empty Pop is retried without counting, so the loop ends only after all 40000 values
        // have arrived.
        if (!queue.Pop(value)) continue;
        ++seen[value];
        // Each producer's items come out in the order it pushed them.
        int& last = value < kPerProducer ? lastA : lastB;
        EXPECT_GT(value, last);
        last = value;
        ++received;
    }
    a.join();
    b.join();
    // A value lost would leave a 0 here and a value delivered twice a 2.
    for (int count : seen) ASSERT_EQ(count, 1);
}

}  // namespace
