// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// TCMessageProvider: the base of the classes that hand out user-facing texts, by class and
// sub-number or by message number. The base serves only the language; each other operation
// reports that the provider class does not implement it, so a provider overrides just the
// operations it serves (and brings the other Message overloads back into scope with
// `using TCMessageProvider::Message;`).
//
// Providers hold no state: their operations may be called on any thread, except that a
// not-implemented operation goes through CExceptionMsg and so, with a presenter installed,
// belongs on the GUI thread.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <typeinfo>

#include "common/ClassReference.h"

// The texts that fill a message's placeholders, in order.
using TMsgParams = std::span<const std::string>;

// A message number; eight bytes wide, as the message tables of the library number them.
using TMsgID = std::uint64_t;

class TCMessageProvider {
public:
    TCMessageProvider() = default;
    TCMessageProvider(const TCMessageProvider&) = delete;
    TCMessageProvider& operator=(const TCMessageProvider&) = delete;
    virtual ~TCMessageProvider() = default;

    virtual std::string Message() const;
    virtual std::string Message(TMsgParams iMsgParams) const;
    virtual std::string Message(TClass iClass, TMsgParams iMsgParams, int iSubID) const;

    // The message for the object's class. The class is the dynamic one only for polymorphic
    // classes; there is no common root class to make this a virtual operation, so it always
    // goes through Message(iClass, iMsgParams, iSubID).
    template <typename TObject>
    std::string ObjectMessage(const TObject& iObject, TMsgParams iMsgParams, int iSubID) const {
        return Message(TClass(typeid(iObject)), iMsgParams, iSubID);
    }

    virtual std::string Message(TMsgID iMsgID, TMsgParams iMsgParams) const;
    virtual std::string LanguageCode() const;
    virtual std::string LanguageName() const;
};

// Reports that iProvider's class was asked for an operation it does not implement; iSignature
// names the operation ("Message(iMsgParams)"). The report is an ECIncompleteCode handed to
// CExceptionMsg. Without a presenter that ends in CExceptionMsg's own ECIncompleteCode; with one,
// the presenter shows the report and the report is raised afterwards, so the caller never gets
// a text that looks like an answer.
[[noreturn]] void RaiseNotImplemented(const TCMessageProvider& iProvider,
                                      std::string_view iSignature);
