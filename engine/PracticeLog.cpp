// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/PracticeLog.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <system_error>

// Any run still going is replaced without adding to total_. Both tempo bounds start at the
// starting tempo, so NoteTempo can only widen the range from there.
void TPracticeClock::Start(platform::Moment now, std::time_t wallNow, int tempo) {
    running_ = true;
    startedAt_ = now;
    run_ = Run{wallNow, 0, tempo, tempo};
}

void TPracticeClock::NoteTempo(int tempo) {
    // Ignored while stopped, so a tempo set between runs never reaches the next run's range.
    if (!running_) return;
    run_.MinTempo = std::min(run_.MinTempo, tempo);
    run_.MaxTempo = std::max(run_.MaxTempo, tempo);
}

std::optional<TPracticeClock::Run> TPracticeClock::Stop(platform::Moment now) {
    if (!running_) return std::nullopt;
    running_ = false;
    // Clamped at zero in case `now` is earlier than the start. Adding the length to total_ here is
    // what lets Total count finished runs.
    run_.Length = std::max<platform::Moment>(0, now - startedAt_);
    total_ += run_.Length;
    return run_;
}

platform::Moment TPracticeClock::Total(platform::Moment now) const {
    // Finished runs plus the part of the current run so far; when stopped, only total_.
    return total_ + (running_ ? std::max<platform::Moment>(0, now - startedAt_) : 0);
}

std::string TPracticeClock::Format(platform::Moment length) {
    // Whole seconds, rounded down; a negative length shows as 0:00. Example: 3725 s gives 3725 /
    // 3600 = 1, 3725 / 60 % 60 = 2, 3725 % 60 = 5, so "1:02:05"; 125 s gives "2:05".
    const long long seconds = std::max<platform::Moment>(0, length) / platform::kNsPerSecond;
    char text[32];
    if (seconds >= 3600) {
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60,
                      seconds % 60);
    } else {
        std::snprintf(text, sizeof text, "%lld:%02lld", seconds / 60, seconds % 60);
    }
    return text;
}

std::filesystem::path TPracticeLog::DefaultPath() {
    const char* data = std::getenv("XDG_DATA_HOME");
    std::filesystem::path base;
    // A relative XDG_DATA_HOME is to be ignored, as the XDG base directories say.
    if (data != nullptr && data[0] == '/') {
        base = data;
    } else {
        const char* home = std::getenv("HOME");
        // With HOME unset too, the path falls back to one relative to the current directory.
        base = std::filesystem::path(home != nullptr ? home : ".") / ".local" / "share";
    }
    return base / "zumbira-metronome" / "practice-log.csv";
}

std::string TPracticeLog::Line(const TPracticeClock::Run& run) {
    std::tm local{};
    localtime_r(&run.Started, &local);
    char when[32];
    std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &local);
    char line[96];
    // Length in ns over minutes in ns, with one decimal. Example: 90 s gives 1.5, so a run at
    // 100..120 bpm adds "2024-…,1.5,100,120" with its local date and time first.
    std::snprintf(line, sizeof line, "%s,%.1f,%d,%d\n", when,
                  double(run.Length) / double(60 * platform::kNsPerSecond), run.MinTempo,
                  run.MaxTempo);
    return line;
}

bool TPracticeLog::Append(const std::filesystem::path& file, const TPracticeClock::Run& run) {
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    if (error) return false;
    // Checked before fopen in append mode, which creates the file, so the header line goes only
    // into a file that did not exist yet.
    const bool fresh = !std::filesystem::exists(file, error);
    std::FILE* out = std::fopen(file.c_str(), "a");
    if (out == nullptr) return false;
    const std::string text = (fresh ? std::string("date,minutes,min_bpm,max_bpm\n") : "") + Line(run);
    const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    // fclose is checked as well, since buffered data can fail to reach the file at close; the
    // result is true only when both the write and the close succeeded.
    return std::fclose(out) == 0 && written;
}
