// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/PracticeSettings.h"

#include <algorithm>
#include <cctype>

#include "platform/ProfileFile.h"

namespace {
// A bar of the longest metre has seven beats; a hand-written line longer than a few bars is cut.
constexpr std::size_t kMaxAccents = 16;
constexpr const char* kKeys[] = {"CountIn",    "Trainer",   "TrainerStart", "TrainerTarget",
                                 "TrainerStep", "TrainerEvery", "TrainerUnit", "TrainerLoop",
                                 "MutedBars",  "PlayBars",  "MuteBars",     "MuteLamps",
                                 "RandomMute", "Accents",   "ShowClock",    "SessionLog"};
}  // namespace

bool TPracticeSettings::ChangesClicks() const {
    return CountIn > 0 || Trainer || MutedBars || RandomMute > 0 || !Accents.empty();
}

std::string TPracticeSettings::NormalizedAccents(std::string_view text) {
    std::string out;
    for (char c : text.substr(0, std::min(text.size(), kMaxAccents))) {
        const char up = char(std::toupper(static_cast<unsigned char>(c)));
        out += up == 'A' || up == 'S' ? up : 'N';
    }
    return out;
}

TPracticeSettings TPracticeSettings::Sanitized() const {
    TPracticeSettings s = *this;
    s.CountIn = std::clamp(CountIn, 0, kMaxCountIn);
    s.TrainerStart = std::clamp(TrainerStart, kMinTempo, kMaxTempo);
    s.TrainerTarget = std::clamp(TrainerTarget, kMinTempo, kMaxTempo);
    s.TrainerStep = std::clamp(TrainerStep, 1, kMaxTempo);
    s.TrainerEvery = std::clamp(TrainerEvery, 1, kMaxEvery);
    s.TrainerUnit = TrainerUnit == 1 ? 1 : 0;
    s.PlayBars = std::clamp(PlayBars, 1, kMaxBars);
    s.MuteBars = std::clamp(MuteBars, 0, kMaxBars);
    s.RandomMute = std::clamp(RandomMute, 0, 100);
    s.Accents = NormalizedAccents(Accents);
    return s;
}

TPracticeSettings TPracticeSettings::Read(const platform::ProfileFile& file,
                                          std::string_view section) {
    const TPracticeSettings d;
    TPracticeSettings s;
    s.CountIn = file.ReadInteger(section, "CountIn", d.CountIn);
    s.Trainer = file.ReadBool(section, "Trainer", d.Trainer);
    s.TrainerStart = file.ReadInteger(section, "TrainerStart", d.TrainerStart);
    s.TrainerTarget = file.ReadInteger(section, "TrainerTarget", d.TrainerTarget);
    s.TrainerStep = file.ReadInteger(section, "TrainerStep", d.TrainerStep);
    s.TrainerEvery = file.ReadInteger(section, "TrainerEvery", d.TrainerEvery);
    s.TrainerUnit = file.ReadInteger(section, "TrainerUnit", d.TrainerUnit);
    s.TrainerLoop = file.ReadBool(section, "TrainerLoop", d.TrainerLoop);
    s.MutedBars = file.ReadBool(section, "MutedBars", d.MutedBars);
    s.PlayBars = file.ReadInteger(section, "PlayBars", d.PlayBars);
    s.MuteBars = file.ReadInteger(section, "MuteBars", d.MuteBars);
    s.MuteLamps = file.ReadBool(section, "MuteLamps", d.MuteLamps);
    s.RandomMute = file.ReadInteger(section, "RandomMute", d.RandomMute);
    s.Accents = file.ReadString(section, "Accents", d.Accents);
    s.ShowClock = file.ReadBool(section, "ShowClock", d.ShowClock);
    s.SessionLog = file.ReadBool(section, "SessionLog", d.SessionLog);
    return s.Sanitized();
}

bool TPracticeSettings::Present(const platform::ProfileFile& file, std::string_view section) {
    // A value no key can hold: a line break ends a value in the file.
    constexpr std::string_view kAbsent = "\n";
    for (const char* key : kKeys) {
        if (file.ReadString(section, key, kAbsent) != kAbsent) return true;
    }
    return false;
}

void TPracticeSettings::Write(platform::ProfileEdit& edit, std::string_view section) const {
    edit.WriteInteger(section, "CountIn", CountIn);
    edit.WriteBool(section, "Trainer", Trainer);
    edit.WriteInteger(section, "TrainerStart", TrainerStart);
    edit.WriteInteger(section, "TrainerTarget", TrainerTarget);
    edit.WriteInteger(section, "TrainerStep", TrainerStep);
    edit.WriteInteger(section, "TrainerEvery", TrainerEvery);
    edit.WriteInteger(section, "TrainerUnit", TrainerUnit);
    edit.WriteBool(section, "TrainerLoop", TrainerLoop);
    edit.WriteBool(section, "MutedBars", MutedBars);
    edit.WriteInteger(section, "PlayBars", PlayBars);
    edit.WriteInteger(section, "MuteBars", MuteBars);
    edit.WriteBool(section, "MuteLamps", MuteLamps);
    edit.WriteInteger(section, "RandomMute", RandomMute);
    edit.WriteString(section, "Accents", Accents);
    edit.WriteBool(section, "ShowClock", ShowClock);
    edit.WriteBool(section, "SessionLog", SessionLog);
}
