// SPDX-License-Identifier: GPL-3.0-or-later
// Version blocks of the built programs, read the way the about box reads them: the metronome's
// twelve keys (also once stripped), the tool's none, and damaged copies of the metronome.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <stdexcept>

#include "common/VersionInfoText.h"
#include "platform/VersionInfo.h"
#include "tests/platform/ElfFixture.h"
#include "tests/platform/ProcessTestSupport.h"

namespace fs = std::filesystem;
using elf_fixture::Bytes;

namespace {

const std::string kMetronome = ZUMBIRA_METRONOME;
const std::string kTonkit = ZUMBIRA_TONKIT;

// Indexed like kVersionInfoKeys. An empty string expects the lookup to give empty text for that
// key, and the non-ASCII description checks that UTF-8 passes through encoding and decoding
// unchanged.
const char* const kMetronomeValues[] = {
    "",                                // Comments
    "Pelmora Software",                // CompanyName
    "Pelmora 全画面メトロノーム",      // FileDescription
    ZUMBIRA_PROJECT_VERSION,           // FileVersion
    "ZumbiraMetronome",                // InternalName
    "Copyright (C) Pelmora Software",  // LegalCopyright
    "",                                // LegalTrademarks
    "ZumbiraMetronome",                // OriginalFilename
    "",                                // PrivateBuild
    "Pelmora 全画面メトロノーム",      // ProductName
    ZUMBIRA_PROJECT_VERSION,           // ProductVersion
    "",                                // SpecialBuild
};

QString Q(const fs::path& path) { return QString::fromStdString(path.string()); }

void ExpectMetronomeValues(const fs::path& file) {
    for (int key = 0; key < 12; ++key) {
        // Streams the key's name so that a failure says which key differed.
        EXPECT_EQ(GetVersionInfoValue(Q(file), key).toStdString(), kMetronomeValues[key])
            << platform::kVersionInfoKeys[key];
    }
}

// What the lookup gives for every key: the values, or the failure's message.
std::string Outcome(const fs::path& file) {
    // Collects all twelve values in order, or returns a thrown runtime_error's message in their
    // place. This lets one string tell the failure message apart from empty values.
    std::string all;
    try {
        for (int key = 0; key < 12; ++key) all += GetVersionInfoValue(Q(file), key).toStdString();
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return all;
}

// Searches from `from` onward and gives npos when the text is absent.
std::size_t Find(const Bytes& bytes, std::string_view text, std::size_t from) {
    const auto at =
        std::search(bytes.begin() + std::ptrdiff_t(from), bytes.end(), text.begin(), text.end());
    return at == bytes.end() ? std::string::npos : std::size_t(at - bytes.begin());
}

// The section-name table lies after the code, data and symbols, so the name's last occurrence
// is there (the reader's own copy of the name sits in the read-only data).
std::size_t FindLast(const Bytes& bytes, std::string_view text) {
    const auto at = std::find_end(bytes.begin(), bytes.end(), text.begin(), text.end());
    return at == bytes.end() ? std::string::npos : std::size_t(at - bytes.begin());
}

}  // namespace

TEST(BuiltVersion, TheMetronomeCarriesItsTwelveKeys) {
    ExpectMetronomeValues(kMetronome);
    // The file name is set only for the text check and cleared afterwards, so the setting does not
    // carry into other tests.
    SetVersionInfoFileName(Q(kMetronome));
    EXPECT_EQ(BuildVersionText(kDefaultVersionFormat).toStdString(), ZUMBIRA_PROJECT_VERSION);
    SetVersionInfoFileName(QString());
}

TEST(BuiltVersion, StrippingKeepsTheBlock) {
    process_test::ScratchDir dir;
    const fs::path stripped = dir.path() / "ZumbiraMetronome";
    fs::copy_file(kMetronome, stripped);
    // Both the strip and the size drop are asserted, so the test proves something was removed
    // while the version values still read back.
    ASSERT_EQ(std::system(("strip --strip-all '" + stripped.string() + "'").c_str()), 0);
    ASSERT_LT(fs::file_size(stripped), fs::file_size(kMetronome));
    ExpectMetronomeValues(stripped);
}

TEST(BuiltVersion, TheToolHasNone) {
    for (int key = 0; key < 12; ++key) {
        EXPECT_EQ(GetVersionInfoValue(Q(kTonkit), key), QString()) << key;
    }
}

// Each case damages a fresh copy at offsets counted from the block's start, following its layout:
// +0 is the magic, +4 to +7 the length (+7 its top byte), and +8 the translation count's low byte.
// The last three cases expect empty values because they leave no readable section, not the failure
// message.
TEST(BuiltVersion, DamagedCopiesGiveTheMessageOrEmptyValues) {
    const Bytes original = elf_fixture::Read(kMetronome);
    const auto section = platform::FindElfSection(kMetronome, platform::kVersionSectionName);
    ASSERT_TRUE(section);
    const std::size_t block = std::size_t(section->offset);
    const std::string failure = "情報の取得に失敗しました";
    struct Case {
        const char* name;
        std::function<void(Bytes&)> damage;
        std::string outcome;
    };
    const Case cases[] = {
        {"magic", [&](Bytes& b) { b[block] = 'X'; }, failure},
        {"block longer than its section", [&](Bytes& b) { b[block + 4] += 1; }, failure},
        {"block length near 4 GiB", [&](Bytes& b) { b[block + 7] = 0xFF; }, failure},
        {"no translation", [&](Bytes& b) { b[block + 8] = 0; }, failure},
        {"value length past the end",
         [&](Bytes& b) {
             // "FileVersion" is 11 bytes long, so the next two bytes are its value's u16 length;
             // 0xFFFF reaches past the block's end.
             const std::size_t key = Find(b, "FileVersion", block);
             b[key + 11] = 0xFF;
             b[key + 12] = 0xFF;
         },
         failure},
        {"file cut inside the block", [&](Bytes& b) { b.resize(block + 10); }, ""},
        {"section headers cut off", [&](Bytes& b) { b.resize(b.size() - 64); }, ""},
        {"section renamed",
         [&](Bytes& b) {
             // This is the section-name table's copy of the name. Changing its second character
             // leaves the headers intact, but no section then matches the name.
             const std::size_t name = FindLast(b, platform::kVersionSectionName);
             b[name + 1] = 'Z';
         },
         ""},
    };
    process_test::ScratchDir dir;
    const fs::path copy = dir.path() / "ZumbiraMetronome";
    for (const Case& c : cases) {
        Bytes bytes = original;
        c.damage(bytes);
        // Every case writes to the same path, overwriting the previous case's copy.
        elf_fixture::Write(copy, bytes);
        EXPECT_EQ(Outcome(copy), c.outcome) << c.name;
    }
}
