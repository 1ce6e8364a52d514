// SPDX-License-Identifier: GPL-3.0-or-later
// The provider base: its language, and what a call of an operation the provider class does not
// implement ends in, with and without a presenter installed.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "MessageFakes.h"
#include "common/CMessageProvider.h"
#include "common/PMVException.h"

namespace {

using messages_test::PresenterGuard;
using messages_test::RecordingPresenter;

// The text of the ECIncompleteCode raised when a report must be presented but gMPObject is null;
// it is the same text the CExceptionMsg tests expect.
const std::string kMissingPresenter =
    "CExceptionMsg 関数の動作に必要な gMPObject のインスタンスが初期化されていません";

// A provider class of an application that serves messages by number only.
class NumberedProvider : public TCMessageProvider {
public:
    using TCMessageProvider::Message;
    // Overrides only the message-by-number operation; the using declaration keeps the base's other
    // Message overloads visible, which the override would otherwise hide by name.
    std::string Message(TMsgID, TMsgParams) const override { return "numbered"; }
};

using Call = std::function<std::string(const TCMessageProvider&)>;

// One base operation: call invokes it on a provider, and signature is how the raised report names
// the operation.
struct OperationCase {
    const char* name;
    Call call;
    const char* signature;
};

const std::vector<std::string> kParams = {"one", "two"};

// ObjectMessage is reported under the class-based signature Message(iClass, iMsgParams, iSubID),
// so its expected report names that overload rather than ObjectMessage.
const OperationCase kBaseOperations[] = {
    {"Message", [](const TCMessageProvider& p) { return p.Message(); }, "Message"},
    {"MessageParams", [](const TCMessageProvider& p) { return p.Message(kParams); },
     "Message(iMsgParams)"},
    {"MessageClass",
     [](const TCMessageProvider& p) { return p.Message(typeid(ECException), kParams, 0); },
     "Message(iClass, iMsgParams, iSubID)"},
    {"ObjectMessage",
     [](const TCMessageProvider& p) { return p.ObjectMessage(ECInternalError(), kParams, 0); },
     "Message(iClass, iMsgParams, iSubID)"},
    {"MessageID", [](const TCMessageProvider& p) { return p.Message(TMsgID{1}, kParams); },
     "Message(iMsgID, iMsgParams)"},
};

// A provider under test: className is the name the report must contain, and served lists the
// kBaseOperations names the class implements, which both missing-operation tests skip.
struct ProviderCase {
    const char* name;
    std::function<std::unique_ptr<TCMessageProvider>()> make;
    const char* className;
    // Operations the class serves itself.
    std::vector<std::string> served;
};

void PrintTo(const ProviderCase& c, std::ostream* os) { *os << c.name; }

// The base serves none of the operations, the PMVException provider serves the two class-based
// ones, and the application provider serves only the one by number.
std::vector<ProviderCase> ProviderCases() {
    return {
        {"Base", [] { return std::make_unique<TCMessageProvider>(); }, "TCMessageProvider", {}},
        {"PMVException",
         [] { return std::make_unique<TCMessageProvider_PMVException>(); },
         "TCMessageProvider_PMVException",
         {"MessageClass", "ObjectMessage"}},
        {"Application",
         [] { return std::make_unique<NumberedProvider>(); },
         "NumberedProvider",
         {"MessageID"}},
    };
}

class MessageProviderTest : public testing::TestWithParam<ProviderCase> {
protected:
    // Compares the operation's name with each entry of served; an empty list means every operation
    // is treated as missing.
    bool Serves(const OperationCase& op) const {
        for (const auto& name : GetParam().served)
            if (name == op.name) return true;
        return false;
    }
};

// Every provider, including the base and the application's subclass, reports the same language
// code and name.
TEST_P(MessageProviderTest, SpeaksJapanese) {
    const auto provider = GetParam().make();
    EXPECT_EQ(provider->LanguageCode(), "JP");
    EXPECT_EQ(provider->LanguageName(), "日本語");
}

// The programs' own state: no presenter, so the report of the missing operation cannot be
// shown and the missing presenter is what the caller learns about.
TEST_P(MessageProviderTest, MissingOperationEndsInTheMissingPresenterError) {
    const auto provider = GetParam().make();
    for (const auto& op : kBaseOperations) {
        if (Serves(op)) continue;
        SCOPED_TRACE(op.name);
        try {
            op.call(*provider);
            ADD_FAILURE() << "returned normally";
        } catch (const ECIncompleteCode& e) {
            EXPECT_EQ(TClass(typeid(e)), TClass(typeid(ECIncompleteCode)));
            EXPECT_EQ(e.Message(), kMissingPresenter);
            EXPECT_EQ(e.Code(), 0);
            EXPECT_EQ(e.MsgType(), 16);
        }
    }
}

// For each unserved operation the report is shown once and then raised as ECIncompleteCode with
// the same text. The presenter receives type 16, its own default text (no message was given),
// valueA -1, valueB 0 and valueD 0.
TEST_P(MessageProviderTest, MissingOperationIsPresentedThenRaised) {
    const auto provider = GetParam().make();
    for (const auto& op : kBaseOperations) {
        if (Serves(op)) continue;
        SCOPED_TRACE(op.name);
        // Created inside the loop so that each operation starts with a fresh presenter whose shows
        // count is 0.
        const PresenterGuard presenter;
        // Built from the class name and the signature, e.g. "NumberedProvider", then the fixed
        // wording, then "Message", then the rest of the wording.
        const std::string report = std::string(GetParam().className) +
                                   " クラスで未実装のメソッド " + op.signature +
                                   " が呼び出されました";
        try {
            op.call(*provider);
            ADD_FAILURE() << "returned normally";
        } catch (const ECIncompleteCode& e) {
            EXPECT_EQ(e.Message(), report);
        }
        EXPECT_EQ(presenter->shows, 1);
        EXPECT_EQ(presenter->shownWhat, report);
        EXPECT_EQ(presenter->msgType, 16);
        EXPECT_EQ(presenter->text, RecordingPresenter::kDefaultText);
        EXPECT_EQ(presenter->valueA, -1);
        EXPECT_EQ(presenter->valueB, 0);
        EXPECT_EQ(presenter->valueD, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Providers, MessageProviderTest, testing::ValuesIn(ProviderCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// An operation the subclass implements answers normally instead of raising the report.
TEST(MessageProvider, OverriddenOperationAnswers) {
    EXPECT_EQ(NumberedProvider().Message(TMsgID{7}, kParams), "numbered");
}

}  // namespace
