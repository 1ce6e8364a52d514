// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// TCMessagePresenter: what CExceptionMsg needs of the object that shows an exception to the
// user (installed through gMPObject). No presenter ships with these programs; an application
// that wants exceptions presented derives one. Called on the GUI thread, since presenting
// usually means a window.
#include <cstdint>
#include <exception>
#include <string>

class TCMessagePresenter {
public:
    TCMessagePresenter() = default;
    TCMessagePresenter(const TCMessagePresenter&) = delete;
    TCMessagePresenter& operator=(const TCMessagePresenter&) = delete;
    virtual ~TCMessagePresenter() = default;

    // The kind of message: an exception's MsgType, or 16 for exceptions outside the library.
    virtual void setMsgType(int iMsgType) = 0;
    virtual void setText(const std::string& iText) = 0;
    // Three values the caller of CExceptionMsg passes through; their meaning is the
    // presenter's.
    virtual void setValueA(int iValueA) = 0;
    virtual void setValueB(std::uint8_t iValueB) = 0;
    virtual void setValueD(int iValueD) = 0;

    // The presenter's own text, used when the caller gives a blank message.
    virtual std::string DefaultText() const = 0;
    // Presents the exception with the settings above and returns the user's answer.
    virtual int Show(const std::exception& iException) = 0;
};
