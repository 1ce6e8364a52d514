// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Stand-ins for what an application would plug into the library: a presenter that records
// what CExceptionMsg hands it, and an exception that counts its living copies.
#include <cstdint>
#include <exception>
#include <stdexcept>
#include <string>
#include <utility>

#include "common/CMessagePresenter.h"
#include "common/PMVGlobalObjects.h"

namespace messages_test {

class RecordingPresenter : public TCMessagePresenter {
public:
    static constexpr const char* kDefaultText = "presenter's own text";

    int msgType = -100;
    std::string text = "untouched";
    int valueA = -100;
    std::uint8_t valueB = 0xEE;
    int valueD = -100;
    std::string shownWhat;
    int shows = 0;
    int answer = 7;
    bool throwOnShow = false;

    void setMsgType(int iMsgType) override { msgType = iMsgType; }
    void setText(const std::string& iText) override { text = iText; }
    void setValueA(int iValueA) override { valueA = iValueA; }
    void setValueB(std::uint8_t iValueB) override { valueB = iValueB; }
    void setValueD(int iValueD) override { valueD = iValueD; }
    std::string DefaultText() const override { return kDefaultText; }
    int Show(const std::exception& iException) override {
        ++shows;
        shownWhat = iException.what();
        if (throwOnShow) throw std::runtime_error("presenter failed");
        return answer;
    }
};

// Installs a RecordingPresenter as gMPObject for one test and removes it afterwards, so that
// the other tests see the programs' normal state: no presenter.
class PresenterGuard {
public:
    PresenterGuard() : presenter_(new RecordingPresenter) { gMPObject = presenter_; }
    ~PresenterGuard() { delete std::exchange(gMPObject, nullptr); }
    PresenterGuard(const PresenterGuard&) = delete;
    PresenterGuard& operator=(const PresenterGuard&) = delete;
    RecordingPresenter& operator*() const { return *presenter_; }
    RecordingPresenter* operator->() const { return presenter_; }

private:
    RecordingPresenter* presenter_;
};

// An exception from outside the library whose copies can be counted, to see that an
// exception handed over is freed.
class TrackedException : public std::runtime_error {
public:
    static inline int alive = 0;
    TrackedException() : std::runtime_error("tracked") { ++alive; }
    TrackedException(const TrackedException& other) : std::runtime_error(other) { ++alive; }
    ~TrackedException() override { --alive; }
};

}  // namespace messages_test
