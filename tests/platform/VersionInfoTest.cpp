// SPDX-License-Identifier: GPL-3.0-or-later
// The version block: encoding and decoding, finding it in ELF files, telling "no information"
// from "damaged", and the block this test program carries itself, also once stripped.
#include <elf.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "platform/VersionBlock.h"
#include "platform/VersionInfo.h"
#include "tests/platform/ElfFixture.h"
#include "tests/platform/ProcessTestSupport.h"

namespace fs = std::filesystem;
using elf_fixture::Bytes;
using platform::VersionInfoState;

namespace {

// Key index passed to ReadVersionInfoValue that these tests read back as the ProductName string.
// It is the default key, so a bare ReadFile(file) on SmallBlock expects its only value.
constexpr std::size_t kProductName = 9;

// One translation, one table, one string: the offsets below follow from it.
Bytes SmallBlock() {
    static constexpr platform::VersionString strings[] = {{"ProductName", "Zumbira"}};
    static constexpr std::uint32_t translations[] = {0x03A40411u};
    static constexpr platform::VersionStringTable tables[] = {{"041103A4", strings}};
    // Each call encodes afresh, so one case's damage to the returned bytes never carries into the
    // next case.
    return elf_fixture::EncodeBlock(translations, tables);
}
// Byte offsets into SmallBlock's encoding that the damage cases overwrite. kLengthAt holds the
// block's declared total length as a 32-bit field; the other three are 16-bit fields: the table
// count, the string count and the one value's length.
constexpr std::size_t kLengthAt = 4;
constexpr std::size_t kTableCountAt = 10;
constexpr std::size_t kStringCountAt = 24;
constexpr std::size_t kValueLengthAt = 39;

// Writes little-endian, least significant byte first: 0x01020304 becomes 04 03 02 01 at `at`. It
// indexes directly, so at + 4 must not exceed bytes.size().
void PutU32(Bytes& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = (value >> (8 * i)) & 0xFF;
}
// Same little-endian order in two bytes: 0xFFFF becomes FF FF. The caller keeps at + 2 within
// bytes.
void PutU16(Bytes& bytes, std::size_t at, std::uint16_t value) {
    bytes[at] = value & 0xFF;
    bytes[at + 1] = value >> 8;
}

// Reads one value of the file's version block by key index, ProductName unless another key is
// given.
platform::VersionInfoValue ReadFile(const fs::path& path, std::size_t key = kProductName) {
    return platform::ReadVersionInfoValue(path.string(), key);
}

// Returns std::system's raw status; comparing it with 0 passes only when the shell ran the command
// and it exited with 0.
int RunCommand(const std::string& command) { return std::system(command.c_str()); }

}  // namespace

// Round trip through EncodeBlock and DecodeVersionBlock. Translations and tables come back in the
// order given, an empty value survives as an empty string, and multibyte UTF-8 text is kept byte
// for byte.
TEST(VersionBlock, DecodesWhatWasEncoded) {
    static constexpr platform::VersionString japanese[] = {{"ProductName", "全画面"},
                                                           {"Empty", ""}};
    static constexpr platform::VersionString english[] = {{"ProductName", "Full screen"}};
    static constexpr std::uint32_t translations[] = {0x03A40411u, 0x04B00409u};
    static constexpr platform::VersionStringTable tables[] = {{"041103A4", japanese},
                                                              {"040904B0", english}};
    const auto decoded =
        platform::DecodeVersionBlock(elf_fixture::EncodeBlock(translations, tables));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->translations, (std::vector<std::uint32_t>{0x03A40411u, 0x04B00409u}));
    ASSERT_EQ(decoded->tables.size(), 2u);
    EXPECT_EQ(decoded->tables[0].name, "041103A4");
    using Strings = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(decoded->tables[0].strings, (Strings{{"ProductName", "全画面"}, {"Empty", ""}}));
    EXPECT_EQ(decoded->tables[1].strings, (Strings{{"ProductName", "Full screen"}}));
}

// Each case damages a fresh SmallBlock, stores it as the version section of a generated ELF file,
// and reads ProductName. Zero padding after the declared length still reads Present. Any damage to
// the block's own structure gives MissingTranslation, never a partial value.
TEST(VersionInfo, DamagedBlocksCountAsMissingTranslation) {
    struct Case {
        const char* name;
        std::function<void(Bytes&)> damage;
        VersionInfoState state;
    };
    const Case cases[] = {
        {"intact", [](Bytes&) {}, VersionInfoState::Present},
        {"padding after the block", [](Bytes& b) { b.resize(b.size() + 5, 0); },
         VersionInfoState::Present},
        {"wrong magic", [](Bytes& b) { b[0] = 'X'; }, VersionInfoState::MissingTranslation},
        {"length past the section", [](Bytes& b) { PutU32(b, kLengthAt, b.size() + 1); },
         VersionInfoState::MissingTranslation},
        {"length shorter than the header", [](Bytes& b) { PutU32(b, kLengthAt, 11); },
         VersionInfoState::MissingTranslation},
        {"length cutting the last string", [](Bytes& b) { PutU32(b, kLengthAt, b.size() - 3); },
         VersionInfoState::MissingTranslation},
        {"huge length", [](Bytes& b) { PutU32(b, kLengthAt, 0xFFFFFFFFu); },
         VersionInfoState::MissingTranslation},
        {"value length past the end", [](Bytes& b) { PutU16(b, kValueLengthAt, 0xFFFF); },
         VersionInfoState::MissingTranslation},
        {"one string too many", [](Bytes& b) { PutU16(b, kStringCountAt, 2); },
         VersionInfoState::MissingTranslation},
        {"one table too many", [](Bytes& b) { PutU16(b, kTableCountAt, 2); },
         VersionInfoState::MissingTranslation},
        {"bytes left inside the block",
         [](Bytes& b) {
             // Grows the block by one byte and stretches the declared length over it, so the block
             // claims a byte that no table or string accounts for.
             b.push_back(0);
             PutU32(b, kLengthAt, b.size());
         },
         VersionInfoState::MissingTranslation},
        {"section cut short", [](Bytes& b) { b.pop_back(); },
         VersionInfoState::MissingTranslation},
        {"empty section", [](Bytes& b) { b.clear(); }, VersionInfoState::MissingTranslation},
    };
    // One scratch directory serves every case; each case overwrites the same file before reading
    // it.
    process_test::ScratchDir dir;
    const fs::path file = dir.path() / "program";
    for (const Case& c : cases) {
        Bytes block = SmallBlock();
        c.damage(block);
        elf_fixture::Write(file,
                           elf_fixture::MakeElf({{platform::kVersionSectionName, block}}).file);
        const auto value = ReadFile(file);
        EXPECT_EQ(value.state, c.state) << c.name;
        // Text is expected to be empty whenever the state is anything but Present.
        EXPECT_EQ(value.text, c.state == VersionInfoState::Present ? "Zumbira" : "") << c.name;
    }
}

// A well-formed table with an empty translation list is rejected the same way as a damaged block.
TEST(VersionInfo, NoTranslationCountsAsMissing) {
    static constexpr platform::VersionString strings[] = {{"ProductName", "Zumbira"}};
    static constexpr platform::VersionStringTable tables[] = {{"041103A4", strings}};
    process_test::ScratchDir dir;
    const fs::path file = dir.path() / "program";
    elf_fixture::Write(file, elf_fixture::MakeElf({{platform::kVersionSectionName,
                                                    elf_fixture::EncodeBlock({}, tables)}})
                                 .file);
    EXPECT_EQ(ReadFile(file).state, VersionInfoState::MissingTranslation);
}

// Damage to the ELF container rather than the block. When the header is still found by name but
// its data lies outside the file, the result is MissingTranslation. When the section can no longer
// be found by name at all, the result is None. This covers a broken header table, names table,
// byte order or magic.
TEST(VersionInfo, BrokenSectionsAndFiles) {
    struct Case {
        const char* name;
        std::function<void(elf_fixture::Layout&)> damage;
        VersionInfoState state;
    };
    // The version section's header is the second entry of the table (after the null one).
    const auto sectionHeader = [](elf_fixture::Layout& l) {
        return l.headerTableOffset + sizeof(Elf64_Shdr);
    };
    const Case cases[] = {
        {"section data past the end of the file",
         [&](elf_fixture::Layout& l) {
             // Sets only the low four bytes of the 64-bit little-endian sh_size, to 65536.
             PutU32(l.file, sectionHeader(l) + offsetof(Elf64_Shdr, sh_size), 1 << 16);
         },
         VersionInfoState::MissingTranslation},
        {"section offset past the end of the file",
         [&](elf_fixture::Layout& l) {
             // Again only the low four bytes of the 64-bit sh_offset are written.
             PutU32(l.file, sectionHeader(l) + offsetof(Elf64_Shdr, sh_offset), 0x7FFFFFF0);
         },
         VersionInfoState::MissingTranslation},
        {"section header table past the end",
         [](elf_fixture::Layout& l) { PutU32(l.file, offsetof(Elf64_Ehdr, e_shoff), 0x7FFFFFF0); },
         VersionInfoState::None},
        {"file cut inside the header table",
         [](elf_fixture::Layout& l) { l.file.resize(l.headerTableOffset + 10); },
         VersionInfoState::None},
        {"names table index out of range",
         [](elf_fixture::Layout& l) { PutU16(l.file, offsetof(Elf64_Ehdr, e_shstrndx), 99); },
         VersionInfoState::None},
        {"name offset past the names table",
         [&](elf_fixture::Layout& l) {
             // The name lookup now lands outside the names table, so the section cannot be matched
             // by name.
             PutU32(l.file, sectionHeader(l) + offsetof(Elf64_Shdr, sh_name), 0x10000);
         },
         VersionInfoState::None},
        {"big-endian file", [](elf_fixture::Layout& l) { l.file[EI_DATA] = ELFDATA2MSB; },
         VersionInfoState::None},
        {"not an ELF file", [](elf_fixture::Layout& l) { l.file[1] = 'X'; },
         VersionInfoState::None},
        {"only the identification", [](elf_fixture::Layout& l) { l.file.resize(16); },
         VersionInfoState::None},
        {"empty file", [](elf_fixture::Layout& l) { l.file.clear(); }, VersionInfoState::None},
    };
    process_test::ScratchDir dir;
    const fs::path file = dir.path() / "program";
    for (const Case& c : cases) {
        auto layout = elf_fixture::MakeElf({{platform::kVersionSectionName, SmallBlock()}});
        c.damage(layout);
        elf_fixture::Write(file, layout.file);
        const auto value = ReadFile(file);
        EXPECT_EQ(value.state, c.state) << c.name;
        // None of these cases yields text, whatever state they report.
        EXPECT_EQ(value.text, "") << c.name;
    }
}

// A valid block under another section name, a path that does not exist and a directory all read as
// None.
TEST(VersionInfo, FilesWithoutTheSectionHaveNoInformation) {
    process_test::ScratchDir dir;
    const fs::path other = dir.path() / "other";
    elf_fixture::Write(other, elf_fixture::MakeElf({{".data", SmallBlock()}}).file);
    const fs::path nobits = dir.path() / "nobits";
    elf_fixture::Write(
        nobits,
        elf_fixture::MakeElf({{platform::kVersionSectionName, SmallBlock(), SHT_NOBITS}}).file);
    EXPECT_EQ(ReadFile(other).state, VersionInfoState::None);
    EXPECT_EQ(ReadFile(dir.path() / "missing").state, VersionInfoState::None);
    EXPECT_EQ(ReadFile(dir.path()).state, VersionInfoState::None);
    // A section of the right name that holds no bytes is no block.
    EXPECT_EQ(ReadFile(nobits).state, VersionInfoState::MissingTranslation);
}

// The value table is picked by the first translation, not by table order in the block. Here the
// english table is encoded first, yet the japanese one is read.
TEST(VersionInfo, ValuesComeFromTheFirstTranslationsTable) {
    static constexpr platform::VersionString japanese[] = {
        {"ProductName", " \t全画面\r\n"}, {"CompanyName", std::string_view("Pelmora\0hidden", 14)}};
    static constexpr platform::VersionString english[] = {{"ProductName", "Full screen"},
                                                          {"Comments", "English only"}};
    static constexpr std::uint32_t translations[] = {0x03A40411u, 0x04B00409u};
    static constexpr platform::VersionStringTable tables[] = {{"040904B0", english},
                                                              {"041103A4", japanese}};
    process_test::ScratchDir dir;
    const fs::path file = dir.path() / "program";
    elf_fixture::Write(
        file, elf_fixture::MakeElf(
                  {{platform::kVersionSectionName, elf_fixture::EncodeBlock(translations, tables)}})
                  .file);
    // Surrounding space, tab, CR and LF are trimmed from the value.
    EXPECT_EQ(ReadFile(file, 9).text, "全画面");
    // The value ends at its embedded NUL; the bytes after it are not returned.
    EXPECT_EQ(ReadFile(file, 1).text, "Pelmora");
    const auto absent = ReadFile(file, 0);  // only the second translation has it
    EXPECT_EQ(absent.state, VersionInfoState::Present);
    EXPECT_EQ(absent.text, "");
    EXPECT_EQ(ReadFile(file, 12).state, VersionInfoState::Present);

    // A translation whose table is missing reads as empty values, not as a failure.
    static constexpr std::uint32_t orphan[] = {0x04B00409u};
    static constexpr platform::VersionStringTable japaneseOnly[] = {{"041103A4", japanese}};
    elf_fixture::Write(
        file, elf_fixture::MakeElf(
                  {{platform::kVersionSectionName, elf_fixture::EncodeBlock(orphan, japaneseOnly)}})
                  .file);
    EXPECT_EQ(ReadFile(file).state, VersionInfoState::Present);
    EXPECT_EQ(ReadFile(file).text, "");
}

namespace {

// The values this program's build gave its own version block (tests/platform/CMakeLists.txt).
const std::pair<std::size_t, std::string> kOwnValues[] = {
    {0, "a \"quoted\" \\ comment"},
    {1, "Pelmora Software"},
    {2, "版テスト Product"},
    {3, ZUMBIRA_PROJECT_VERSION},
    {4, "zumbira_platform_process_tests"},
    {5, "Copyright (C) Pelmora Software"},
    {6, ""},
    {7, "zumbira_platform_process_tests"},
    {8, ""},
    {9, "版テスト Product"},
    {10, ZUMBIRA_PROJECT_VERSION},
    {11, ""},
};

// Reads every key listed in kOwnValues from `file`, checking both state and text. Failures are
// labelled with the key's name from kVersionInfoKeys.
void ExpectOwnValues(const fs::path& file) {
    for (const auto& [key, text] : kOwnValues) {
        const auto value = ReadFile(file, key);
        EXPECT_EQ(value.state, VersionInfoState::Present) << platform::kVersionInfoKeys[key];
        EXPECT_EQ(value.text, text) << platform::kVersionInfoKeys[key];
    }
}

}  // namespace

TEST(VersionInfo, TheBuildLaysTheBlockIntoTheProgram) {
    // The running test binary is found through its /proc link, so the block checked is the one the
    // build placed in it.
    const fs::path self = fs::read_symlink("/proc/self/exe");
    ExpectOwnValues(self);
    const auto decoded = platform::DecodeVersionBlock([&] {
        const auto section = platform::FindElfSection(self.string(), platform::kVersionSectionName);
        // EXPECT rather than ASSERT, because gtest's ASSERT macros return void and cannot be used
        // in a lambda that returns Bytes.
        EXPECT_TRUE(section);
        Bytes file = elf_fixture::Read(self);
        // Slices the section's raw bytes out of the whole file using the offset and size
        // FindElfSection reported.
        return Bytes(file.begin() + section->offset,
                     file.begin() + section->offset + section->size);
    }());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->translations, std::vector<std::uint32_t>{0x03A40411u});
    ASSERT_EQ(decoded->tables.size(), 1u);
    // The build writes one string for every known key, including the empty ones.
    EXPECT_EQ(decoded->tables[0].strings.size(), platform::kVersionInfoKeys.size());
}

TEST(VersionInfo, TheBlockSurvivesStripAndGoesWithItsSection) {
    process_test::ScratchDir dir;
    const fs::path stripped = dir.path() / "stripped";
    const fs::path without = dir.path() / "without";
    const fs::path self = fs::read_symlink("/proc/self/exe");
    fs::copy_file(self, stripped);
    // The path is single-quoted for the shell. Stripping runs on a copy, so the running binary is
    // untouched.
    ASSERT_EQ(RunCommand("strip --strip-all '" + stripped.string() + "'"), 0);
    ExpectOwnValues(stripped);
    // objcopy writes a second copy without the section, leaving the running binary as it is.
    ASSERT_EQ(RunCommand(std::string("objcopy --remove-section=") + platform::kVersionSectionName +
                         " '" + self.string() + "' '" + without.string() + "'"),
              0);
    // Removing the section makes the file read as having no information, not as damaged.
    EXPECT_EQ(ReadFile(without).state, VersionInfoState::None);
}
