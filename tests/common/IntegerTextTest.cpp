// SPDX-License-Identifier: GPL-3.0-or-later
// The integer conversion the beep tool and the version line share.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "common/IntegerText.h"

namespace {

struct Valid {
    std::string text;
    std::int32_t value;
};

const Valid kValid[] = {
    {"0", 0},
    {"440", 440},
    {"   440", 440},  // leading spaces are skipped
    {"+440", 440},
    {"-440", -440},
    {"00440", 440},
    {"2147483647", INT_MAX},
    {"-2147483648", INT_MIN},
    {"$1B8", 440},
    {"$1b8", 440},
    {"x1B8", 440},
    {"X1b8", 440},
    {"0x1B8", 440},
    {"0X1b8", 440},
    {"-$1B8", -440},
    {"+0x10", 16},
    {"$FFFFFFFF", -1},
    {"$80000000", INT_MIN},
    {"$7FFFFFFF", INT_MAX},
    {"$0000000001B8", 440},  // leading zeros do not count against the eight digits
    {"-$80000000", INT_MIN},
};

const std::string kInvalid[] = {
    "",
    " ",
    "+",
    "-",
    "$",
    "x",
    "0x",
    "-$",
    "+-1",
    "--1",
    "2147483648",
    "-2147483649",
    "99999999999999999999",
    "$100000000",
    "$FFFFFFFFF",
    "440 ",  // nothing may follow
    "4x0",
    "4 40",
    "\t440",  // only spaces are skipped
    "1.5",
    "1e3",
    "0x-1",
    "$G",
    "０",  // full-width digit
    std::string("44\0"
                "0",
                4),
    "\xff\xfe",
};

}  // namespace

TEST(IntegerText, ValidTexts) {
    for (const Valid& c : kValid) {
        EXPECT_EQ(TryStrToInt(c.text), c.value) << '"' << c.text << '"';
        EXPECT_EQ(StrToInt(c.text), c.value) << '"' << c.text << '"';
    }
}

TEST(IntegerText, InvalidTextsRaiseTheConversionError) {
    for (const std::string& text : kInvalid) {
        EXPECT_EQ(TryStrToInt(text), std::nullopt) << '"' << text << '"';
        try {
            StrToInt(text);
            ADD_FAILURE() << "no error for \"" << text << '"';
        } catch (const EConvertError& error) {
            // what() ends at a NUL inside the text.
            const std::string message = "'" + text + "' は整数ではありません";
            EXPECT_STREQ(error.what(), message.c_str());
        }
    }
}
