// SPDX-License-Identifier: GPL-3.0-or-later
// Wave files are decoded to mono at the output rate; what cannot be decoded plays the default.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/WaveCache.h"

namespace {

namespace fs = std::filesystem;
constexpr int kRate = 48000;

class WaveFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test gets its own directory, named from the run's random seed and the test name, so
        // runs and tests never share files; TearDown removes it with everything written into it.
        dir_ = fs::temp_directory_path() /
               ("zumbira-wave-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // A constant-level stereo file: easy to recognise after mixing down and resampling.
    std::string WriteWave(const std::string& name, int rate, int frames, float level) {
        const std::string path = (dir_ / name).string();
        SF_INFO info{};
        info.samplerate = rate;
        info.channels = 2;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
        // Interleaved stereo: frames * 2 samples, both channels at the same level, so the mono mix
        // is expected to keep that level.
        std::vector<float> data(std::size_t(frames) * 2, level);
        sf_writef_float(file, data.data(), frames);
        sf_close(file);
        return path;
    }

    fs::path dir_;
};

TEST_F(WaveFiles, DecodesToMonoAtTheOutputRate) {
    const std::string path = WriteWave("knock.wav", 44100, 4410, 0.5f);
    platform::WaveCache cache(kRate);
    const platform::PcmBuffer* pcm = cache.Get(path);
    ASSERT_NE(pcm, cache.DefaultClick());
    // 4410 frames at 44100 Hz is 0.1 s, which is 4800 frames at 48000 Hz; the 16-frame tolerance
    // allows for resampler edges.
    EXPECT_NEAR(double(pcm->frames), 4800.0, 16.0);
    // The middle sample is sampled, away from any ramp at the start or end of resampling.
    EXPECT_NEAR(pcm->samples[pcm->frames / 2], 0.5, 0.01);
}

TEST_F(WaveFiles, WhatCannotBePlayedGivesTheDefaultClick) {
    const std::string garbage = (dir_ / "garbage.wav").string();
    std::ofstream(garbage) << "RIFF but not really a wave file";
    const std::string empty = (dir_ / "empty.wav").string();
    std::ofstream{empty};
    platform::WaveCache cache(kRate);
    // Covers an empty name, a missing path, non-wave bytes, a zero-byte file and a directory.
    for (const std::string& name :
         {std::string(), (dir_ / "missing.wav").string(), garbage, empty, dir_.string()}) {
        EXPECT_EQ(cache.Get(name), cache.DefaultClick()) << "'" << name << "'";
    }
}

TEST_F(WaveFiles, AChangedFileIsDecodedAgainAndTheOldSamplesStayValid) {
    const std::string path = WriteWave("beat.wav", kRate, 480, 0.25f);
    platform::WaveCache cache(kRate);
    const platform::PcmBuffer* first = cache.Get(path);
    EXPECT_EQ(cache.Get(path), first) << "unchanged: no second decode";
    // The same path is rewritten with twice the frames and another level, so both size and content
    // change.
    WriteWave("beat.wav", kRate, 960, 0.75f);
    const platform::PcmBuffer* second = cache.Get(path);
    ASSERT_NE(second, first);
    EXPECT_EQ(second->frames, 960u);
    // The mixer may still be playing the old samples.
    EXPECT_NEAR(first->samples[0], 0.25, 0.01);
}

TEST(DefaultClick, IsShortWithASharpOnsetAndNoClipping) {
    const std::vector<float> click = platform::WaveCache::MakeDefaultClick(kRate);
    // At 48000 Hz the limit is 2400 samples, or 50 ms.
    EXPECT_LE(click.size(), std::size_t(kRate / 20));
    float peak = 0;
    std::size_t peakAt = 0;
    for (std::size_t i = 0; i < click.size(); ++i) {
        if (std::abs(click[i]) > peak) {
            peak = std::abs(click[i]);
            peakAt = i;
        }
    }
    EXPECT_LT(peak, 1.0f);
    EXPECT_GT(peak, 0.5f);
    // kRate / 1000 is 48 samples, one millisecond.
    EXPECT_LT(peakAt, std::size_t(kRate / 1000)) << "the attack peaks within a millisecond";
}

}  // namespace
