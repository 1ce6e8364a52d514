// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/PMVException.h"

#include <string_view>

#include "common/PMVGlobalObjects.h"

namespace {

// Only the constructors taking a message set this; the message-less one leaves MsgType at 0.
constexpr int kStandardMsgType = 16;

// Empty text also counts as blank. Every byte of a multi-byte UTF-8 character is above 32, so an
// ideographic space counts as text here.
bool HasOnlyControlsAndSpaces(std::string_view text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) > 32) return false;
    }
    return true;
}

std::string StandardMessage(TClass iOwnClass) {
    // Exceptions created by other programs' static objects, before the library's start-up or
    // after its exit, find no global provider; they get the same texts from a local one.
    if (const TCMessageProvider* provider = gPMVExceptionMsgProvider)
        return provider->Message(iOwnClass, {}, 0);
    // A temporary provider is built for each such call.
    return TCMessageProvider_PMVException().Message(iOwnClass, {}, 0);
}

}  // namespace

ECException::ECException(const std::string& iMessage, int iCode)
    : ECException(TClass(typeid(ECException)), iMessage, iCode) {}

ECException::ECException() : ECException(TClass(typeid(ECException))) {}

// Only the standard text is set; Code and MsgType stay 0.
ECException::ECException(TClass iOwnClass) : message_(StandardMessage(iOwnClass)) {}

// For example, "  \n" takes iOwnClass's standard text while iCode is still kept.
ECException::ECException(TClass iOwnClass, const std::string& iMessage, int iCode)
    : message_(HasOnlyControlsAndSpaces(iMessage) ? StandardMessage(iOwnClass) : iMessage),
      code_(iCode),
      msgType_(kStandardMsgType) {}

std::string TCMessageProvider_PMVException::Message(TClass iClass, TMsgParams, int iSubID) const {
    // Each test compares the exact class, so the order of the tests does not change the result.
    if (iClass == typeid(ECFormNotPermitted)) return "この画面の利用は許可されていません。";
    if (iClass == typeid(ECPermissionError)) return "この操作は認可されていません。";
    if (iClass == typeid(ECRecordInsertNotAllowed))
        return "レコードの追加操作は認可されていません。";
    if (iClass == typeid(ECRecordEditNotAllowed)) return "レコードの編集操作は認可されていません。";
    if (iClass == typeid(ECRecordDeleteNotAllowed))
        return "レコードの削除操作は認可されていません。";
    if (iClass == typeid(ECThisConstructorIsDisabled))
        return "このコンストラクタの呼び出しは禁止されています。";
    if (iClass == typeid(ECIncompleteCode)) {
        if (iSubID == 0) return "クラスの実装が不完全です";
        // The placeholders come back unfilled, because the parameters are ignored.
        if (iSubID == 1) return "クラス %s メソッド %s の実装が不完全です。";
        return std::string();
    }
    if (iClass == typeid(ECInternalError)) return "内部エラーです";
    return "プログラムの実行中に未定義のエラーが発生しました。";
}
