// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Named presets of pattern, tempo, sound, accents and practice settings, kept in order as a set
// list in the settings file: "[Presets]" holds Count (and Current, the one last chosen), each
// preset a section "[Preset1]", "[Preset2]", ... of its own. A preset removed leaves its old
// last section behind unread (the file format deletes nothing); Count says how many count.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/PracticeSettings.h"

struct TPreset {
    std::string Name;
    std::int32_t Pattern = 2;
    std::int32_t Speed = 120;
    bool SystemBeep = false;
    std::string HighWave;
    std::string LowWave;
    std::int32_t HighFreq = 880;
    std::int32_t LowFreq = 440;
    TPracticeSettings Practice;

    friend bool operator==(const TPreset&, const TPreset&) = default;
};

struct TPresetList {
    static constexpr int kMaxPresets = 200;

    std::vector<TPreset> Presets;
    int Current = -1;  // index of the preset last chosen, -1: none

    // A name the list can keep: not empty, no spaces at either end (the file drops them), no
    // control characters (a line break would end the line in the file).
    static bool ValidName(const std::string& name);
    // The index of the preset called `name` (names match exactly), or nothing.
    std::optional<int> Find(const std::string& name) const;
    // Adds the preset, or replaces the one of the same name in its place; returns its index.
    // A list that is full takes no new name, and no invalid name is taken (returns nothing).
    std::optional<int> Put(const TPreset& preset);
    // Removes the preset at `index`; Current follows the list.
    void Remove(int index);
    // Moves the preset at `index` one place up (-1) or down (+1); Current follows it.
    void Move(int index, int by);
    // The index `by` steps from Current, wrapping at either end; nothing for an empty list.
    std::optional<int> Step(int by) const;

    // Reads the list from the settings file; a file without presets gives an empty list.
    // Any thread.
    static TPresetList Read(const std::filesystem::path& file);
    // Replaces the list in the settings file with one atomic write; false when the file cannot
    // be written (it is then left as it was). Any thread.
    bool Write(const std::filesystem::path& file) const;
};
