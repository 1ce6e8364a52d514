// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A bounded lock-free queue of trivially copyable values (Vyukov's array queue): any number of
// producers and consumers, no allocation after construction, never blocks. Push fails when full.
#include <atomic>
#include <cstddef>
#include <memory>
#include <type_traits>

namespace platform {

template <typename T>
class BoundedQueue {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    // capacity must be a power of two. Any thread (allocates: not in the audio callback).
    explicit BoundedQueue(std::size_t capacity)
        : mask_(capacity - 1), cells_(std::make_unique<Cell[]>(capacity)) {
        for (std::size_t i = 0; i < capacity; ++i) cells_[i].sequence.store(i);
    }
    BoundedQueue(const BoundedQueue&) = delete;
    BoundedQueue& operator=(const BoundedQueue&) = delete;

    // Any thread, including the audio callback.
    bool Push(const T& value) {
        std::size_t pos = tail_.load(std::memory_order_relaxed);
        for (;;) {
            Cell& cell = cells_[pos & mask_];
            const std::size_t seq = cell.sequence.load(std::memory_order_acquire);
            const auto diff = std::ptrdiff_t(seq) - std::ptrdiff_t(pos);
            if (diff == 0) {
                if (tail_.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) {
                    cell.value = value;
                    cell.sequence.store(pos + 1, std::memory_order_release);
                    return true;
                }
            } else if (diff < 0) {
                return false;
            } else {
                pos = tail_.load(std::memory_order_relaxed);
            }
        }
    }

    // Any thread, including the audio callback.
    bool Pop(T& out) {
        std::size_t pos = head_.load(std::memory_order_relaxed);
        for (;;) {
            Cell& cell = cells_[pos & mask_];
            const std::size_t seq = cell.sequence.load(std::memory_order_acquire);
            const auto diff = std::ptrdiff_t(seq) - std::ptrdiff_t(pos + 1);
            if (diff == 0) {
                if (head_.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) {
                    out = cell.value;
                    cell.sequence.store(pos + mask_ + 1, std::memory_order_release);
                    return true;
                }
            } else if (diff < 0) {
                return false;
            } else {
                pos = head_.load(std::memory_order_relaxed);
            }
        }
    }

private:
    struct Cell {
        std::atomic<std::size_t> sequence;
        T value;
    };
    const std::size_t mask_;
    std::unique_ptr<Cell[]> cells_;
    alignas(64) std::atomic<std::size_t> head_{0};
    alignas(64) std::atomic<std::size_t> tail_{0};
};

}  // namespace platform
