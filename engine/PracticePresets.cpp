// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/PracticePresets.h"

#include <algorithm>

#include "platform/ProfileFile.h"

namespace {
// The section that holds Count and the 1-based Current.
constexpr const char* kList = "Presets";

// Sections are numbered from 1: index 0 is "Preset1".
std::string SectionOf(std::size_t index) { return "Preset" + std::to_string(index + 1); }
}  // namespace

bool TPresetList::ValidName(const std::string& name) {
    // Rejects empty names, leading or trailing spaces, and any control character or DEL (0x7F).
    if (name.empty() || name.front() == ' ' || name.back() == ' ') return false;
    return std::none_of(name.begin(), name.end(),
                        [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

std::optional<int> TPresetList::Find(const std::string& name) const {
    for (std::size_t i = 0; i < Presets.size(); ++i) {
        // Exact, case-sensitive comparison; the first match wins.
        if (Presets[i].Name == name) return int(i);
    }
    return std::nullopt;
}

std::optional<int> TPresetList::Put(const TPreset& preset) {
    if (!ValidName(preset.Name)) return std::nullopt;
    // A preset with an existing name replaces it in place, keeping its position and leaving
    // Current as it is. A new name is appended unless the list already holds kMaxPresets. An
    // invalid name gives nullopt.
    if (const std::optional<int> at = Find(preset.Name)) {
        Presets[std::size_t(*at)] = preset;
        return at;
    }
    if (int(Presets.size()) >= kMaxPresets) return std::nullopt;
    Presets.push_back(preset);
    return int(Presets.size()) - 1;
}

void TPresetList::Remove(int index) {
    if (index < 0 || index >= int(Presets.size())) return;
    Presets.erase(Presets.begin() + index);
    // Current keeps pointing at the same preset. Example: with Current 3, removing index 1 makes
    // it 2; removing the chosen preset itself leaves no choice (-1).
    if (Current == index) {
        Current = -1;
    } else if (Current > index) {
        --Current;
    }
}

void TPresetList::Move(int index, int by) {
    const int to = index + by;
    // A move that would leave the list does nothing. Current follows whichever of the two swapped
    // presets it pointed at.
    if (index < 0 || index >= int(Presets.size()) || to < 0 || to >= int(Presets.size())) return;
    std::swap(Presets[std::size_t(index)], Presets[std::size_t(to)]);
    if (Current == index) {
        Current = to;
    } else if (Current == to) {
        Current = index;
    }
}

std::optional<int> TPresetList::Step(int by) const {
    const int n = int(Presets.size());
    if (n == 0) return std::nullopt;
    // From no choice, forward starts at the first and backward at the last.
    if (Current < 0 || Current >= n) return by >= 0 ? 0 : n - 1;
    // Wraps both ways. Example: n = 4, Current 0, by -1 gives ((-1) % 4 + 4) % 4 = 3.
    return ((Current + by) % n + n) % n;
}

TPresetList TPresetList::Read(const std::filesystem::path& path) {
    const platform::ProfileFile file(path);
    TPresetList list;
    // A negative or oversized Count is held to 0..kMaxPresets.
    const int count = std::clamp(file.ReadInteger(kList, "Count", 0), 0, kMaxPresets);
    for (int i = 0; i < count; ++i) {
        const std::string section = SectionOf(std::size_t(i));
        TPreset p;
        p.Name = file.ReadString(section, "Name", "");
        // A name is what the list is stepped and chosen by; a nameless section is no preset.
        if (p.Name.empty() || list.Find(p.Name)) continue;
        // Out-of-range values are held to the valid ranges. Missing keys keep TPreset's defaults.
        p.Pattern = std::clamp(file.ReadInteger(section, "Pattern", p.Pattern), 0, 9);
        p.Speed = std::clamp(file.ReadInteger(section, "Speed", p.Speed), 1, 208);
        p.SystemBeep = file.ReadBool(section, "SystemBeep", p.SystemBeep);
        p.HighWave = file.ReadString(section, "High", p.HighWave);
        p.LowWave = file.ReadString(section, "Low", p.LowWave);
        p.HighFreq = file.ReadInteger(section, "HighFreq", p.HighFreq);
        p.LowFreq = file.ReadInteger(section, "LowFreq", p.LowFreq);
        p.Practice = TPracticeSettings::Read(file, section);
        list.Presets.push_back(p);
    }
    // Stored 1-based, so a missing key or 0 means no choice. The value is checked against the list
    // as read, after any skipped sections.
    const int current = file.ReadInteger(kList, "Current", 0) - 1;
    list.Current = current >= 0 && current < int(list.Presets.size()) ? current : -1;
    return list;
}

bool TPresetList::Write(const std::filesystem::path& path) const {
    platform::ProfileEdit edit(path);
    edit.WriteInteger(kList, "Count", int(Presets.size()));
    // Written 1-based, so no choice (-1) is stored as 0, which Read turns back into -1.
    edit.WriteInteger(kList, "Current", Current + 1);
    for (std::size_t i = 0; i < Presets.size(); ++i) {
        const TPreset& p = Presets[i];
        const std::string section = SectionOf(i);
        edit.WriteString(section, "Name", p.Name);
        edit.WriteInteger(section, "Pattern", p.Pattern);
        edit.WriteInteger(section, "Speed", p.Speed);
        edit.WriteBool(section, "SystemBeep", p.SystemBeep);
        edit.WriteString(section, "High", p.HighWave);
        edit.WriteString(section, "Low", p.LowWave);
        edit.WriteInteger(section, "HighFreq", p.HighFreq);
        edit.WriteInteger(section, "LowFreq", p.LowFreq);
        p.Practice.Write(edit, section);
    }
    // All writes go through one edit; the result reports whether Commit succeeded.
    return edit.Commit();
}
