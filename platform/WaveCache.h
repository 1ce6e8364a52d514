// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Wave files decoded once to mono samples at the output rate and kept, so a click only looks
// its file up. A file is decoded again when its size or modification time changes.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/SoundMixer.h"

namespace platform {

class WaveCache {
public:
    // Any thread.
    explicit WaveCache(int rate);

    // The decoded file, or the built-in default click when the name is empty or the file is
    // missing or cannot be decoded. The result stays valid for the cache's lifetime.
    // Any thread but the audio callback (may read and decode the file).
    const PcmBuffer* Get(const std::string& path);
    const PcmBuffer* DefaultClick() const { return &defaultClick_.pcm; }

    // Decodes a file to mono float at `rate`; empty when it cannot be read. Any thread.
    static std::vector<float> Decode(const std::string& path, int rate);
    // The built-in click: a short damped two-tone knock with a sharp onset. Any thread.
    static std::vector<float> MakeDefaultClick(int rate);

private:
    struct Entry {
        std::vector<float> samples;
        PcmBuffer pcm;
        std::int64_t size = -1;
        std::int64_t mtimeNs = 0;
        bool decoded = false;
    };
    static void Publish(Entry& entry);

    const int rate_;
    Entry defaultClick_;
    std::mutex mutex_;
    std::map<std::string, std::unique_ptr<Entry>> entries_;
    // Entries replaced after a file changed. The mixer may still be playing them, and it must
    // never free memory, so they live as long as the cache.
    std::vector<std::unique_ptr<Entry>> retired_;
};

}  // namespace platform
