// SPDX-License-Identifier: GPL-3.0-or-later
// The version block reader. The input is taken twice: as a version block for the decoder, and
// as an executable file from which the block's ELF section is read. AddressSanitizer catches
// any read outside the file's bytes; the checks below hold the results to their contracts.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "platform/VersionBlock.h"
#include "platform/VersionInfo.h"

namespace {

std::string g_path;

// A decoded block encodes back to the very bytes it came from, so nothing was skipped or
// invented.
void CheckDecoder(std::span<const unsigned char> bytes) {
    const auto decoded = platform::DecodeVersionBlock(bytes);
    if (!decoded) return;
    std::vector<std::vector<platform::VersionString>> strings;
    std::vector<platform::VersionStringTable> tables;
    for (const auto& table : decoded->tables) {
        auto& list = strings.emplace_back();
        for (const auto& [key, value] : table.strings) list.push_back({key, value});
    }
    for (std::size_t t = 0; t < decoded->tables.size(); ++t) {
        tables.push_back({decoded->tables[t].name, strings[t]});
    }
    std::vector<unsigned char> encoded(platform::VersionBlockSize(decoded->translations, tables));
    platform::WriteVersionBlock(encoded, decoded->translations, tables);
    FUZZ_CHECK(encoded.size() <= bytes.size());
    FUZZ_CHECK(std::equal(encoded.begin(), encoded.end(), bytes.begin()));
}

void WriteFile(std::span<const unsigned char> bytes) {
    const int fd = ::open(g_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    FUZZ_CHECK(fd >= 0);
    FUZZ_CHECK(::write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size()));
    ::close(fd);
}

bool TrimmedText(const std::string& text) {
    if (text.find('\0') != std::string::npos) return false;
    return text.empty() || (static_cast<unsigned char>(text.front()) > 32 &&
                            static_cast<unsigned char>(text.back()) > 32);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* shm = "/dev/shm";
    const std::filesystem::path folder =
        std::filesystem::is_directory(shm) ? shm : std::filesystem::temp_directory_path();
    g_path = (folder / ("zumbira-fuzz-version-" + std::to_string(::getpid()))).string();
    std::atexit([] { ::unlink(g_path.c_str()); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const unsigned char> bytes(data, size);
    CheckDecoder(bytes);

    WriteFile(bytes);
    const auto section = platform::FindElfSection(g_path, platform::kVersionSectionName);
    const std::size_t keyIndex = size % (platform::kVersionInfoKeys.size() + 1);
    const platform::VersionInfoValue value = platform::ReadVersionInfoValue(g_path, keyIndex);
    FUZZ_CHECK((value.state == platform::VersionInfoState::None) == !section.has_value());
    if (value.state != platform::VersionInfoState::Present) {
        FUZZ_CHECK(value.text.empty());
        return 0;
    }
    FUZZ_CHECK(TrimmedText(value.text));
    if (keyIndex >= platform::kVersionInfoKeys.size()) FUZZ_CHECK(value.text.empty());
    // Present means the section's bytes lie inside the file and hold a sound block.
    FUZZ_CHECK(section->hasBytes && section->offset <= size && section->size <= size - section->offset);
    const auto block = platform::DecodeVersionBlock(bytes.subspan(section->offset, section->size));
    FUZZ_CHECK(block && !block->translations.empty());
    if (!value.text.empty()) FUZZ_CHECK(value.text.size() <= section->size);
    return 0;
}
