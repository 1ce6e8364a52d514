// SPDX-License-Identifier: GPL-3.0-or-later
// The INI profile. The input gives a section, a key and a value (each ended by a backslash and
// one more byte other than a backslash; "\\" stands for a backslash), then the file's text.
// The file is read through ProfileFile and compared with a reading worked out here from the
// documented rules; then the value is written and the new file must be exactly the old one with
// that one change: the value replaced in place, or a key line added at the end of its section,
// or a new section added at the end of the file.
#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/FuzzCheck.h"
#include "platform/ProfileFile.h"

namespace {

namespace fs = std::filesystem;

fs::path g_folder;

// A UTF-8 byte-order mark at the start of the file stands before the first line, in no line.
std::size_t FirstLineStart(std::string_view text) {
    return text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c + ('a' - 'A')) : c; }

bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Lower(x) == Lower(y); });
}

// One line of the file: where it starts, and its text without "\n" or "\r\n".
struct Line {
    std::size_t start;
    std::string_view content;
};

std::optional<Line> NextLine(std::string_view text, std::size_t& pos) {
    if (pos >= text.size()) return std::nullopt;
    const std::size_t start = pos;
    std::size_t end = text.find('\n', pos);
    pos = end == std::string_view::npos ? text.size() : end + 1;
    if (end == std::string_view::npos) end = text.size();
    if (end > start && text[end - 1] == '\r') --end;
    return Line{start, text.substr(start, end - start)};
}

std::optional<std::string_view> SectionName(std::string_view content) {
    const std::string_view line = Trim(content);
    if (line.empty() || line.front() != '[') return std::nullopt;
    const std::size_t close = line.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    return Trim(line.substr(1, close - 1));
}

// What the documented rules make of the file for one section and key.
struct Reading {
    bool sectionFound = false;
    std::optional<std::string_view> value;  // points into the text
    std::size_t sectionEnd = 0;             // where a new key of the section goes
};

Reading Read(std::string_view text, std::string_view section, std::string_view key) {
    Reading reading;
    bool inSection = false;
    std::size_t pos = FirstLineStart(text);
    while (const std::optional<Line> line = NextLine(text, pos)) {
        if (const auto name = SectionName(line->content)) {
            if (inSection) {
                reading.sectionEnd = line->start;
                return reading;
            }
            if (SameName(*name, section)) inSection = reading.sectionFound = true;
            continue;
        }
        const std::string_view trimmed = Trim(line->content);
        if (!inSection || trimmed.empty() || trimmed.front() == ';' || trimmed.front() == '[') continue;
        const std::size_t equals = trimmed.find('=');
        if (equals == std::string_view::npos || !SameName(Trim(trimmed.substr(0, equals)), key)) {
            continue;
        }
        reading.value = Trim(trimmed.substr(equals + 1));
        return reading;
    }
    reading.sectionEnd = text.size();
    return reading;
}

// A read gives the value cut to 2047 bytes, the cut moved back to the start of a UTF-8
// character.
void CheckRead(const std::string& read, std::string_view value) {
    if (value.size() <= platform::ProfileFile::kMaxValueBytes) {
        FUZZ_CHECK(read == value);
    } else {
        FUZZ_CHECK(value.starts_with(read));
        FUZZ_CHECK(read.size() + 3 >= platform::ProfileFile::kMaxValueBytes);
    }
}

bool Storable(std::string_view section, std::string_view key, std::string_view value) {
    const auto breaks = [](std::string_view text) {
        return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
    };
    return !section.empty() && !key.empty() && !breaks(section) && !breaks(key) &&
           !breaks(value) && section.find(']') == std::string_view::npos &&
           key.find('=') == std::string_view::npos && key.front() != '[' && key.front() != ';';
}

// The file after the write, by the documented rules.
std::string Written(std::string_view text, std::string_view section, std::string_view key,
                    std::string_view value) {
    const Reading reading = Read(text, section, key);
    if (reading.value) {
        const std::size_t begin = std::size_t(reading.value->data() - text.data());
        return std::string(text.substr(0, begin)) + std::string(value) +
               std::string(text.substr(begin + reading.value->size()));
    }
    const std::size_t firstBreak = text.find('\n');
    const std::string ending =
        firstBreak != std::string_view::npos && firstBreak > 0 && text[firstBreak - 1] == '\r'
            ? "\r\n"
            : "\n";
    const std::size_t at = reading.sectionFound ? reading.sectionEnd : text.size();
    std::string result(text.substr(0, at));
    if (result.size() > FirstLineStart(result) && result.back() != '\n') {
        result += result.back() == '\r' ? "\n" : ending;
    }
    if (!reading.sectionFound) result += "[" + std::string(section) + "]" + ending;
    result += std::string(key) + "=" + std::string(value) + ending;
    result += text.substr(at);
    return result;
}

std::string Contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void SetContents(const fs::path& path, std::string_view text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), std::streamsize(text.size()));
    FUZZ_CHECK(out.good());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    g_folder = base / ("zumbira-fuzz-profile-" + std::to_string(::getpid()));
    fs::create_directories(g_folder);
    std::atexit([] {
        std::error_code ignored;
        fs::remove_all(g_folder, ignored);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const std::string section = input.ConsumeRandomLengthString(64);
    const std::string key = input.ConsumeRandomLengthString(64);
    const std::string value = input.ConsumeRandomLengthString(4096);
    const std::string text = input.ConsumeRemainingBytesAsString();

    const fs::path path = g_folder / "profile.ini";
    SetContents(path, text);
    const platform::ProfileFile profile(path);

    // No value can hold a line break, so the fallback tells a missing key from any value.
    const std::string missing = "\n";
    const Reading before = Read(text, Trim(section), Trim(key));
    const std::string read = profile.ReadString(section, key, missing);
    if (before.value && !Trim(section).empty() && !Trim(key).empty()) {
        CheckRead(read, *before.value);
    } else {
        FUZZ_CHECK(read == missing);
    }

    const bool written = profile.WriteString(section, key, value);
    const std::string after = Contents(path);
    if (!Storable(Trim(section), Trim(key), Trim(value))) {
        FUZZ_CHECK(!written);
        FUZZ_CHECK(after == text);
        return 0;
    }
    FUZZ_CHECK(written);
    FUZZ_CHECK(after == Written(text, Trim(section), Trim(key), Trim(value)));
    CheckRead(profile.ReadString(section, key, missing), Trim(value));
    return 0;
}
