// SPDX-License-Identifier: GPL-3.0-or-later
#include "DriftingCard.h"

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

// ppm scales the nominal rate, so 48000 Hz at +100 ppm gives 48000 × 1.0001 = 48004.8 frames per
// second, a rate that need not be whole.
void DriftingCard::Prepare(int rate, double ppm, double reserveSeconds, platform::Moment step) {
    framesPerSecond_ = double(rate) * (1.0 + ppm * 1e-6);
    // Sized for the whole run so that appending in Drain does not reallocate: 60 s at 48004.8 fps
    // reserves 2880288 floats.
    samples_.reserve(std::size_t(framesPerSecond_ * reserveSeconds));
    // One entry per wake-up, 60 s at a 2 ms step is 30000, plus 16 spare; Drain stops recording
    // lateness once this capacity is full.
    lateness_.reserve(std::size_t(reserveSeconds * double(platform::kNsPerSecond) / double(step)) +
                      16);
    starvations_.reserve(4096);
}

void DriftingCard::Starve(std::int64_t frame, std::int64_t frames) {
    // A silence that starts exactly where the last one ended extends it, so one stall spread over
    // several chunks is one record: {100, 50} then (150, 20) becomes {100, 70}.
    if (!starvations_.empty() && starvations_.back().frame + starvations_.back().frames == frame) {
        starvations_.back().frames += frames;
    } else {
        starvations_.push_back({frame, frames});
    }
}

void DriftingCard::BecomeRealtime() {
    sched_param param{};
    param.sched_priority = 70;
    // realtime_ only reports whether SCHED_FIFO was granted; if it is refused, for example for
    // lack of permission, the thread keeps running under normal scheduling.
    realtime_.store(pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0);
}

bool PipeCard::Create(const std::string& path, int rate, double ppm, double reserveSeconds,
                      platform::Moment step) {
    step_ = step;
    Prepare(rate, ppm, reserveSeconds, step_);
    // mkfifo fails if `path` already exists, and Create then reports false.
    if (mkfifo(path.c_str(), 0600) != 0) return false;
    // Read-write, so the FIFO never reports end-of-file while the sink reopens it, and so the
    // buffer size set here stays with the pipe: it lives as long as one end is open.
    fd_ = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) return false;
    // The call returns the size the kernel actually gave, which can be larger than asked, or -1 on
    // failure.
    pipeBytes_ = fcntl(fd_, F_SETPIPE_SZ, kPipeBytes);
    return pipeBytes_ > 0;
}

std::string PipeCard::Describe() const {
    return "a pipe sink with a " + std::to_string(pipeBytes_) + "-byte FIFO drained every " +
           std::to_string(step_ / platform::kNsPerMs) + " ms";
}

std::int64_t DriftingCard::DueFrames(platform::Moment elapsed, double framesPerSecond) {
    // long double keeps 64 bits of mantissa: hours of frames stay exact to far below a frame.
    const long double frames = (long double)elapsed * (long double)framesPerSecond / 1e9L;
    return std::int64_t(std::floor(frames));
}

platform::Moment DriftingCard::FrameMoment(double frame) const {
    // This is the inverse of DueFrames, rounded to the nearest ns: frame 48004.8 at 48004.8 fps is
    // t0 + 1e9 ns.
    return t0_ + platform::Moment(std::llround((long double)frame * 1e9L / framesPerSecond_));
}

void PipeCard::Start() {
    stop_.store(false);
    // t0_ is set before the thread is created, so Drain's first deadline is measured from it.
    t0_ = platform::Now();
    thread_ = std::thread([this] { Drain(); });
}

void PipeCard::Stop() {
    if (thread_.joinable()) {
        stop_.store(true);
        thread_.join();
    }
    // The descriptor is closed only after the join, so Drain never reads a closed fd.
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
}

void PipeCard::Drain() {
    BecomeRealtime();
    // One second of frames per read at most; a longer stall is drained in several reads.
    std::vector<unsigned char> bytes(std::size_t(framesPerSecond_ + 1) * sizeof(float));
    std::size_t partial = 0;  // bytes of a frame the sink had only half written
    std::int64_t drained = 0;
    // Deadlines are absolute multiples of step_ from t0_, so one oversleep does not shift the
    // later ones.
    for (std::int64_t step = 1; !stop_.load(std::memory_order_relaxed); ++step) {
        const platform::Moment deadline = t0_ + step * step_;
        platform::SleepUntil(deadline);
        const platform::Moment now = platform::Now();
        if (lateness_.size() < lateness_.capacity()) lateness_.push_back(now - deadline);
        // Counted afresh from t0_ against everything drained so far, so a late wake-up takes the
        // frames it missed.
        std::int64_t want = DueFrames(now - t0_, framesPerSecond_) - drained;
        while (want > 0) {
            const std::int64_t chunk =
                std::min<std::int64_t>(want, std::int64_t(bytes.size() / sizeof(float)));
            // Bytes of a half-written frame from the last chunk already sit at the front of
            // `bytes`.
            std::size_t have = partial;
            const std::size_t need = std::size_t(chunk) * sizeof(float);
            // The fd is non-blocking: an empty FIFO (EAGAIN) or end-of-file ends the chunk early,
            // and only EINTR is retried.
            while (have < need) {
                const ssize_t got = read(fd_, bytes.data() + have, need - have);
                if (got > 0) {
                    have += std::size_t(got);
                } else if (got < 0 && errno == EINTR) {
                    continue;
                } else {
                    break;  // empty (EAGAIN)
                }
            }
            const std::size_t frames = have / sizeof(float);
            const std::size_t before = samples_.size();
            // The full chunk is appended whatever arrived, and the unfilled tail stays 0.0f, so
            // sample n stays frame n.
            samples_.resize(before + std::size_t(chunk), 0.0f);
            std::memcpy(samples_.data() + before, bytes.data(), frames * sizeof(float));
            // A trailing fragment moves to the front for the next read: 4102 bytes hold 1025
            // frames and leave 2 bytes.
            partial = have - frames * sizeof(float);
            if (partial > 0) {
                std::memmove(bytes.data(), bytes.data() + frames * sizeof(float), partial);
            }
            if (std::int64_t(frames) < chunk) {
                // The silence starts right after the last frame that did arrive.
                Starve(drained + std::int64_t(frames), chunk - std::int64_t(frames));
            }
            drained += chunk;
            want -= chunk;
            // Release pairs with the acquire in Mark.
            played_.store(drained, std::memory_order_release);
        }
    }
}
