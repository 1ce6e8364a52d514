// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/CMessageProvider.h"

#include <memory>
#include <string>

#include "common/PMVException.h"
#include "common/PMVFunctions.h"

// RaiseNotImplemented never returns, so these bodies need no return statement.
std::string TCMessageProvider::Message() const { RaiseNotImplemented(*this, "Message"); }

std::string TCMessageProvider::Message(TMsgParams) const {
    RaiseNotImplemented(*this, "Message(iMsgParams)");
}

std::string TCMessageProvider::Message(TClass, TMsgParams, int) const {
    RaiseNotImplemented(*this, "Message(iClass, iMsgParams, iSubID)");
}

std::string TCMessageProvider::Message(TMsgID, TMsgParams) const {
    RaiseNotImplemented(*this, "Message(iMsgID, iMsgParams)");
}

// The base provider's language; a provider only needs to override it for another language.
std::string TCMessageProvider::LanguageCode() const { return "JP"; }

std::string TCMessageProvider::LanguageName() const { return "日本語"; }

void RaiseNotImplemented(const TCMessageProvider& iProvider, std::string_view iSignature) {
    // The report names the provider's dynamic class, then the operation's signature inside fixed
    // wording.
    std::string text = ClassName(typeid(iProvider));
    text += " クラスで未実装のメソッド ";
    text += iSignature;
    text += " が呼び出されました";
    // The report goes to CExceptionMsg first, with a blank message. The same text is then thrown,
    // so the caller never receives a string.
    CExceptionMsg(std::make_unique<ECIncompleteCode>(text, 0), -1, 0, std::string(), 0, 0);
    throw ECIncompleteCode(text, 0);
}
