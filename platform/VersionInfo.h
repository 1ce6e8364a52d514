// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reading an executable's version block (see VersionBlock.h) from its ELF section. Every read
// is bounds-checked against the file and the block: a damaged file never causes a read outside
// what was read from it. Any thread.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// The keys of the string table, by the index the about box asks with.
inline constexpr std::array<std::string_view, 12> kVersionInfoKeys = {
    "Comments",     "CompanyName",    "FileDescription", "FileVersion",
    "InternalName", "LegalCopyright", "LegalTrademarks", "OriginalFilename",
    "PrivateBuild", "ProductName",    "ProductVersion",  "SpecialBuild"};

struct DecodedVersionBlock {
    struct Table {
        std::string name;
        std::vector<std::pair<std::string, std::string>> strings;
    };
    std::vector<std::uint32_t> translations;
    std::vector<Table> tables;
};

// The block at the start of `bytes` (trailing bytes are padding); nothing when it is damaged:
// wrong magic, a length beyond `bytes`, a count or text running past the block's end, or
// bytes left over after its last table.
std::optional<DecodedVersionBlock> DecodeVersionBlock(std::span<const unsigned char> bytes);

struct ElfSection {
    std::uint64_t offset = 0;  // in the file
    std::uint64_t size = 0;    // as the section header says; may run past the file's end
    bool hasBytes = true;      // false for a section that occupies no file space
};

// Where the named section lies in the ELF file at `path`; nothing when the file cannot be
// read, is not a little-endian ELF file, its headers are damaged, or no section has that name.
std::optional<ElfSection> FindElfSection(const std::string& path, std::string_view name);

enum class VersionInfoState {
    None,                // no file, no ELF file, or no version section: no information at all
    MissingTranslation,  // a section, but damaged or with no translation in it
    Present,
};

struct VersionInfoValue {
    VersionInfoState state = VersionInfoState::None;
    // When Present: the value of the first translation's string table, up to its first NUL,
    // with characters up to code 32 cut from both ends; empty when the table or key is absent.
    std::string text;
};

// One value (key index into kVersionInfoKeys) of the version block of the file at `path`.
// An index outside the keys gives a Present empty value when the block is sound.
VersionInfoValue ReadVersionInfoValue(const std::string& path, std::size_t keyIndex);

}  // namespace platform
