// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/VersionInfo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "platform/VersionBlock.h"

namespace platform {
namespace {

// A version block is a few hundred bytes; a section claiming more is not one of ours.
constexpr std::uint64_t kMaxSectionSize = 1 << 20;
// Far more sections than any linker writes; bounds what a damaged header can make us read.
constexpr std::uint64_t kMaxSections = 1 << 16;

// Reads little-endian numbers from a span, remembering whether any read ran past its end.
class Cursor {
  public:
    // The optional start lets a second cursor begin partway into a span, as DecodeVersionBlock
    // does after the header, while bounds stay measured against the whole span.
    explicit Cursor(std::span<const unsigned char> bytes, std::size_t at = 0)
        : bytes_(bytes), at_(at) {}

    // Assembles `width` bytes lowest first, so the bytes 0x34 0x12 with width 2 give 0x1234. On a
    // short read it returns 0 and leaves the position where it was. Because the failure sticks,
    // every later read also gives 0 or empty, so callers can read a whole structure and check
    // Failed() once at the end.
    std::uint64_t Number(std::size_t width) {
        if (!Has(width)) return 0;
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < width; ++i) value |= std::uint64_t(bytes_[at_ + i]) << (8 * i);
        at_ += width;
        return value;
    }
    // Copies the bytes as they are, NULs included; a failed read gives an empty string that only
    // Failed() tells apart from a real empty text.
    std::string Text(std::size_t length) {
        if (!Has(length)) return {};
        std::string text(reinterpret_cast<const char*>(bytes_.data() + at_), length);
        at_ += length;
        return text;
    }
    bool Failed() const { return failed_; }
    std::size_t Position() const { return at_; }

  private:
    // Compares against the remaining size rather than adding `length` to the position, so a huge
    // length cannot wrap; the position never passes the size, so the subtraction cannot wrap
    // either.
    bool Has(std::size_t length) {
        if (failed_ || length > bytes_.size() - at_) failed_ = true;
        return !failed_;
    }
    std::span<const unsigned char> bytes_;
    std::size_t at_;
    bool failed_ = false;
};

// Owns one read-only descriptor. The size stays 0 unless fstat succeeds and reports a regular
// file, so a failed open, a directory or a device all make the file unusable.
class File {
  public:
    explicit File(const std::string& path) : fd_(open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
        struct stat info {};
        if (fd_ >= 0 && fstat(fd_, &info) == 0 && S_ISREG(info.st_mode)) size_ = info.st_size;
    }
    ~File() {
        if (fd_ >= 0) close(fd_);
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // An empty regular file is also unusable, so callers never read from a zero-length file.
    bool Usable() const { return fd_ >= 0 && size_ > 0; }
    std::uint64_t Size() const { return size_; }

    // The `length` bytes at `offset`; nothing when any of them lies outside the file.
    std::optional<std::vector<unsigned char>> Read(std::uint64_t offset, std::uint64_t length) {
        // Testing `length` against `size_ - offset` only after `offset <= size_` keeps the sum
        // from overflowing: with size 100, offset 90 and length 20, 20 > 10 gives nothing.
        if (offset > size_ || length > size_ - offset) return std::nullopt;
        std::vector<unsigned char> bytes(length);
        std::size_t done = 0;
        // pread may return fewer bytes than asked, so the loop continues from where it stopped. A
        // return of 0 (the file shrank since fstat) or an error gives nothing rather than a partly
        // filled buffer.
        while (done < length) {
            const ssize_t got =
                pread(fd_, bytes.data() + done, length - done, off_t(offset + done));
            if (got <= 0) return std::nullopt;
            done += std::size_t(got);
        }
        return bytes;
    }

  private:
    int fd_;
    std::uint64_t size_ = 0;
};

// ELF32 and ELF64 differ here in section header size (40 or 64 bytes) and in the width of the
// flags, address, offset and size fields (4 or 8 bytes).
struct ElfLayout {
    bool wide;  // ELF64
    std::size_t sectionHeaderSize() const { return wide ? 64 : 40; }
    std::size_t address() const { return wide ? 8 : 4; }
};

struct SectionHeader {
    std::uint32_t name = 0;
    std::uint32_t type = 0;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    std::uint32_t link = 0;
};

constexpr std::uint32_t kSectionNoBits = 8;       // SHT_NOBITS
constexpr std::uint32_t kExtendedIndex = 0xFFFF;  // SHN_XINDEX

// Reads the fields in ELF section header order: name, type, flags, address, offset, size, link.
// The caller has already required the entry size to be at least sectionHeaderSize(), so every read
// falls inside the entry.
SectionHeader ParseSectionHeader(const ElfLayout& elf, std::span<const unsigned char> entry) {
    Cursor in(entry);
    SectionHeader header;
    header.name = std::uint32_t(in.Number(4));
    header.type = std::uint32_t(in.Number(4));
    in.Number(elf.address());  // flags
    in.Number(elf.address());  // address
    header.offset = in.Number(elf.address());
    header.size = in.Number(elf.address());
    header.link = std::uint32_t(in.Number(4));
    return header;
}

// Cuts at the first NUL, then drops bytes up to 32 from both ends, comparing as unsigned so UTF-8
// bytes of 0x80 and above stay. For example, " 1.2\n" followed by a NUL and more text gives "1.2";
// an all-blank text gives empty.
std::string TrimControls(std::string text) {
    const std::size_t nul = text.find('\0');
    if (nul != std::string::npos) text.resize(nul);
    const auto blank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
    const auto first = std::find_if_not(text.begin(), text.end(), blank);
    const auto last = std::find_if_not(text.rbegin(), text.rend(), blank).base();
    return first < last ? std::string(first, last) : std::string();
}

// Language first, then code page, as upper-case hex: 0x03A40411 gives "041103A4". The buffer holds
// the eight digits plus snprintf's NUL.
std::string TableName(std::uint32_t translation) {
    char name[kVersionTableNameSize + 1];
    std::snprintf(name, sizeof name, "%04X%04X", unsigned(translation & 0xFFFF),
                  unsigned(translation >> 16));
    return name;
}

}  // namespace

// The first cursor checks the magic and reads the length against the whole input. The second is
// limited to the block's first `length` bytes, so no count or text can reach into padding. The
// count loops stop at the first failed read, and the final position check rejects bytes left over
// inside the declared length.
std::optional<DecodedVersionBlock> DecodeVersionBlock(std::span<const unsigned char> bytes) {
    Cursor in(bytes);
    if (in.Text(kVersionBlockMagic.size()) !=
        std::string_view(reinterpret_cast<const char*>(kVersionBlockMagic.data()),
                         kVersionBlockMagic.size())) {
        return std::nullopt;
    }
    const std::uint64_t length = in.Number(4);
    // A length below 12 cannot even hold the counts. A length beyond the input, such as one near 4
    // GiB, is rejected before it can size anything.
    if (in.Failed() || length < kVersionBlockHeaderSize || length > bytes.size()) {
        return std::nullopt;
    }
    // From here on nothing may be read past the block's own end.
    Cursor block(bytes.first(std::size_t(length)), in.Position());
    DecodedVersionBlock decoded;
    const std::size_t translations = std::size_t(block.Number(2));
    const std::size_t tables = std::size_t(block.Number(2));
    for (std::size_t i = 0; i < translations && !block.Failed(); ++i) {
        decoded.translations.push_back(std::uint32_t(block.Number(4)));
    }
    for (std::size_t t = 0; t < tables && !block.Failed(); ++t) {
        DecodedVersionBlock::Table table;
        table.name = block.Text(kVersionTableNameSize);
        const std::size_t strings = std::size_t(block.Number(2));
        for (std::size_t s = 0; s < strings && !block.Failed(); ++s) {
            std::string key = block.Text(std::size_t(block.Number(2)));
            std::string value = block.Text(std::size_t(block.Number(2)));
            table.strings.emplace_back(std::move(key), std::move(value));
        }
        // A table is kept even if reading it failed; the failure discards the whole result below.
        decoded.tables.push_back(std::move(table));
    }
    if (block.Failed() || block.Position() != length) return std::nullopt;
    return decoded;
}

// Reads, in order, the identification bytes, the ELF header, the section header table, and the
// section-name string table, then scans the headers by name. Only class 1 or 2 (32- or 64-bit)
// with encoding 1 (little-endian) is accepted.
std::optional<ElfSection> FindElfSection(const std::string& path, std::string_view name) {
    File file(path);
    if (!file.Usable()) return std::nullopt;
    const auto ident = file.Read(0, 16);
    if (!ident || (*ident)[0] != 0x7F || (*ident)[1] != 'E' || (*ident)[2] != 'L' ||
        (*ident)[3] != 'F') {
        return std::nullopt;
    }
    const unsigned char elfClass = (*ident)[4];
    const unsigned char encoding = (*ident)[5];
    if ((elfClass != 1 && elfClass != 2) || encoding != 1) return std::nullopt;
    const ElfLayout elf{elfClass == 2};

    // The ELF header is 52 bytes for ELF32 and 64 for ELF64. The section table offset sits at 0x20
    // or 0x28. The entry size, section count and name-table index are three consecutive u16 values
    // at 0x2E or 0x3A.
    const auto header = file.Read(0, elf.wide ? 64 : 52);
    if (!header) return std::nullopt;
    Cursor fields(*header, elf.wide ? 0x28 : 0x20);
    const std::uint64_t tableOffset = fields.Number(elf.address());
    Cursor counts(*header, elf.wide ? 0x3A : 0x2E);
    const std::uint64_t entrySize = counts.Number(2);
    std::uint64_t sectionCount = counts.Number(2);
    std::uint64_t namesIndex = counts.Number(2);
    // An offset of 0 means the file has no section headers. A shorter entry size would make
    // ParseSectionHeader run past its entry.
    if (tableOffset == 0 || entrySize < elf.sectionHeaderSize()) return std::nullopt;

    // Counts too large for the header's 16 bits live in the first section header.
    if (sectionCount == 0 || namesIndex == kExtendedIndex) {
        // A count of 0 means the real count is held in entry 0's size field; an extended name
        // index means the real index is in its link field.
        const auto first = file.Read(tableOffset, entrySize);
        if (!first) return std::nullopt;
        const SectionHeader zero = ParseSectionHeader(elf, *first);
        if (sectionCount == 0) sectionCount = zero.size;
        if (namesIndex == kExtendedIndex) namesIndex = zero.link;
    }
    // The cap bounds the table read, and Read refuses a table extending past the file before
    // allocating. Keeping namesIndex below sectionCount keeps section() inside the table.
    if (sectionCount == 0 || sectionCount > kMaxSections || namesIndex >= sectionCount) {
        return std::nullopt;
    }
    const auto table = file.Read(tableOffset, sectionCount * entrySize);
    if (!table) return std::nullopt;
    // Each index passed here is below sectionCount, and the table holds sectionCount × entrySize
    // bytes, so the subspan stays inside it.
    const auto section = [&](std::uint64_t index) {
        return ParseSectionHeader(
            elf, std::span(*table).subspan(std::size_t(index * entrySize), std::size_t(entrySize)));
    };

    const SectionHeader namesHeader = section(namesIndex);
    // A NOBITS name table has no bytes in the file to read.
    if (namesHeader.type == kSectionNoBits || namesHeader.size > file.Size()) return std::nullopt;
    const auto names = file.Read(namesHeader.offset, namesHeader.size);
    if (!names) return std::nullopt;
    // Entry 0 is skipped because it is the null section or holds the extended counts. A name
    // offset outside the table, or a name with no NUL before the table ends, is passed over. The
    // first exact match wins.
    for (std::uint64_t i = 1; i < sectionCount; ++i) {
        const SectionHeader candidate = section(i);
        if (candidate.name >= names->size()) continue;
        const auto begin = names->begin() + candidate.name;
        const auto end = std::find(begin, names->end(), 0);
        if (end == names->end() || !std::equal(begin, end, name.begin(), name.end())) continue;
        // hasBytes tells the caller that a NOBITS section has nothing at `offset` to read.
        return ElfSection{candidate.offset, candidate.size, candidate.type != kSectionNoBits};
    }
    return std::nullopt;
}

// Gives None when no section is found, MissingTranslation for any later problem, and Present once
// a block decodes with at least one translation, even when the key or table is absent. Only the
// first translation's table is looked at.
VersionInfoValue ReadVersionInfoValue(const std::string& path, std::size_t keyIndex) {
    const auto location = FindElfSection(path, kVersionSectionName);
    if (!location) return {};
    VersionInfoValue result;
    result.state = VersionInfoState::MissingTranslation;
    // The 1 MiB cap keeps a damaged size from driving a large allocation.
    if (!location->hasBytes || location->size > kMaxSectionSize) return result;
    File file(path);
    const auto bytes = file.Read(location->offset, location->size);
    if (!bytes) return result;  // the section runs past the end of a truncated file
    const auto block = DecodeVersionBlock(*bytes);
    if (!block || block->translations.empty()) return result;

    result.state = VersionInfoState::Present;
    // An out-of-range index is checked only after the block is validated, so it gives Present with
    // empty text.
    if (keyIndex >= kVersionInfoKeys.size()) return result;
    const std::string wanted = TableName(block->translations.front());
    for (const auto& table : block->tables) {
        if (table.name != wanted) continue;
        for (const auto& [key, value] : table.strings) {
            if (key == kVersionInfoKeys[keyIndex]) {
                result.text = TrimControls(value);
                return result;
            }
        }
        // The first table with the wanted name decides; a later table with the same name is never
        // searched.
        return result;
    }
    return result;
}

}  // namespace platform
