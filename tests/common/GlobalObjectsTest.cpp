// SPDX-License-Identifier: GPL-3.0-or-later
// The library's global objects: in place when main() runs, and freed at exit in order.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "MessageFakes.h"
#include "common/PMVException.h"
#include "common/PMVGlobalObjects.h"
#include "common/WinUtils.h"

namespace {

// Checks the state before any test changes it: the provider exists and its dynamic type is exactly
// TCMessageProvider_PMVException (a subclass would give a different TClass), no presenter is
// installed, both flags are off, and the window utility has no parent, number 0, every text empty
// and its flag off.
TEST(GlobalObjects, InPlaceAtStartUp) {
    ASSERT_NE(gPMVExceptionMsgProvider, nullptr);
    EXPECT_EQ(TClass(typeid(*gPMVExceptionMsgProvider)),
              TClass(typeid(TCMessageProvider_PMVException)));
    EXPECT_EQ(gMPObject, nullptr);
    EXPECT_FALSE(gWinUtilityFlagA);
    EXPECT_FALSE(gWinUtilityFlagB);

    ASSERT_NE(gWinUtility, nullptr);
    EXPECT_EQ(gWinUtility->parent(), nullptr);
    EXPECT_EQ(gWinUtility->Number(), 0);
    for (int i = 0; i < TWinUtility::kTextCount; ++i) EXPECT_TRUE(gWinUtility->Text(i).isEmpty());
    EXPECT_FALSE(gWinUtility->Flag());
}

// Reports on its way out which of the other global objects are already gone.
class ExitReportingPresenter : public messages_test::RecordingPresenter {
public:
    // Reads the globals while being destroyed at exit, so stderr shows which of them were released
    // before it.
    ~ExitReportingPresenter() override {
        std::fprintf(stderr, "presenter freed (reference %s, provider %s)\n",
                     gMPObject == nullptr ? "cleared" : "set",
                     gPMVExceptionMsgProvider == nullptr ? "gone" : "alive");
    }
};

// EXPECT_EXIT runs the block in a child process, so installing a presenter and exiting leave this
// process untouched. The pattern is a regular expression, hence the escaped parentheses, and it
// requires the window utility to report first, with the provider already gone, and then the
// presenter, with gMPObject cleared.
TEST(GlobalObjectsDeathTest, ExitFreesTheProviderFirstThenAnInstalledPresenter) {
    EXPECT_EXIT(
        {
            gMPObject = new ExitReportingPresenter;
            QObject::connect(gWinUtility, &QObject::destroyed, [] {
                // Runs from the window utility's destroyed signal, so the line is written at the
                // moment that object is freed.
                std::fprintf(stderr, "win utility freed (provider %s)\n",
                             gPMVExceptionMsgProvider == nullptr ? "gone" : "alive");
            });
            std::exit(0);
        },
        testing::ExitedWithCode(0),
        "win utility freed \\(provider gone\\)\n"
        "presenter freed \\(reference cleared, provider gone\\)");
}

}  // namespace
