// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Waiting in tests: a condition is polled until it holds or a deadline passes, never a fixed
// sleep followed by a check. Only a hang on a loaded two-core machine runs into the deadline.
#include <chrono>
#include <thread>

namespace test_support {

// Polls `condition` until it holds or `patience` has passed; the result of the last poll.
template <typename Condition>
bool WaitUntil(Condition condition, std::chrono::milliseconds patience = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace test_support
