// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The about box's view of an executable's version block: one value by key index, the version
// line built from the file version, and the set of parts that line shows. GUI thread (the
// version file setting is not guarded).
#include <QString>
#include <cstdint>
#include <initializer_list>

enum TVersionFormatEnum : std::uint8_t { vfMajor, vfMinor, vfRelease, vfBuild, vfBuildSeparation };

// A set of TVersionFormatEnum in one byte: bit 0 for vfMajor up to bit 4 for vfBuildSeparation.
class TVersionFormat {
  public:
    constexpr TVersionFormat() = default;
    constexpr TVersionFormat(std::initializer_list<TVersionFormatEnum> parts) {
        for (TVersionFormatEnum part : parts) bits_ |= Bit(part);
    }
    static constexpr TVersionFormat FromByte(std::uint8_t bits) {
        TVersionFormat format;
        format.bits_ = bits & 0x1F;
        return format;
    }
    constexpr std::uint8_t Byte() const { return bits_; }
    constexpr bool Contains(TVersionFormatEnum part) const { return (bits_ & Bit(part)) != 0; }
    constexpr bool Empty() const { return bits_ == 0; }
    constexpr TVersionFormat With(TVersionFormatEnum part) const {
        return FromByte(std::uint8_t(bits_ | Bit(part)));
    }
    constexpr TVersionFormat Without(TVersionFormatEnum part) const {
        return FromByte(std::uint8_t(bits_ & ~Bit(part)));
    }
    friend constexpr bool operator==(TVersionFormat, TVersionFormat) = default;

  private:
    static constexpr std::uint8_t Bit(TVersionFormatEnum part) { return std::uint8_t(1u << part); }
    std::uint8_t bits_ = 0;
};

inline constexpr TVersionFormat kDefaultVersionFormat{vfMajor, vfMinor, vfRelease, vfBuild};

// What writing `written` over the stored `old` stores: the set is kept consistent, so that
// removing a part also removes the parts that only make sense with it, and a part brings in
// the parts it needs (build separation needs build, release needs minor, minor needs major).
TVersionFormat ResolveVersionFormatWrite(TVersionFormat old, TVersionFormat written);

// The value of key `keyIndex` (0 Comments .. 11 SpecialBuild) in the version block of
// `fileName`. Empty when the file has no version block; std::runtime_error with the message
// "情報の取得に失敗しました" when the block is damaged or names no translation.
QString GetVersionInfoValue(const QString& fileName, int keyIndex);

// The file the about box reads its version block from: the running executable unless tests
// named another one.
QString VersionInfoFileName();
// "" goes back to the running executable.
void SetVersionInfoFileName(const QString& fileName);

// The version line for `fileVersion` ("1.1.0.2") in `format`. EConvertError when the version
// is not four dot-separated integers.
QString FormatVersionText(const QString& fileVersion, TVersionFormat format);

// The version line of VersionInfoFileName()'s "FileVersion" value.
QString BuildVersionText(TVersionFormat format);
