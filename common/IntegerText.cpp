// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/IntegerText.h"

namespace {

// Gives a hexadecimal digit's value in either case, or -1 for any other character, which the
// caller takes as a conversion error.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Length of the hexadecimal prefix at the start of `text`, 0 when there is none.
std::size_t HexPrefix(std::string_view text) {
    // For example, "0x1F" gives 2, "$1F" and "x1F" give 1, and "1F" gives 0, so it is then read as
    // decimal and fails.
    if (text.starts_with("0x") || text.starts_with("0X")) return 2;
    if (!text.empty() && (text[0] == '$' || text[0] == 'x' || text[0] == 'X')) return 1;
    return 0;
}

}  // namespace

EConvertError::EConvertError(std::string_view text)
    : std::runtime_error("'" + std::string(text) + "' は整数ではありません") {}

std::optional<std::int32_t> TryStrToInt(std::string_view text) noexcept {
    std::string_view rest = text;
    while (!rest.empty() && rest[0] == ' ') rest.remove_prefix(1);
    bool negative = false;
    if (!rest.empty() && (rest[0] == '+' || rest[0] == '-')) {
        negative = rest[0] == '-';
        rest.remove_prefix(1);
    }
    // The sign comes before the prefix, so "-$10" converts but "$-10" fails, because '-' is no
    // hexadecimal digit.
    if (const std::size_t prefix = HexPrefix(rest); prefix > 0) {
        rest.remove_prefix(prefix);
        if (rest.empty()) return std::nullopt;
        // The 64-bit sum is checked after every digit, so it cannot overflow. Leading zeros keep
        // it at 0, so "$000000001" still converts.
        std::uint64_t pattern = 0;
        for (char c : rest) {
            const int digit = HexDigit(c);
            if (digit < 0) return std::nullopt;
            pattern = pattern * 16 + std::uint64_t(digit);
            if (pattern > 0xFFFFFFFFu) return std::nullopt;
        }
        // Negation wraps as the 32-bit pattern does, so "-$80000000" stays the smallest value.
        const std::uint32_t bits = negative ? 0u - std::uint32_t(pattern) : std::uint32_t(pattern);
        // The bits are reinterpreted: "$FFFFFFFF" gives bits 0xFFFFFFFF, which is -1.
        return std::int32_t(bits);
    }
    // Text that is empty after the sign, such as "", "-" or "   ", fails.
    if (rest.empty()) return std::nullopt;
    // The negative limit is one larger, so "-2147483648" converts, while "2147483648" fails at its
    // last digit.
    const std::uint64_t limit = negative ? 2147483648u : 2147483647u;
    std::uint64_t magnitude = 0;
    for (char c : rest) {
        if (c < '0' || c > '9') return std::nullopt;
        magnitude = magnitude * 10 + std::uint64_t(c - '0');
        if (magnitude > limit) return std::nullopt;
    }
    // Negating in unsigned arithmetic turns magnitude 2147483648 into bits 0x80000000, the
    // smallest value, without a signed overflow.
    return negative ? std::int32_t(0u - std::uint32_t(magnitude)) : std::int32_t(magnitude);
}

std::int32_t StrToInt(std::string_view text) {
    if (const auto value = TryStrToInt(text)) return *value;
    throw EConvertError(text);
}
