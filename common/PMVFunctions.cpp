// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/PMVFunctions.h"

#include <stdexcept>

#include "common/CMessagePresenter.h"
#include "common/PMVException.h"
#include "common/PMVGlobalObjects.h"

namespace {

// The ideographic space as the bytes of a narrow literal, three of them in UTF-8.
constexpr std::string_view kIdeographicSpace = "\u3000";
constexpr int kForeignExceptionMsgType = 16;

// Only ASCII control characters and the space match, because every byte of a multi-byte character
// is above 127.
bool IsControlOrSpace(char c) { return static_cast<unsigned char>(c) <= 32; }

// A UTF-8 continuation byte never starts a character.
bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

std::string FullTrim(std::string_view iText) {
    for (;;) {
        if (!iText.empty() && IsControlOrSpace(iText.front())) {
            iText.remove_prefix(1);
        } else if (iText.starts_with(kIdeographicSpace)) {
            iText.remove_prefix(kIdeographicSpace.size());
        } else {
            break;
        }
    }
    for (;;) {
        if (!iText.empty() && IsControlOrSpace(iText.back())) {
            iText.remove_suffix(1);
        } else if (EndsWithText(kIdeographicSpace, iText)) {
            iText.remove_suffix(kIdeographicSpace.size());
        } else {
            break;
        }
    }
    return std::string(iText);
}

bool IsBlank(std::string_view iText) { return FullTrim(iText).empty(); }

bool EndsWithText(std::string_view iSubText, std::string_view iText) {
    if (!iText.ends_with(iSubText)) return false;
    const std::size_t tailStart = iText.size() - iSubText.size();
    return tailStart == iText.size() || !IsContinuationByte(iText[tailStart]);
}

int CExceptionMsg(std::unique_ptr<std::exception> iException, int iValueA, std::uint8_t iValueB,
                  const std::string& iMessage, [[maybe_unused]] int iDefaultResult, int iValueD) {
    TCMessagePresenter* const presenter = gMPObject;
    // The presenter is checked before the exception, so a missing presenter is reported even when
    // iException is null.
    if (presenter == nullptr) {
        throw ECIncompleteCode(
            "CExceptionMsg 関数の動作に必要な gMPObject のインスタンスが初期化されていません", 0);
    }
    if (!iException) throw std::invalid_argument("CExceptionMsg: no exception to present");

    const auto* const libraryException = dynamic_cast<const ECException*>(iException.get());
    // Exceptions outside the library family get MsgType 16.
    presenter->setMsgType(libraryException ? libraryException->MsgType()
                                           : kForeignExceptionMsgType);
    // Blank by FullTrim, so a message of ideographic spaces also takes the presenter's default
    // text.
    presenter->setText(IsBlank(iMessage) ? presenter->DefaultText() : iMessage);
    presenter->setValueA(iValueA);
    presenter->setValueB(iValueB);
    presenter->setValueD(iValueD);
    // The presenter's answer is returned. iException is freed on return or when Show throws.
    return presenter->Show(*iException);
}
