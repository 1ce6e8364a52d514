// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Writes small ELF files for the version reader: an ELF64 little-endian header, the sections
// given, the section-name table and the section headers, in that order. Just enough ELF for a
// reader of section headers; nothing here could be loaded.
#include <elf.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/VersionBlock.h"

namespace elf_fixture {

using Bytes = std::vector<unsigned char>;

// With type SHT_NOBITS the bytes are not written to the file, but their size still becomes the
// section header's sh_size.
struct Section {
    std::string name;
    Bytes bytes;
    std::uint32_t type = SHT_PROGBITS;
};

struct Layout {
    Bytes file;
    // Parallel to the sections passed to MakeElf, one entry per section in the same order.
    std::vector<std::size_t> dataOffsets;  // where each given section's bytes start
    std::size_t headerTableOffset = 0;
};

inline Layout MakeElf(const std::vector<Section>& sections) {
    Layout layout;
    Bytes& file = layout.file;
    // Reserves the ELF header's bytes, which are filled in at the end once e_shoff is known.
    file.resize(sizeof(Elf64_Ehdr));
    for (const Section& section : sections) {
        // A NOBITS section gets an offset but takes no room, so the next section starts at the
        // same offset.
        layout.dataOffsets.push_back(file.size());
        if (section.type != SHT_NOBITS) {
            file.insert(file.end(), section.bytes.begin(), section.bytes.end());
        }
    }
    // The name table starts with a NUL so that offset 0 is the empty name of the null section
    // header.
    std::string names(1, '\0');
    std::vector<std::uint32_t> nameOffsets;
    for (const Section& section : sections) {
        // For sections "a" and ".v" the table grows to "\0a\0.v\0", giving offsets 1 and 3, and
        // ".shstrtab" then goes at offset 6.
        nameOffsets.push_back(std::uint32_t(names.size()));
        names += section.name + '\0';
    }
    const std::uint32_t namesName = std::uint32_t(names.size());
    names += std::string(".shstrtab") + '\0';
    const std::size_t namesOffset = file.size();
    file.insert(file.end(), names.begin(), names.end());
    while (file.size() % 8 != 0) file.push_back(0);

    // Index 0 stays the all-zero null header, the given sections take 1 to n, and the name table's
    // header is last, which is why e_shstrndx is size minus one.
    std::vector<Elf64_Shdr> headers(sections.size() + 2);
    for (std::size_t i = 0; i < sections.size(); ++i) {
        Elf64_Shdr& header = headers[i + 1];
        header.sh_name = nameOffsets[i];
        header.sh_type = sections[i].type;
        header.sh_flags = SHF_ALLOC;
        header.sh_offset = layout.dataOffsets[i];
        header.sh_size = sections[i].bytes.size();
        header.sh_addralign = 1;
    }
    Elf64_Shdr& namesHeader = headers.back();
    namesHeader.sh_name = namesName;
    namesHeader.sh_type = SHT_STRTAB;
    namesHeader.sh_offset = namesOffset;
    namesHeader.sh_size = names.size();
    namesHeader.sh_addralign = 1;
    layout.headerTableOffset = file.size();
    // The headers are copied byte for byte from memory, so they carry the layout and byte order of
    // the host's Elf64_Shdr.
    const auto* raw = reinterpret_cast<const unsigned char*>(headers.data());
    file.insert(file.end(), raw, raw + headers.size() * sizeof(Elf64_Shdr));

    // Value-initialised, so every field not set below is zero, among them the program header
    // fields: the file has no program headers.
    Elf64_Ehdr header{};
    std::memcpy(header.e_ident, ELFMAG, SELFMAG);
    header.e_ident[EI_CLASS] = ELFCLASS64;
    header.e_ident[EI_DATA] = ELFDATA2LSB;
    header.e_ident[EI_VERSION] = EV_CURRENT;
    header.e_type = ET_EXEC;
    header.e_machine = EM_X86_64;
    header.e_version = EV_CURRENT;
    header.e_ehsize = sizeof(Elf64_Ehdr);
    header.e_shoff = layout.headerTableOffset;
    header.e_shentsize = sizeof(Elf64_Shdr);
    header.e_shnum = std::uint16_t(headers.size());
    header.e_shstrndx = std::uint16_t(headers.size() - 1);
    // Overwrites the placeholder reserved at the start of the file.
    std::memcpy(file.data(), &header, sizeof header);
    return layout;
}

// Truncates any existing file; a failed open or write is not reported.
inline void Write(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Reads the whole file; a file that cannot be opened yields an empty vector.
inline Bytes Read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Sizes the buffer with VersionBlockSize for the same translations and tables and then has
// WriteVersionBlock fill it, so both calls must get identical arguments.
inline Bytes EncodeBlock(std::span<const std::uint32_t> translations,
                         std::span<const platform::VersionStringTable> tables) {
    Bytes block(platform::VersionBlockSize(translations, tables));
    platform::WriteVersionBlock(block, translations, tables);
    return block;
}

// An ELF file whose version block has translation 0411/03A4 and one table of `strings`.
inline void WriteVersionFile(const std::filesystem::path& path,
                             const std::vector<platform::VersionString>& strings) {
    // The low half 0411 comes first in the table name below and the high half 03A4 second.
    const std::uint32_t translations[] = {0x03A40411u};
    const platform::VersionStringTable tables[] = {{"041103A4", strings}};
    // The file holds that single section; the offsets MakeElf reports are dropped.
    Write(path, MakeElf({{platform::kVersionSectionName, EncodeBlock(translations, tables)}}).file);
}

}  // namespace elf_fixture
