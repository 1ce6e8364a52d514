// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The version block: what an executable says about itself (product, company, version, ...),
// kept in its own ELF section. The encoder is constexpr so that the build can lay the block
// into the program as initialised data, with no tool run at build time.
//
// Layout, all numbers little-endian:
//   0   4 bytes  magic "ZVI1"
//   4   u32      length of the whole block in bytes
//   8   u16      number of translations T
//   10  u16      number of string tables S
//   12  T × u32  translations: language in the low 16 bits, code page in the high 16 bits
//   then S string tables, each:
//       8 bytes  name: language and code page as eight upper-case hexadecimal digits
//       u16      number of strings N
//       N ×      { u16 key length, key bytes, u16 value length, value bytes } (UTF-8)
// Nothing follows the last table within the block's length; the section may be longer
// (padding), never shorter.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string_view>

namespace platform {

inline constexpr const char* kVersionSectionName = ".zumbira_version";
inline constexpr std::array<unsigned char, 4> kVersionBlockMagic = {'Z', 'V', 'I', '1'};
inline constexpr std::size_t kVersionBlockHeaderSize = 12;
inline constexpr std::size_t kVersionTableNameSize = 8;

struct VersionString {
    std::string_view key;
    std::string_view value;
};

struct VersionStringTable {
    std::string_view name;  // e.g. "041103A4"
    std::span<const VersionString> strings;
};

// Bytes the block of these translations and tables takes. Any thread; also at compile time.
constexpr std::size_t VersionBlockSize(std::span<const std::uint32_t> translations,
                                       std::span<const VersionStringTable> tables) {
    std::size_t size = kVersionBlockHeaderSize + 4 * translations.size();
    for (const VersionStringTable& table : tables) {
        size += kVersionTableNameSize + 2;
        for (const VersionString& string : table.strings) {
            size += 2 + string.key.size() + 2 + string.value.size();
        }
    }
    return size;
}

namespace version_block_detail {
constexpr std::size_t PutU16(std::span<unsigned char> out, std::size_t at, std::size_t value) {
    if (value > 0xFFFF) throw std::length_error("version block: a count or text is too long");
    out[at] = static_cast<unsigned char>(value & 0xFF);
    out[at + 1] = static_cast<unsigned char>(value >> 8);
    return at + 2;
}
constexpr std::size_t PutU32(std::span<unsigned char> out, std::size_t at, std::uint64_t value) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<unsigned char>((value >> (8 * i)) & 0xFF);
    return at + 4;
}
constexpr std::size_t PutText(std::span<unsigned char> out, std::size_t at, std::string_view text) {
    for (char c : text) out[at++] = static_cast<unsigned char>(c);
    return at;
}
}  // namespace version_block_detail

// Writes the block into `out`, which must be exactly VersionBlockSize(...) bytes. Any thread;
// also at compile time.
constexpr void WriteVersionBlock(std::span<unsigned char> out,
                                 std::span<const std::uint32_t> translations,
                                 std::span<const VersionStringTable> tables) {
    using namespace version_block_detail;
    if (out.size() != VersionBlockSize(translations, tables)) {
        throw std::length_error("version block: wrong output size");
    }
    std::size_t at = 0;
    for (unsigned char c : kVersionBlockMagic) out[at++] = c;
    at = PutU32(out, at, out.size());
    at = PutU16(out, at, translations.size());
    at = PutU16(out, at, tables.size());
    for (std::uint32_t translation : translations) at = PutU32(out, at, translation);
    for (const VersionStringTable& table : tables) {
        if (table.name.size() != kVersionTableNameSize) {
            throw std::length_error("version block: a table name is not eight characters");
        }
        at = PutText(out, at, table.name);
        at = PutU16(out, at, table.strings.size());
        for (const VersionString& string : table.strings) {
            at = PutU16(out, at, string.key.size());
            at = PutText(out, at, string.key);
            at = PutU16(out, at, string.value.size());
            at = PutText(out, at, string.value);
        }
    }
}

template <std::size_t Size>
constexpr std::array<unsigned char, Size> MakeVersionBlock(
    std::span<const std::uint32_t> translations, std::span<const VersionStringTable> tables) {
    std::array<unsigned char, Size> block{};
    WriteVersionBlock(block, translations, tables);
    return block;
}

}  // namespace platform
