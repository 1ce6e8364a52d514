// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The library's exception family and the provider of its standard texts.
//
// Every exception of the family carries a message, a help context, a Code and a MsgType (the
// kind of message a presenter shows). Created without a message, or with one that is blank, an
// exception takes the standard text of its own class from the global provider
// gPMVExceptionMsgProvider. Any thread.
#include <exception>
#include <string>

#include "common/CMessageProvider.h"

class ECException : public std::exception {
public:
    // iMessage is kept as it is unless it has nothing but characters up to code 32, in which
    // case the class's standard text replaces it. Code := iCode, MsgType := 16.
    ECException(const std::string& iMessage, int iCode);
    // The class's standard text; Code and MsgType 0.
    ECException();

    const char* what() const noexcept override { return message_.c_str(); }
    const std::string& Message() const { return message_; }

    int HelpContext() const { return helpContext_; }
    void setHelpContext(int value) { helpContext_ = value; }
    int Code() const { return code_; }
    void setCode(int value) { code_ = value; }
    int MsgType() const { return msgType_; }
    void setMsgType(int value) { msgType_ = value; }

protected:
    // Inside a base class's constructor the object is still of the base class, so each class
    // of the family names itself to pick its standard text (see TCExceptionClass).
    explicit ECException(TClass iOwnClass);
    ECException(TClass iOwnClass, const std::string& iMessage, int iCode);

private:
    std::string message_;
    int helpContext_ = 0;
    int code_ = 0;
    int msgType_ = 0;
};

// Gives a class of the family, Self, derived from Base, the two public constructors of
// ECException, each passing Self on so that a blank message takes Self's standard text.
template <class Self, class Base>
class TCExceptionClass : public Base {
public:
    TCExceptionClass() : Base(TClass(typeid(Self))) {}
    TCExceptionClass(const std::string& iMessage, int iCode)
        : Base(TClass(typeid(Self)), iMessage, iCode) {}

protected:
    explicit TCExceptionClass(TClass iOwnClass) : Base(iOwnClass) {}
    TCExceptionClass(TClass iOwnClass, const std::string& iMessage, int iCode)
        : Base(iOwnClass, iMessage, iCode) {}
};

class ECPermissionError : public TCExceptionClass<ECPermissionError, ECException> {
public:
    using TCExceptionClass::TCExceptionClass;
};

class ECRecordInsertNotAllowed
    : public TCExceptionClass<ECRecordInsertNotAllowed, ECPermissionError> {
public:
    using TCExceptionClass::TCExceptionClass;
};

class ECRecordEditNotAllowed : public TCExceptionClass<ECRecordEditNotAllowed, ECPermissionError> {
public:
    using TCExceptionClass::TCExceptionClass;
};

class ECRecordDeleteNotAllowed
    : public TCExceptionClass<ECRecordDeleteNotAllowed, ECPermissionError> {
public:
    using TCExceptionClass::TCExceptionClass;
};

class ECIncompleteCode : public TCExceptionClass<ECIncompleteCode, ECException> {
public:
    using TCExceptionClass::TCExceptionClass;
};

class ECThisConstructorIsDisabled
    : public TCExceptionClass<ECThisConstructorIsDisabled, ECIncompleteCode> {
public:
    using TCExceptionClass::TCExceptionClass;
};

class ECInternalError : public TCExceptionClass<ECInternalError, ECException> {
public:
    using TCExceptionClass::TCExceptionClass;
};

class ECRuntimeError : public TCExceptionClass<ECRuntimeError, ECException> {
public:
    using TCExceptionClass::TCExceptionClass;
};

class ECFormNotPermitted : public TCExceptionClass<ECFormNotPermitted, ECRuntimeError> {
public:
    using TCExceptionClass::TCExceptionClass;
};

// The standard texts of the exception family, by exact class: a class without a text of its
// own (ECException, ECRuntimeError, any class outside the family) gets the text for an
// undefined error, never its base class's text. The message parameters are not used; the text
// for ECIncompleteCode with sub-number 1 comes back with its placeholders as they are, and any
// sub-number but 0 and 1 gives the empty text.
class TCMessageProvider_PMVException : public TCMessageProvider {
public:
    using TCMessageProvider::Message;
    std::string Message(TClass iClass, TMsgParams iMsgParams, int iSubID) const override;
};
