// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/PMVGlobalObjects.h"

#include <utility>

#include "common/CMessagePresenter.h"
#include "common/PMVException.h"
#include "common/WinUtils.h"

TWinUtility* gWinUtility = nullptr;
bool gWinUtilityFlagA = false;
bool gWinUtilityFlagB = false;
TCMessagePresenter* gMPObject = nullptr;
TCMessageProvider* gPMVExceptionMsgProvider = nullptr;

namespace {

// C++ orders the start-up of static objects only within one source file, so the whole
// sequence lives in this one object's constructor and destructor.
class TLibraryLifetime {
public:
    TLibraryLifetime() {
        gWinUtilityFlagA = false;
        gWinUtilityFlagB = false;
        gWinUtility = new TWinUtility(nullptr);
        if (gPMVExceptionMsgProvider == nullptr)
            gPMVExceptionMsgProvider = new TCMessageProvider_PMVException;
    }

    ~TLibraryLifetime() {
        delete std::exchange(gPMVExceptionMsgProvider, nullptr);
        delete std::exchange(gWinUtility, nullptr);
        delete std::exchange(gMPObject, nullptr);
    }

    TLibraryLifetime(const TLibraryLifetime&) = delete;
    TLibraryLifetime& operator=(const TLibraryLifetime&) = delete;
};

const TLibraryLifetime gLibraryLifetime;

}  // namespace
