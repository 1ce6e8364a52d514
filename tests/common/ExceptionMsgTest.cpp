// SPDX-License-Identifier: GPL-3.0-or-later
// CExceptionMsg: what reaches the presenter, and that the exception handed over is freed on
// every way out.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>

#include "MessageFakes.h"
#include "common/PMVException.h"
#include "common/PMVFunctions.h"

namespace {

using messages_test::PresenterGuard;
using messages_test::RecordingPresenter;
using messages_test::TrackedException;

// One row of the presentation table: the name labels the generated test, make builds a fresh
// exception for each run because CExceptionMsg takes ownership of it, message is passed as the
// message argument, and msgType and text are what the presenter must end up holding.
struct PresentCase {
    const char* name;
    std::function<std::unique_ptr<std::exception>()> make;
    std::string message;
    int msgType;
    std::string text;
};

// Lets gtest print a failing parameter by its row name instead of dumping the struct's bytes.
void PrintTo(const PresentCase& c, std::ostream* os) { *os << c.name; }

// Builds a library exception whose message type was set explicitly, so the table can check that
// CExceptionMsg passes the exception's own type (here 3) to the presenter.
std::unique_ptr<std::exception> WithMsgType(int msgType) {
    auto e = std::make_unique<ECInternalError>("typed", 1);
    e->setMsgType(msgType);
    return e;
}

const PresentCase kPresentCases[] = {
    {"LibraryExceptionWithMessage", [] { return std::make_unique<ECInternalError>("x", 3); },
     "Hello", 16, "Hello"},
    {"LibraryExceptionWithoutArguments", [] { return std::make_unique<ECInternalError>(); },
     "Hello", 0, "Hello"},
    {"LibraryExceptionOwnMsgType", [] { return WithMsgType(3); }, "Hello", 3, "Hello"},
    {"ForeignException", [] { return std::make_unique<std::runtime_error>("boom"); }, "Hello", 16,
     "Hello"},
    {"EmptyMessage", [] { return std::make_unique<ECInternalError>(); }, "", 0,
     RecordingPresenter::kDefaultText},
    {"BlankMessage", [] { return std::make_unique<std::runtime_error>("boom"); },
     " \u3000\t\r\n\u3000", 16, RecordingPresenter::kDefaultText},
    {"MessageKeepsItsBlanks", [] { return std::make_unique<std::runtime_error>("boom"); },
     " a\u3000", 16, " a\u3000"},
};

class CExceptionMsgTest : public testing::TestWithParam<PresentCase> {};

// The answer 42 differs from the presenter's default of 7, so getting 42 back proves that
// CExceptionMsg returns what Show returned.
TEST_P(CExceptionMsgTest, HandsTheSettingsToThePresenterAndReturnsItsAnswer) {
    const PresenterGuard presenter;
    presenter->answer = 42;
    auto e = GetParam().make();
    // what() is read before the move, because e holds null once ownership has passed to
    // CExceptionMsg.
    const std::string what = e->what();
    // -3 and 9 come back as valueA and valueD, and 200 fits in the presenter's uint8_t valueB; the
    // argument 5 has no presenter field checked here.
    EXPECT_EQ(CExceptionMsg(std::move(e), -3, 200, GetParam().message, 5, 9), 42);
    EXPECT_EQ(presenter->msgType, GetParam().msgType);
    EXPECT_EQ(presenter->text, GetParam().text);
    EXPECT_EQ(presenter->valueA, -3);
    EXPECT_EQ(presenter->valueB, 200);
    EXPECT_EQ(presenter->valueD, 9);
    EXPECT_EQ(presenter->shows, 1);
    EXPECT_EQ(presenter->shownWhat, what);
}

// Uses each row's name as the test's suffix, so a failure names the case.
INSTANTIATE_TEST_SUITE_P(Exceptions, CExceptionMsgTest, testing::ValuesIn(kPresentCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Counts living TrackedExceptions around each test, so that one freed twice or never shows.
class ExceptionFreedTest : public testing::Test {
protected:
    // ASSERT in SetUp stops a test that starts with leftover living exceptions; the check in
    // TearDown catches one never freed, and a count below zero shows one freed twice.
    void SetUp() override { ASSERT_EQ(TrackedException::alive, 0); }
    void TearDown() override { EXPECT_EQ(TrackedException::alive, 0); }
    // Returned as a std::exception pointer, so CExceptionMsg sees an exception from outside the
    // library only through its base.
    static std::unique_ptr<std::exception> Tracked() {
        return std::make_unique<TrackedException>();
    }
};

// No presenter is installed, so gMPObject is null and CExceptionMsg must raise ECIncompleteCode; a
// count of zero inside the handler shows the exception was freed before the error left the call.
TEST_F(ExceptionFreedTest, WithoutPresenterRaisesAndFrees) {
    try {
        CExceptionMsg(Tracked(), -1, 0, "", 0, 0);
        FAIL() << "returned normally";
    } catch (const ECIncompleteCode& e) {
        EXPECT_EQ(TrackedException::alive, 0);
        EXPECT_EQ(
            e.Message(),
            "CExceptionMsg 関数の動作に必要な gMPObject のインスタンスが初期化されていません");
        EXPECT_EQ(e.Code(), 0);
    }
}

TEST_F(ExceptionFreedTest, AfterPresentingFrees) {
    const PresenterGuard presenter;
    CExceptionMsg(Tracked(), 0, 0, "m", 0, 0);
    EXPECT_EQ(presenter->shows, 1);
}

// The presenter's own runtime_error must come out of CExceptionMsg as it is, and TearDown checks
// that the handed-over exception was still freed on that way out.
TEST_F(ExceptionFreedTest, WhenThePresenterFailsFreesAndPassesTheFailureOn) {
    const PresenterGuard presenter;
    presenter->throwOnShow = true;
    EXPECT_THROW(CExceptionMsg(Tracked(), 0, 0, "m", 0, 0), std::runtime_error);
}

// A null exception is rejected with invalid_argument before the presenter is reached, so Show is
// never called.
TEST(CExceptionMsg, NoExceptionToPresentIsAnError) {
    const PresenterGuard presenter;
    EXPECT_THROW(CExceptionMsg(nullptr, 0, 0, "m", 0, 0), std::invalid_argument);
    EXPECT_EQ(presenter->shows, 0);
}

}  // namespace
