// SPDX-License-Identifier: GPL-3.0-or-later
// FullTrim, IsBlank and EndsWithText on UTF-8 text, with the ideographic space (U+3000,
// bytes E3 80 80) treated as blank at either end.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "common/PMVFunctions.h"

namespace {

// A macro rather than a constant, so that it joins neighbouring string literals at compile time,
// as in " \t" IDEO " word".
#define IDEO "\u3000"

// One trim case: text is the input and trimmed is what FullTrim must return for it.
struct TrimCase {
    const char* name;
    std::string text;
    std::string trimmed;
};

void PrintTo(const TrimCase& c, std::ostream* os) { *os << c.name; }

// Spaces, tabs, line breaks, other control bytes 0x01 to 0x1F and U+3000 are trimmed at both ends
// in any mix, so "\r\n" IDEO "\n x\r\n" IDEO "\r" gives "x". Blanks inside are kept, and DEL, the
// no-break space U+00A0 and the ideographic comma U+3001 are not blank.
const TrimCase kTrimCases[] = {
    {"Empty", "", ""},
    {"NothingToTrim", "日本語", "日本語"},
    {"SpacesTabsAndIdeographicAround", " \t" IDEO " word" IDEO "\t " IDEO, "word"},
    {"IdeographicFirstThenSpaces", IDEO IDEO "  \tword", "word"},
    {"SpacesFirstThenIdeographic", "word \t" IDEO IDEO, "word"},
    {"LineBreaksMixedIn", "\r\n" IDEO "\n x\r\n" IDEO "\r", "x"},
    {"OtherControlCharacters", "\x01\x1F" IDEO "x\x1B", "x"},
    {"InsideUntouched", IDEO "a" IDEO "b \t c" IDEO, "a" IDEO "b \t c"},
    {"OneIdeographicSpace", IDEO, ""},
    {"OnlyBlanksOfEveryKind", " " IDEO "\t" IDEO "\r\n" IDEO " ", ""},
    {"DelAndNbspAreNotBlank", "\x7F\u00A0x\u00A0\x7F", "\x7F\u00A0x\u00A0\x7F"},
    {"IdeographicCommaIsNotBlank", "\u3001x\u3001", "\u3001x\u3001"},
};

class FullTrimTest : public testing::TestWithParam<TrimCase> {};

TEST_P(FullTrimTest, TrimsBlanksAtBothEndsOnly) {
    EXPECT_EQ(FullTrim(GetParam().text), GetParam().trimmed);
}

// The trim table also drives IsBlank: text is blank exactly when FullTrim leaves nothing.
TEST_P(FullTrimTest, IsBlankExactlyWhenNothingIsLeft) {
    EXPECT_EQ(IsBlank(GetParam().text), GetParam().trimmed.empty());
}

INSTANTIATE_TEST_SUITE_P(Texts, FullTrimTest, testing::ValuesIn(kTrimCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The suffix comes first and the text second, matching EndsWithText's argument order.
struct EndsWithCase {
    const char* name;
    std::string suffix;
    std::string text;
    bool ends;
};

void PrintTo(const EndsWithCase& c, std::ostream* os) { *os << c.name; }

// Matching is case-sensitive and compares whole UTF-8 characters. An empty suffix matches any
// text, even an empty one. A tail that matches byte for byte but starts inside a character does
// not count: "\x80\x80" equals the last two bytes of U+3000 (E3 80 80) yet must not match.
const EndsWithCase kEndsWithCases[] = {
    {"AsciiTail", "lo", "hello", true},
    {"WholeText", "hello", "hello", true},
    {"EmptySuffix", "", "hello", true},
    {"EmptySuffixEmptyText", "", "", true},
    {"SuffixLongerThanText", "hello!", "hello", false},
    {"EmptyText", "a", "", false},
    {"CaseSensitive", "LO", "hello", false},
    {"CaseSensitiveNonAscii", "\u00E9", "caf\u00C9", false},
    {"IdeographicSpaceTail", IDEO, "a" IDEO, true},
    {"TwoIdeographicSpaces", IDEO, IDEO IDEO, true},
    {"OneMultiByteCharacter", "語", "日本語", true},
    {"TwoMultiByteCharacters", "本語", "日本語", true},
    {"MixedTail", "語s", "日本語s", true},
    {"DifferentMultiByteCharacter", "本", "日本語", false},
    // Byte-wise these tails match, but they would start inside a character.
    {"TailInsideIdeographicSpace", "\x80\x80", "a" IDEO, false},
    {"TailInsideTwoByteCharacter", "\xA9", "caf\u00E9", false},
    {"TailInsideFourByteCharacter", "\x9F\x8E\xB5", "\U0001F3B5", false},
};

class EndsWithTextTest : public testing::TestWithParam<EndsWithCase> {};

// Each row's suffix is tested against its text, and the result must equal the row's ends flag.
TEST_P(EndsWithTextTest, ComparesWholeCharacters) {
    EXPECT_EQ(EndsWithText(GetParam().suffix, GetParam().text), GetParam().ends);
}

INSTANTIATE_TEST_SUITE_P(Texts, EndsWithTextTest, testing::ValuesIn(kEndsWithCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
