// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/PracticeSettings.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <system_error>

#include "platform/ProfileFile.h"

namespace {
// A bar of the longest metre has seven beats; a hand-written line longer than a few bars is cut.
constexpr std::size_t kMaxAccents = 16;
// Every key, in the order a save writes them; exactly one of the three members is set.
struct Key {
    const char* name;
    int TPracticeSettings::*number;
    bool TPracticeSettings::*flag;
    std::string TPracticeSettings::*text;
};
using S = TPracticeSettings;
// One table drives Read, Present and Write, so a key listed here is read, detected and saved
// alike.
const Key kKeys[] = {
    {"CountIn", &S::CountIn, nullptr, nullptr},
    {"Trainer", nullptr, &S::Trainer, nullptr},
    {"TrainerStart", &S::TrainerStart, nullptr, nullptr},
    {"TrainerTarget", &S::TrainerTarget, nullptr, nullptr},
    {"TrainerStep", &S::TrainerStep, nullptr, nullptr},
    {"TrainerEvery", &S::TrainerEvery, nullptr, nullptr},
    {"TrainerUnit", &S::TrainerUnit, nullptr, nullptr},
    {"TrainerLoop", nullptr, &S::TrainerLoop, nullptr},
    {"MutedBars", nullptr, &S::MutedBars, nullptr},
    {"PlayBars", &S::PlayBars, nullptr, nullptr},
    {"MuteBars", &S::MuteBars, nullptr, nullptr},
    {"MuteLamps", nullptr, &S::MuteLamps, nullptr},
    {"RandomMute", &S::RandomMute, nullptr, nullptr},
    {"Accents", nullptr, nullptr, &S::Accents},
    {"ShowClock", nullptr, &S::ShowClock, nullptr},
    {"SessionLog", nullptr, &S::SessionLog, nullptr},
};
}  // namespace

bool TPracticeSettings::ChangesClicks() const {
    // ShowClock and SessionLog are left out, since they change no click.
    return CountIn > 0 || Trainer || MutedBars || RandomMute > 0 || !Accents.empty();
}

std::string TPracticeSettings::NormalizedAccents(std::string_view text) {
    std::string out;
    // "a, s x" gives "ASN".
    for (char c : text) {
        // Spaces and commas only separate the letters of a hand-written line.
        if (c == ' ' || c == '\t' || c == ',') continue;
        // Separators are skipped before this check, so trailing spaces never count. The
        // seventeenth letter ends the loop.
        if (out.size() == kMaxAccents) break;
        const char up = char(std::toupper(static_cast<unsigned char>(c)));
        // Digits and any punctuation other than the comma become N as well.
        out += up == 'A' || up == 'S' ? up : 'N';
    }
    return out;
}

// Applying it twice gives the same result, so callers that sanitize again, such as TrainerSteps,
// lose nothing. An out-of-range TrainerUnit such as 5 becomes 0.
TPracticeSettings TPracticeSettings::Sanitized() const {
    TPracticeSettings s = *this;
    s.CountIn = std::clamp(CountIn, 0, kMaxCountIn);
    s.TrainerStart = std::clamp(TrainerStart, kMinTempo, kMaxTempo);
    s.TrainerTarget = std::clamp(TrainerTarget, kMinTempo, kMaxTempo);
    // A step of at least 1 keeps the trainer's divisions by TrainerStep from dividing by zero.
    s.TrainerStep = std::clamp(TrainerStep, 1, kMaxTempo);
    s.TrainerEvery = std::clamp(TrainerEvery, 1, kMaxEvery);
    s.TrainerUnit = TrainerUnit == 1 ? 1 : 0;
    s.PlayBars = std::clamp(PlayBars, 1, kMaxBars);
    s.MuteBars = std::clamp(MuteBars, 0, kMaxBars);
    s.RandomMute = std::clamp(RandomMute, 0, 100);
    s.Accents = NormalizedAccents(Accents);
    return s;
}

namespace {
// These keys are written by hand as often as by the program, with a comment after the value
// ("CountIn=1   ; bars of count-in"): the comment and the spaces before it are no part of it.
std::string ReadValue(const platform::ProfileFile& file, std::string_view section,
                      std::string_view key, bool* present) {
    std::optional<std::string> found = file.Find(section, key);
    *present = found.has_value();
    if (!found) return {};
    std::string value = std::move(*found);
    // The first ';' anywhere ends the value, so no value read here can hold one: "CountIn=1   ;
    // bars" gives "1". Leading spaces are not trimmed here.
    if (const std::size_t comment = value.find(';'); comment != std::string::npos) {
        value.erase(comment);
    }
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.pop_back();
    return value;
}

void ReadInt(const platform::ProfileFile& file, std::string_view section, std::string_view key,
             int& into) {
    bool present = false;
    const std::string text = ReadValue(file, section, key, &present);
    int value = 0;
    const char* end = text.data() + text.size();
    // A leading '+' is skipped by hand, since from_chars rejects it; "-3" parses.
    const char* begin = text.data() + (!text.empty() && text[0] == '+' ? 1 : 0);
    const auto [stop, error] = std::from_chars(begin, end, value);
    // The value is kept only when the whole text is an integer in range. "12x", "", "+" and
    // "99999999999" leave `into` unchanged.
    if (present && error == std::errc() && stop == end && begin != end) into = value;
}

void ReadFlag(const platform::ProfileFile& file, std::string_view section, std::string_view key,
              bool& into) {
    // Starting from the current value means a text that does not parse keeps the default. Any
    // nonzero number is true, and words such as "true" do not parse.
    int value = into ? 1 : 0;
    ReadInt(file, section, key, value);
    into = value != 0;
}
}  // namespace

TPracticeSettings TPracticeSettings::Read(const platform::ProfileFile& file,
                                          std::string_view section) {
    // Starts from the defaults, so a missing or unreadable key keeps its default. The result is
    // sanitized, so hand-written values outside their ranges are clamped.
    TPracticeSettings s;
    for (const Key& key : kKeys) {
        if (key.number != nullptr) {
            ReadInt(file, section, key.name, s.*key.number);
        } else if (key.flag != nullptr) {
            ReadFlag(file, section, key.name, s.*key.flag);
        } else {
            bool present = false;
            const std::string text = ReadValue(file, section, key.name, &present);
            // A present but empty value is taken, so "Accents=" clears the accents.
            if (present) s.*key.text = text;
        }
    }
    return s.Sanitized();
}

bool TPracticeSettings::Present(const platform::ProfileFile& file, std::string_view section) {
    for (const Key& key : kKeys) {
        // Returns at the first key found, whether or not its value would parse.
        if (file.Find(section, key.name)) return true;
    }
    return false;
}

void TPracticeSettings::Write(platform::ProfileEdit& edit, std::string_view section) const {
    for (const Key& key : kKeys) {
        if (key.number != nullptr) {
            // Values are written as they stand, without sanitizing.
            edit.WriteInteger(section, key.name, this->*key.number);
        } else if (key.flag != nullptr) {
            edit.WriteBool(section, key.name, this->*key.flag);
        } else {
            edit.WriteString(section, key.name, this->*key.text);
        }
    }
}
