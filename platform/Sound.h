// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Sound output: asynchronous wave playback and the blocking beep, mixed into one output stream
// that is opened on first use. Every request carries the moment it is meant for and is heard
// exactly OutputLatency() after that moment, however late the calling thread ran.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/Clock.h"

namespace platform {

class AudioBackend;

// A wave file decoded ahead of its plays, so that a play need not look at the file. It belongs
// to the output that was open when it was made; after the output is closed and opened again it
// is stale, and a play then finds the file by its name.
struct PreparedWave {
    const void* pcm = nullptr;
    std::uint64_t output = 0;
};

struct SoundStats {
    std::uint64_t lateRequests = 0;     // placed later than their moment asked for
    std::uint64_t droppedRequests = 0;  // queue full
    std::uint64_t underruns = 0;        // the device ran dry
    bool connected = false;             // a device is open and being played to
    std::uint64_t recoveries = 0;       // times the device came back after it went away
};

class Sound {
public:
    // Beeps outside this range sound nothing (they still last their length).
    static constexpr int kMinBeepHz = 37;
    static constexpr int kMaxBeepHz = 32767;
    // A beep of this length sounds until the process ends.
    static constexpr int kEndlessMs = 2147483647;
    // The moment of a request made "now": on a thread whose moment is pinned (a timer's click)
    // that moment; elsewhere when the output can take the request, after opening the output or
    // decoding the file it needed. A wave or beep asked for now is never dropped or shortened as
    // late: it has no beat to miss, so it plays whole from the first sample still unwritten.
    static constexpr Moment kNow = INT64_MIN;

    // Plays a wave file, cutting off the wave still playing. An empty, missing or undecodable
    // file plays the built-in default click. Returns at once. Any thread but the audio callback.
    static void PlayWave(const std::string& path, Moment at = kNow);

    // The same, with the file decoded ahead: no file system access unless `prepared` is stale.
    // Any thread but the audio callback.
    static void PlayWave(const std::string& path, const PreparedWave& prepared,
                         Moment at = kNow);

    // Decodes a file ahead of its plays, so that no click need read it. GUI thread.
    static PreparedWave Preload(const std::string& path);

    // Sounds a sine tone and returns when it has ended, that is at `at` + lengthMs. A length of
    // kEndlessMs streams until the process ends. Any thread but the audio callback.
    static void Beep(int frequencyHz, int lengthMs, Moment at = kNow);
    // Ends a sounding endless beep. Any thread but the audio callback.
    static void StopBeep(Moment at = CurrentMoment());

    // For a program that is ending: fades out a sounding tone over a few milliseconds (a wave
    // plays on to its end), and from now on takes no request and never opens the output, until
    // Close. Any thread but the audio callback.
    static void FadeOut();
    // Waits until everything requested so far has been heard: the last sound's moment plus its
    // length plus the output latency, and a few milliseconds for a fade; then, where the device
    // can tell, until it says it has played that far (a busy server falls behind the clock), for
    // at most a second more. By the clock never longer than the latency and those few
    // milliseconds from now (an endless tone is cut there); at once without a device or while
    // the device is away. Call before closing the output of a
    // program whose last sound should be heard whole. Any thread but the audio callback.
    static void Drain();

    // Delay from a request's moment to the moment it is heard; 0 without a device. Any thread.
    static Moment OutputLatency();

    // Opens the output now instead of on first use. GUI thread.
    static void Open();
    // Closes the output; the next request opens it again. GUI thread, at exit.
    static void Close();

    // Uses this back-end instead of looking for a device; takes effect at the next open.
    // nullptr goes back to looking. Tests and benchmarks; GUI thread.
    static void UseBackend(std::unique_ptr<AudioBackend> backend);
    // "pulse", "sdl", "offline" or "none" once opened. Any thread.
    static std::string BackendName();
    static SoundStats Stats();
};

}  // namespace platform
