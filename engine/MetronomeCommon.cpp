// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/MetronomeCommon.h"

#include <algorithm>
#include <array>
#include <numeric>
#include <utility>
#include <string_view>

TClickList* ClickList = nullptr;

namespace {

// The six kinds of click: which lamp (by BuildCycle argument), which bar, which sound.
enum class Kind { AL, AR, LH, LL, RH, RL };

struct KindShape {
    int lamp;  // 0-based BuildCycle argument
    int bar;
    bool high;
};

constexpr KindShape ShapeOf(Kind kind) {
    switch (kind) {
        case Kind::AL: return {0, 4, true};
        case Kind::AR: return {1, 5, true};
        case Kind::LH: return {2, 4, true};
        case Kind::LL: return {2, 4, false};
        case Kind::RH: return {3, 5, true};
        case Kind::RL: return {3, 5, false};
    }
    return {2, 4, false};
}

using enum Kind;
// Metres swing the pendulum on every beat with the accent lamp on the first beat of a bar; odd
// metres span two bars so the second bar starts on the right. Subdivisions stay on one side for
// a whole beat: high on the beat, low inside it.
const std::array<std::vector<Kind>, 10> kCycles = {{
    {AL, RL},
    {AL, RL, LL, AR, LL, RL},
    {AL, RL, LL, RL},
    {AL, RL, LL, RL, LL, AR, LL, RL, LL, RL},
    {AL, RL, LL, RL, LL, RL},
    {AL, RL, LL, RL, LL, RL, LL, AR, LL, RL, LL, RL, LL, RL},
    {LH, LL, RH, RL},
    {LH, LL, LL, RH, RL, RL},
    {LH, LL, LL, LL, RH, RL, RL, RL},
    {LL, RL},
}};

constexpr std::int64_t kNsPerMinute = 60'000'000'000;

bool IsLeft(Kind kind) { return kind == AL || kind == LH || kind == LL; }

// A beat's first click under an accent letter: A lights its side's accent lamp with the high
// sound; N takes an accented click down to its side's low one and leaves the others as the
// pattern has them; S keeps the click (the practice run silences it).
Kind AccentedKind(Kind kind, char accent) {
    const bool left = IsLeft(kind);
    if (accent == 'A') return left ? AL : AR;
    if (accent == 'N' && (kind == AL || kind == AR)) return left ? LL : RL;
    return kind;
}

}  // namespace

TClickItem::TClickItem(TIndicator* indicator1, TIndicator* indicator2, std::string waveFile,
                       std::int32_t frequency, TPreparedWave prepared)
    : Indicator1(indicator1),
      Indicator2(indicator2),
      HasIndicator1(indicator1 != nullptr),
      HasIndicator2(indicator2 != nullptr),
      WaveFile(std::move(waveFile)),
      Frequency(frequency),
      Prepared(prepared) {}

void TClickItem::Fire(bool useBeep, bool silent, TClickSound& sound) const {
    ShowIndicators();
    Sound(useBeep, silent, sound);
}

void TClickItem::ShowIndicators() const {
    if (HasIndicator1) Indicator1->Show();
    if (HasIndicator2) Indicator2->Show();
}

void TClickItem::Sound(bool useBeep, bool silent, TClickSound& sound) const {
    if (silent) return;
    if (useBeep) {
        sound.Beep(Frequency, TClickList::kBeepLengthMs);
    } else {
        sound.PlayPrepared(WaveFile, Prepared);
    }
}

void TClickItem::HideIndicators() const {
    if (HasIndicator1) Indicator1->Hide();
    if (HasIndicator2) Indicator2->Hide();
}

void TClickItem::HideUnlessShared(const TClickItem& next) const {
    if (HasIndicator1 && Indicator1 != next.Indicator1) Indicator1->Hide();
    if (HasIndicator2 && Indicator2 != next.Indicator2) Indicator2->Hide();
}

TClickList::TClickList() : SoundOutput(&PlatformClickSound()) {}

std::int32_t TClickList::BuildCycle(TIndicator* leftAccent, TIndicator* rightAccent,
                                    TIndicator* left, TIndicator* right, TIndicator* leftBar,
                                    TIndicator* rightBar) {
    const std::array<TIndicator*, 6> indicators = {leftAccent, rightAccent, left,
                                                   right,      leftBar,     rightBar};
    for (TIndicator* indicator : indicators) {
        if (indicator != nullptr) indicator->Hide();
    }
    ClearCycle();
    // The two files are decoded now: no click, the first of the start included, reads the disk.
    const TPreparedWave high = SoundOutput->Prepare(HighWave);
    const TPreparedWave low = SoundOutput->Prepare(LowWave);
    const auto& cycle = kCycles[Pattern > 9 ? 9 : Pattern];
    for (Kind kind : cycle) {
        const KindShape shape = ShapeOf(kind);
        AddClick(indicators[shape.lamp], indicators[shape.bar], shape.high ? HighWave : LowWave,
                 shape.high ? HighFreq : LowFreq, shape.high ? high : low);
    }
    if (!Practice.Accents.empty()) {
        // The accents name beats of a bar: the cycle is laid out over whole bars, each beat's
        // first click taking the lamp and sound of its accent.
        const std::vector<Kind> base = cycle;
        const std::string accents = TPracticeSettings::NormalizedAccents(Practice.Accents);
        const std::size_t perBeat = std::size_t(Divisor());
        const std::size_t perBar = std::size_t(BeatsPerBar()) * perBeat;
        const std::size_t length = std::lcm(base.size(), perBar);
        ClearCycle();
        for (std::size_t i = 0; i < length; ++i) {
            Kind kind = base[i % base.size()];
            const std::size_t beat = (i % perBar) / perBeat;
            if (i % perBeat == 0 && beat < accents.size()) kind = AccentedKind(kind, accents[beat]);
            const KindShape shape = ShapeOf(kind);
            AddClick(indicators[shape.lamp], indicators[shape.bar],
                     shape.high ? HighWave : LowWave, shape.high ? HighFreq : LowFreq,
                     shape.high ? high : low);
        }
    }
    return GetInterval();
}

void TClickList::Tick() {
    beatsToNext_ = 1.0 / Divisor();
    if (practice_ != nullptr) {
        PracticeTick();
        return;
    }
    const int count = Count();
    if (count == 0) return;
    const TClickItem& current = *items_[CurrentIndex];
    const TClickItem& previous = *items_[CurrentIndex == 0 ? count - 1 : CurrentIndex - 1];
    previous.HideUnlessShared(current);
    current.Fire(SystemBeep.load(), Silent.load(), *SoundOutput);
    CurrentIndex = CurrentIndex + 1 == count ? 0 : CurrentIndex + 1;
}

void TClickList::PracticeTick() {
    const TPlannedClick click = practice_->Next();
    if (!(click.Period == lastPeriod_)) {
        lastPeriod_ = click.Period;
        nextPeriod_ = click.Period;
    }
    if (click.CountIn) {
        beatsToNext_ = 1;
        if (countIn_ != nullptr) countIn_->ShowCount(click.Count);
        countInShown_ = true;
        if (!Silent.load()) {
            SoundOutput->Beep(click.Count == 1 ? kCountInFirstHz : kCountInHz, kBeepLengthMs);
        }
        return;
    }
    if (countInShown_) {
        if (countIn_ != nullptr) countIn_->Hide();
        countInShown_ = false;
    }
    const int count = Count();
    if (count == 0) return;
    const TClickItem& current = *items_[CurrentIndex];
    const TClickItem& previous = *items_[CurrentIndex == 0 ? count - 1 : CurrentIndex - 1];
    if (click.Lights) {
        previous.HideUnlessShared(current);
        current.ShowIndicators();
    } else {
        previous.HideIndicators();
    }
    current.Sound(SystemBeep.load(), Silent.load() || !click.Sounds, *SoundOutput);
    CurrentIndex = CurrentIndex + 1 == count ? 0 : CurrentIndex + 1;
}

void TClickList::BeginPractice(TCountIndicator* countIn) {
    practice_.reset();
    countIn_ = countIn;
    countInShown_ = false;
    nextPeriod_.reset();
    lastPeriod_ = GetExactPeriod();
    if (!Practice.ChangesClicks()) return;
    practice_ = std::make_unique<TPracticeRun>(Practice, BeatsPerBar(), Divisor(), Speed);
}

void TClickList::EndPractice() {
    if (countInShown_ && countIn_ != nullptr) countIn_->Hide();
    countInShown_ = false;
    practice_.reset();
    nextPeriod_.reset();
}

std::optional<platform::ExactPeriod> TClickList::TakeNextPeriod() {
    return std::exchange(nextPeriod_, std::nullopt);
}

platform::ExactPeriod TClickList::SetPracticeTempo() {
    if (practice_ == nullptr) return GetExactPeriod();
    practice_->SetTempo(Speed);
    lastPeriod_ = practice_->CurrentPeriod();
    nextPeriod_.reset();
    return lastPeriod_;
}

std::int32_t TClickList::BeatsPerBar() const { return Pattern <= 5 ? Pattern + 2 : 4; }

std::int32_t TClickList::Divisor() const {
    switch (Pattern) {
        case 6: return 2;
        case 7: return 3;
        case 8: return 4;
        default: return 1;
    }
}

namespace {
// Clicks per minute. A tempo below 1 (only a hand-edited settings file can give one) counts as
// 1 instead of dividing by zero or going negative.
std::int64_t ClicksPerMinute(std::int32_t speed, std::int32_t divisor) {
    return std::max<std::int64_t>(1, std::int64_t(speed) * divisor);
}
}  // namespace

std::int32_t TClickList::GetInterval() const {
    // Half up, as Trunc(60000 / n + 0.5) does, in integers.
    const std::int64_t n = ClicksPerMinute(Speed, Divisor());
    return std::int32_t((120000 + n) / (2 * n));
}

platform::ExactPeriod TClickList::GetExactPeriod() const {
    return {kNsPerMinute, ClicksPerMinute(Speed, Divisor())};
}

void TClickList::ClearCycle() {
    items_.clear();
    CurrentIndex = 0;
}

int TClickList::AddClick(TIndicator* indicator1, TIndicator* indicator2,
                         const std::string& waveFile, std::int32_t frequency,
                         TPreparedWave prepared) {
    items_.push_back(
        std::make_unique<TClickItem>(indicator1, indicator2, waveFile, frequency, prepared));
    return Count() - 1;
}

const TClickItem* TClickList::ItemAt(int index) const {
    if (index < 0 || index >= Count()) return nullptr;
    return items_[index].get();
}

void InitializeMetronomeCommon() {
    if (ClickList != nullptr) return;
    ClickList = new TClickList();
    ClickList->LoadSettings();
    ClickList->LoadPracticeSettings();
    ClickList->LoadSyncSettings();
}

void FinalizeMetronomeCommon() {
    delete ClickList;
    ClickList = nullptr;
}
