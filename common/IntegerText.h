// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The system's conversion of text to a 32-bit signed integer, used wherever the programs read a
// number a person typed or a file holds (the beep tool's arguments and edits, the parts of a
// file version). Any thread.
//
// Leading spaces (only the space character) are skipped; an optional '+' or '-' follows; then
// decimal digits, or hexadecimal digits in either case after "$", "x", "X", "0x" or "0X".
// Nothing may follow the digits. A decimal value must lie in -2147483648..2147483647; a
// hexadecimal one must fit in 32 bits and is taken as a bit pattern, so "$FFFFFFFF" is -1
// (leading zeros do not count against the eight digits). A sign before a hexadecimal value
// negates the pattern.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

// The conversion's error. Its message is "'<text>' は整数ではありません".
class EConvertError : public std::runtime_error {
  public:
    explicit EConvertError(std::string_view text);
};

// The value, or nothing on a conversion error.
std::optional<std::int32_t> TryStrToInt(std::string_view text) noexcept;

// The value; EConvertError on a conversion error.
std::int32_t StrToInt(std::string_view text);
