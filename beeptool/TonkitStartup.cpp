// SPDX-License-Identifier: GPL-3.0-or-later
#include "beeptool/TonkitStartup.h"

#include <optional>
#include <string_view>

#include "common/IntegerText.h"

namespace {

constexpr std::int32_t kDefaultServiceWaitMs = 500;
constexpr std::int32_t kDefaultLengthMs = 1000;
constexpr std::uint32_t kErrorBeepHz = 440;
constexpr std::uint32_t kErrorBeepMs = 150;

// Drops every byte up to 32 (space and control characters) from both ends. Bytes above 127 are
// kept.
std::string_view TrimBlanksAndControls(std::string_view text) {
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= 32) text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= 32) text.remove_suffix(1);
    return text;
}

// "/F" or "/f" at the start. The rest is the wait in ms: "/F200" gives 200, while "/F", or text
// that does not convert, gives 500.
bool IsServiceSwitch(std::string_view trimmed) {
    return trimmed.size() >= 2 && trimmed[0] == '/' && (trimmed[1] == 'F' || trimmed[1] == 'f');
}

// The value of `text`, or -1 after reporting it as invalid under `what`.
std::int32_t ConvertOrReport(const std::string& text, const char* what, TTonkitSystem& system) {
    if (const std::optional<std::int32_t> value = TryStrToInt(text)) return *value;
    system.WriteLine(std::string("[Tonkit] (ERROR) ") + what + " " + text + " は、無効な値です。");
    return -1;
}

}  // namespace

TTonkitMode RunTonkitCommandLine(const std::vector<std::string>& arguments, TTonkitSystem& system) {
    std::string frequencyText;
    std::string lengthText;
    std::int32_t frequency = 0;
    std::int32_t length = 0;
    bool askForService = false;
    std::int32_t serviceWait = kDefaultServiceWaitMs;

    for (const std::string& argument : arguments) {
        const std::string_view trimmed = TrimBlanksAndControls(argument);
        if (IsServiceSwitch(trimmed)) {
            askForService = true;
            // A negative wait would be an endless one once taken as unsigned.
            const std::optional<std::int32_t> wait = TryStrToInt(trimmed.substr(2));
            serviceWait = wait && *wait >= 0 ? *wait : kDefaultServiceWaitMs;
        } else if (frequencyText.empty()) {
            frequencyText = argument;
        } else {
            lengthText = argument;
        }
    }

    // An invalid value becomes -1. A typed negative value stays negative, so both reach the error
    // beep below.
    if (!frequencyText.empty()) frequency = ConvertOrReport(frequencyText, "周波数", system);
    if (!lengthText.empty()) length = ConvertOrReport(lengthText, "長さ", system);

    // The service is asked for and waited for before any beep, including the error beep.
    if (askForService) {
        system.StartBeepService();
        system.Sleep(std::uint32_t(serviceWait));
    }
    // Bad input gets a short 440 Hz beep, followed by a sleep of the same 150 ms.
    if (frequency < 0 || length < 0) {
        system.PlayBeep(kErrorBeepHz, kErrorBeepMs);
        system.Sleep(kErrorBeepMs);
        return TTonkitMode::Done;
    }
    if (frequency > 0) {
        // A missing length or 0 means 1000 ms.
        if (length == 0) length = kDefaultLengthMs;
        system.PlayBeep(std::uint32_t(frequency), std::uint32_t(length));
        system.Sleep(std::uint32_t(length));
        return TTonkitMode::Done;
    }
    // No frequency, or 0, opens the window. A length given on its own is ignored.
    return TTonkitMode::Window;
}
