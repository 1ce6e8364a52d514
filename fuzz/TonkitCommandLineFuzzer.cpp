// SPDX-License-Identifier: GPL-3.0-or-later
// The beep tool's command line and its number conversion. The input is the argument list, its
// arguments separated by NUL bytes. A recording system stands in for the sound, the sleeps and
// the standard output, so nothing sounds and nothing waits.
#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "beeptool/TonkitStartup.h"
#include "common/IntegerText.h"
#include "fuzz/FuzzCheck.h"

namespace {

struct Event {
    enum Kind { Beep, Sleep, Service, Line } kind;
    std::uint32_t first = 0;
    std::uint32_t second = 0;
    std::string line;
};

class RecordingSystem : public TTonkitSystem {
  public:
    std::vector<Event> events;

    void PlayBeep(std::uint32_t frequencyHz, std::uint32_t lengthMs) override {
        events.push_back({Event::Beep, frequencyHz, lengthMs, {}});
    }
    void Sleep(std::uint32_t milliseconds) override {
        events.push_back({Event::Sleep, milliseconds, 0, {}});
    }
    void StartBeepService() override { events.push_back({Event::Service, 0, 0, {}}); }
    void WriteLine(const std::string& line) override {
        events.push_back({Event::Line, 0, 0, line});
    }
};

std::vector<std::string> SplitAtNul(std::string_view input) {
    std::vector<std::string> parts;
    if (input.empty()) return parts;
    for (;;) {
        const std::size_t nul = input.find('\0');
        parts.emplace_back(input.substr(0, nul));
        if (nul == std::string_view::npos) return parts;
        input.remove_prefix(nul + 1);
    }
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The conversion as its header describes it, worked out through from_chars on 64 bits.
std::optional<std::int32_t> ReferenceStrToInt(std::string_view text) {
    const std::size_t start = text.find_first_not_of(' ');
    if (start == std::string_view::npos) return std::nullopt;
    text.remove_prefix(start);
    const bool negative = text.front() == '-';
    if (text.front() == '+' || text.front() == '-') text.remove_prefix(1);
    int base = 10;
    for (std::string_view prefix : {"0x", "0X", "$", "x", "X"}) {
        if (text.starts_with(prefix)) {
            text.remove_prefix(prefix.size());
            base = 16;
            break;
        }
    }
    if (text.empty()) return std::nullopt;
    if (!std::all_of(text.begin(), text.end(), base == 16 ? IsHexDigit : IsDigit)) {
        return std::nullopt;
    }
    while (text.size() > 1 && text.front() == '0') text.remove_prefix(1);
    if (text.size() > (base == 16 ? 8u : 10u)) return std::nullopt;
    std::int64_t magnitude = 0;
    std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
    if (base == 16) {
        const auto bits = std::uint32_t(negative ? -magnitude : magnitude);
        return std::int32_t(bits);
    }
    const std::int64_t value = negative ? -magnitude : magnitude;
    if (value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::int32_t>::max()) {
        return std::nullopt;
    }
    return std::int32_t(value);
}

void CheckConversion(const std::string& text, bool withThrowing) {
    const std::optional<std::int32_t> value = TryStrToInt(text);
    FUZZ_CHECK(value == ReferenceStrToInt(text));
    // Throwing is slow under the sanitizers, so only one argument of each input takes that path.
    if (!withThrowing) return;
    bool threw = false;
    try {
        FUZZ_CHECK(StrToInt(text) == *value);
    } catch (const EConvertError&) {
        threw = true;
    }
    FUZZ_CHECK(threw == !value.has_value());
}

bool IsErrorLine(const std::string& line, const std::vector<std::string>& arguments) {
    for (const std::string& argument : arguments) {
        for (const char* what : {"周波数", "長さ"}) {
            if (line == std::string("[Tonkit] (ERROR) ") + what + " " + argument + " は、無効な値です。") {
                return true;
            }
        }
    }
    return false;
}

constexpr std::uint32_t kLongestWait = std::numeric_limits<std::int32_t>::max();

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::string> arguments =
        SplitAtNul(std::string_view(reinterpret_cast<const char*>(data), size));
    for (std::size_t i = 0; i < arguments.size(); ++i) CheckConversion(arguments[i], i == 0);

    RecordingSystem system;
    const TTonkitMode mode = RunTonkitCommandLine(arguments, system);
    const std::vector<Event>& events = system.events;

    // Error lines first, one for the frequency and one for the length at most.
    std::size_t at = 0;
    while (at < events.size() && events[at].kind == Event::Line) {
        FUZZ_CHECK(IsErrorLine(events[at].line, arguments));
        ++at;
    }
    const std::size_t errors = at;
    FUZZ_CHECK(errors <= 2);
    // Then the service, with a wait that ends.
    if (at < events.size() && events[at].kind == Event::Service) {
        FUZZ_CHECK(at + 1 < events.size() && events[at + 1].kind == Event::Sleep);
        FUZZ_CHECK(events[at + 1].first <= kLongestWait);
        at += 2;
    }
    // Then one beep and a wait as long as it, or nothing when the window opens.
    if (mode == TTonkitMode::Window) {
        FUZZ_CHECK(errors == 0);
        FUZZ_CHECK(at == events.size());
        return 0;
    }
    FUZZ_CHECK(at + 2 == events.size());
    const Event& beep = events[at];
    const Event& wait = events[at + 1];
    FUZZ_CHECK(beep.kind == Event::Beep && wait.kind == Event::Sleep);
    FUZZ_CHECK(beep.first > 0 && beep.first <= kLongestWait);
    FUZZ_CHECK(beep.second > 0 && beep.second <= kLongestWait);
    FUZZ_CHECK(wait.first == beep.second);
    if (errors > 0) FUZZ_CHECK(beep.first == 440 && beep.second == 150);
    return 0;
}
