// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One audio output device behind the sound layer. A back-end opens its device, says at which
// rate it runs and how late its samples reach the listener, and then calls the mixer's Render
// from its own audio thread until stopped.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/Clock.h"

namespace platform {

class SoundMixer;

class AudioBackend {
public:
    virtual ~AudioBackend() = default;

    // Opens the device; false when there is none (then nothing else is called). GUI thread.
    virtual bool Open() = 0;
    // Sample rate of the opened device. Any thread after Open.
    virtual int Rate() const = 0;
    // The fixed latency the mixer adds between a request's moment and the moment it is heard:
    // enough to cover the device's own buffering plus the stalls the back-end must ride out.
    virtual Moment Latency() const = 0;
    // Starts calling mixer.Render on the audio thread. GUI thread.
    virtual void Start(SoundMixer& mixer) = 0;
    // Stops the audio thread and closes the device; Render is not called after it returns.
    // GUI thread.
    virtual void Close() = 0;
    virtual std::string Name() const = 0;
    // A request was submitted: a back-end that writes ahead on its own schedule may want to
    // place it now. Any thread but the audio callback; never blocks.
    virtual void Wake() {}
    // Times the device ran dry. Any thread.
    virtual std::uint64_t Underruns() const { return 0; }
    // False while the device is gone and the back-end waits for it to come back; meanwhile
    // requests are still taken and played on the clock, unheard. Any thread.
    virtual bool Connected() const { return true; }
    // Times the output came back after losing its device. Any thread.
    virtual std::uint64_t Recoveries() const { return 0; }
    // Blocks until the device says it has played what was placed for `moment`, or until
    // `deadline`: a program that ends after that has been heard whole, however far a busy
    // server fell behind. A back-end that cannot tell returns at once. Any thread but the audio
    // callback.
    virtual void WaitHeard(Moment /*moment*/, Moment /*deadline*/) {}
};

// The device back-ends, for choosing one by hand (benchmarks). GUI thread.
std::unique_ptr<AudioBackend> MakePulseBackend();
std::unique_ptr<AudioBackend> MakeSdlBackend();

}  // namespace platform
