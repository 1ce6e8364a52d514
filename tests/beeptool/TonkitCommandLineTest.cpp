// SPDX-License-Identifier: GPL-3.0-or-later
// The beep tool's command line against a recording fake: what is written, asked for, sounded
// and waited for, in order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "beeptool/TonkitStartup.h"

namespace {

// Implements each TTonkitSystem call by appending one string to events, so a single list keeps the
// order of beeps, waits, service starts and output lines. Beeps appear as "beep
// <frequency>/<length>", waits as "sleep <ms>", and output lines carry an "out " prefix.
class RecordingSystem : public TTonkitSystem {
  public:
    // Compared whole against Case::events, so an extra, missing or reordered call fails the case.
    std::vector<std::string> events;

    void PlayBeep(std::uint32_t frequencyHz, std::uint32_t lengthMs) override {
        events.push_back("beep " + std::to_string(frequencyHz) + "/" + std::to_string(lengthMs));
    }
    void Sleep(std::uint32_t milliseconds) override {
        events.push_back("sleep " + std::to_string(milliseconds));
    }
    void StartBeepService() override { events.push_back("service"); }
    void WriteLine(const std::string& line) override { events.push_back("out " + line); }
};

// The text is echoed exactly as given, trailing blanks and raw bytes included; for example, "440 "
// yields "周波数 440  は、…" with two spaces.
std::string FrequencyError(const std::string& text) {
    return "out [Tonkit] (ERROR) 周波数 " + text + " は、無効な値です。";
}
std::string LengthError(const std::string& text) {
    return "out [Tonkit] (ERROR) 長さ " + text + " は、無効な値です。";
}

// The beep and wait that follow rejected input. The negative cases and "$FFFFFFFF" expect it with
// no message line before it.
const std::vector<std::string> kErrorBeep = {"beep 440/150", "sleep 150"};

// Takes first by value and appends rest to that copy. For example, Then({FrequencyError("abc"),
// LengthError("def")}, kErrorBeep) gives four events, with both messages ahead of the single error
// beep.
std::vector<std::string> Then(std::vector<std::string> first,
                              const std::vector<std::string>& rest) {
    first.insert(first.end(), rest.begin(), rest.end());
    return first;
}

// mode defaults to Done, so only the cases that open the window name it.
struct Case {
    std::vector<std::string> arguments;
    std::vector<std::string> events;
    TTonkitMode mode = TTonkitMode::Done;
};

}  // namespace

// The table fixes the grammar. A lone frequency, or a length of 0, keeps 1000 ms. No arguments, or
// frequency 0, gives the window with no calls. "/F" starts the service, then waits 500 ms or the
// value given, so "$10" waits 16 ms. A later value replaces an earlier one, so "440 100 200 300"
// beeps for 300 ms.
TEST(TonkitCommandLine, Sequences) {
    const Case cases[] = {
        {{"440", "1000"}, {"beep 440/1000", "sleep 1000"}},
        {{"440"}, {"beep 440/1000", "sleep 1000"}},
        {{"440", "0"}, {"beep 440/1000", "sleep 1000"}},
        {{}, {}, TTonkitMode::Window},
        {{"0", "500"}, {}, TTonkitMode::Window},
        {{"440", "abc"}, Then({LengthError("abc")}, kErrorBeep)},
        {{"4x0"}, Then({FrequencyError("4x0")}, kErrorBeep)},
        {{"abc", "def"}, Then({FrequencyError("abc"), LengthError("def")}, kErrorBeep)},
        {{"-440", "500"}, kErrorBeep},
        {{"440", "-1"}, kErrorBeep},
        {{"/f"}, {"service", "sleep 500"}, TTonkitMode::Window},
        {{"/F2000", "440"}, {"service", "sleep 2000", "beep 440/1000", "sleep 1000"}},
        {{"440", "/F2000", "20"}, {"service", "sleep 2000", "beep 440/20", "sleep 20"}},
        {{"/Fast", "440"}, {"service", "sleep 500", "beep 440/1000", "sleep 1000"}},
        // A negative wait would sleep for weeks once taken as unsigned.
        {{"/F-1", "440", "20"}, {"service", "sleep 500", "beep 440/20", "sleep 20"}},
        {{"/F0", "440", "20"}, {"service", "sleep 0", "beep 440/20", "sleep 20"}},
        {{"/F$10", "440", "20"}, {"service", "sleep 16", "beep 440/20", "sleep 20"}},
        {{" \t/f300\r\n", "440", "20"}, {"service", "sleep 300", "beep 440/20", "sleep 20"}},
        {{"/F100", "/F", "440", "20"}, {"service", "sleep 500", "beep 440/20", "sleep 20"}},
        {{"/F", "-440"}, Then({"service", "sleep 500"}, kErrorBeep)},
        {{"440", "100", "200", "300"}, {"beep 440/300", "sleep 300"}},
        {{"$1B8", "1000"}, {"beep 440/1000", "sleep 1000"}},
        {{"0x1b8", "$14"}, {"beep 440/20", "sleep 20"}},
        {{"", "440", "20"}, {"beep 440/20", "sleep 20"}},
        // An empty later argument empties the length text, so nothing is converted.
        {{"440", "abc", ""}, {"beep 440/1000", "sleep 1000"}},
        {{" 440", "20"}, {"beep 440/20", "sleep 20"}},
        {{"440 ", "20"}, Then({FrequencyError("440 ")}, kErrorBeep)},
        {{" ", "20"}, Then({FrequencyError(" ")}, kErrorBeep)},
        {{"+"}, Then({FrequencyError("+")}, kErrorBeep)},
        {{"$"}, Then({FrequencyError("$")}, kErrorBeep)},
        {{"0x"}, Then({FrequencyError("0x")}, kErrorBeep)},
        {{"/"}, Then({FrequencyError("/")}, kErrorBeep)},
        {{"$100000000"}, Then({FrequencyError("$100000000")}, kErrorBeep)},
        {{"2147483648"}, Then({FrequencyError("2147483648")}, kErrorBeep)},
        {{"$FFFFFFFF"}, kErrorBeep},  // the pattern of -1
        {{"440", "2147483647"}, {"beep 440/2147483647", "sleep 2147483647"}},
        {{"1", "20"}, {"beep 1/20", "sleep 20"}},  // no range check: the device stays silent
        {{"\xff\xfe", "20"}, Then({FrequencyError("\xff\xfe")}, kErrorBeep)},
        {{"0", "abc"}, Then({LengthError("abc")}, kErrorBeep)},
    };
    for (const Case& c : cases) {
        // A fresh recorder per case, so no events carry over from the previous case.
        RecordingSystem system;
        std::string shown;
        // Brackets make empty and blank arguments visible in a failure; for example, {"", "440"}
        // prints "[] [440] ".
        for (const std::string& argument : c.arguments) shown += "[" + argument + "] ";
        EXPECT_EQ(RunTonkitCommandLine(c.arguments, system), c.mode) << shown;
        EXPECT_EQ(system.events, c.events) << shown;
    }
}
