// SPDX-License-Identifier: GPL-3.0-or-later
// The exception family: its tree, each class's standard text from both constructors, and how
// a given message is kept or replaced.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "common/PMVException.h"

namespace {

// Checks the exception hierarchy and its message provider with GoogleTest. The static_asserts pin
// the inheritance tree at compile time. ClassCases lists each class with its standard text and
// builds it through both constructors, so parameterised tests can check that the default
// constructor, the blank-message fallback and the provider agree. Further tables test which
// messages count as blank, how ECIncompleteCode picks its text by sub-ID, and the fallback text
// for classes outside the family.
static_assert(std::is_base_of_v<std::exception, ECException>);
static_assert(std::is_base_of_v<ECException, ECPermissionError>);
static_assert(std::is_base_of_v<ECPermissionError, ECRecordInsertNotAllowed>);
static_assert(std::is_base_of_v<ECPermissionError, ECRecordEditNotAllowed>);
static_assert(std::is_base_of_v<ECPermissionError, ECRecordDeleteNotAllowed>);
static_assert(std::is_base_of_v<ECException, ECIncompleteCode>);
static_assert(std::is_base_of_v<ECIncompleteCode, ECThisConstructorIsDisabled>);
static_assert(std::is_base_of_v<ECException, ECInternalError>);
static_assert(std::is_base_of_v<ECException, ECRuntimeError>);
static_assert(std::is_base_of_v<ECRuntimeError, ECFormNotPermitted>);

// Shared by ECException, ECRuntimeError and every class outside the family.
const std::string kUndefinedError = "プログラムの実行中に未定義のエラーが発生しました。";

using MakeDefault = std::function<std::unique_ptr<ECException>()>;
using MakeWithMessage = std::function<std::unique_ptr<ECException>(const std::string&, int)>;

// One row per exception class. cls is compared with the runtime type of what makeDefault builds,
// which catches a row whose factory makes the wrong class.
struct ClassCase {
    const char* name;
    TClass cls;
    MakeDefault makeDefault;
    MakeWithMessage makeWithMessage;
    std::string standardText;
};

// Lets GoogleTest print a row by its name instead of dumping its bytes.
void PrintTo(const ClassCase& c, std::ostream* os) { *os << c.name; }

// Builds both factories from one type argument, so a row can't pair one class's default
// constructor with another class's message constructor.
template <class E>
ClassCase Case(const char* name, std::string standardText) {
    return {name, typeid(E), [] { return std::make_unique<E>(); },
            [](const std::string& message, int code) { return std::make_unique<E>(message, code); },
            std::move(standardText)};
}

std::vector<ClassCase> ClassCases() {
    return {
        Case<ECException>("ECException", kUndefinedError),
        Case<ECPermissionError>("ECPermissionError", "この操作は認可されていません。"),
        Case<ECRecordInsertNotAllowed>("ECRecordInsertNotAllowed",
                                       "レコードの追加操作は認可されていません。"),
        Case<ECRecordEditNotAllowed>("ECRecordEditNotAllowed",
                                     "レコードの編集操作は認可されていません。"),
        Case<ECRecordDeleteNotAllowed>("ECRecordDeleteNotAllowed",
                                       "レコードの削除操作は認可されていません。"),
        Case<ECIncompleteCode>("ECIncompleteCode", "クラスの実装が不完全です"),
        Case<ECThisConstructorIsDisabled>("ECThisConstructorIsDisabled",
                                          "このコンストラクタの呼び出しは禁止されています。"),
        Case<ECInternalError>("ECInternalError", "内部エラーです"),
        Case<ECRuntimeError>("ECRuntimeError", kUndefinedError),
        Case<ECFormNotPermitted>("ECFormNotPermitted", "この画面の利用は許可されていません。"),
    };
}

class ExceptionClassTest : public testing::TestWithParam<ClassCase> {};

TEST_P(ExceptionClassTest, WithoutArgumentsTakesItsOwnStandardTextAndZeroes) {
    const auto e = GetParam().makeDefault();
    EXPECT_EQ(TClass(typeid(*e)), GetParam().cls);
    EXPECT_EQ(e->Message(), GetParam().standardText);
    EXPECT_STREQ(e->what(), GetParam().standardText.c_str());
    // Without arguments the code, message type and help context are all zero. Compare the 16 that
    // a message constructor sets.
    EXPECT_EQ(e->Code(), 0);
    EXPECT_EQ(e->MsgType(), 0);
    EXPECT_EQ(e->HelpContext(), 0);
}

TEST_P(ExceptionClassTest, BlankMessageTakesItsOwnStandardText) {
    // Blank message with code 42: the text is replaced but the code is kept, and MsgType becomes
    // 16.
    const auto e = GetParam().makeWithMessage(" \t\r\n", 42);
    EXPECT_EQ(e->Message(), GetParam().standardText);
    EXPECT_EQ(e->Code(), 42);
    EXPECT_EQ(e->MsgType(), 16);
}

TEST_P(ExceptionClassTest, ProviderGivesTheSameTextForTheClass) {
    // The provider must give exactly the text the constructors fall back to, for every class in
    // the table.
    EXPECT_EQ(TCMessageProvider_PMVException().Message(GetParam().cls, {}, 0),
              GetParam().standardText);
}

// The name lambda turns each row's name into the test's suffix.
INSTANTIATE_TEST_SUITE_P(Family, ExceptionClassTest, testing::ValuesIn(ClassCases()),
                         [](const auto& info) { return std::string(info.param.name); });

struct MessageCase {
    const char* name;
    std::string message;
    bool takesStandardText;
};

void PrintTo(const MessageCase& c, std::ostream* os) { *os << c.name; }

// Only characters up to code 32 make a message blank here; an ideographic space is text.
const MessageCase kMessageCases[] = {
    {"Empty", "", true},
    {"Spaces", "   ", true},
    {"TabsAndLineBreaks", "\t\r\n\t", true},
    {"ControlCharacters", "\x01\x1F", true},
    {"LetterBetweenBlanksKeptUntrimmed", "  a \t", false},
    {"PlainText", "ディスクがいっぱいです", false},
    {"IdeographicSpaceIsText", "\u3000", false},
};

class ExceptionMessageTest : public testing::TestWithParam<MessageCase> {};

// A grandchild shows whether the standard text comes from the exception's own class rather
// than from the class whose constructor does the work.
TEST_P(ExceptionMessageTest, KeptUnchangedUnlessBlank) {
    // The code -5 shows that negative codes are kept as given.
    const ECRecordDeleteNotAllowed e(GetParam().message, -5);
    const std::string expected = GetParam().takesStandardText
                                     ? "レコードの削除操作は認可されていません。"
                                     : GetParam().message;
    EXPECT_EQ(e.Message(), expected);
    EXPECT_EQ(e.Code(), -5);
    EXPECT_EQ(e.MsgType(), 16);
}

INSTANTIATE_TEST_SUITE_P(Messages, ExceptionMessageTest, testing::ValuesIn(kMessageCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ExceptionFamily, CaughtAsItsBaseKeepingItsOwnText) {
    try {
        // Catching by the base class does not lose the derived class's own text.
        throw ECFormNotPermitted();
    } catch (const ECRuntimeError& e) {
        EXPECT_EQ(e.Message(), "この画面の利用は許可されていません。");
    }
}

struct SubIdCase {
    const char* name;
    int subID;
    std::string text;
};

void PrintTo(const SubIdCase& c, std::ostream* os) { *os << c.name; }

// Only sub-IDs 0 and 1 have texts; 2 and -1 give an empty string.
const SubIdCase kIncompleteCodeSubIds[] = {
    {"Zero", 0, "クラスの実装が不完全です"},
    {"OneKeepsPlaceholders", 1, "クラス %s メソッド %s の実装が不完全です。"},
    {"Two", 2, ""},
    {"Negative", -1, ""},
};

class IncompleteCodeSubIdTest : public testing::TestWithParam<SubIdCase> {};

// The parameters are passed to show that they fill nothing in.
TEST_P(IncompleteCodeSubIdTest, ChoosesTheText) {
    const std::vector<std::string> params = {"TFoo", "Bar"};
    EXPECT_EQ(TCMessageProvider_PMVException().Message(typeid(ECIncompleteCode), params,
                                                       GetParam().subID),
              GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(SubIds, IncompleteCodeSubIdTest, testing::ValuesIn(kIncompleteCodeSubIds),
                         [](const auto& info) { return std::string(info.param.name); });

// Any type_info outside the family, even int, falls back to the undefined-error text whatever the
// sub-ID.
TEST(StandardMessages, ClassesOutsideTheFamilyGetTheUndefinedErrorText) {
    const TCMessageProvider_PMVException provider;
    EXPECT_EQ(provider.Message(typeid(std::runtime_error), {}, 0), kUndefinedError);
    EXPECT_EQ(provider.Message(typeid(int), {}, 1), kUndefinedError);
}

TEST(StandardMessages, ObjectMessageUsesTheObjectsDynamicClass) {
    const TCMessageProvider_PMVException provider;
    const ECFormNotPermitted form;
    const ECException& asRoot = form;
    // ObjectMessage goes by the dynamic type, so a form error seen through an ECException
    // reference still gets its own text.
    EXPECT_EQ(provider.ObjectMessage(asRoot, {}, 0), "この画面の利用は許可されていません。");
    EXPECT_EQ(provider.ObjectMessage(ECException(), {}, 0), kUndefinedError);
}

}  // namespace
