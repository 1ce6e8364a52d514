// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The library's text routines and the hand-over of exceptions to the message presenter.
// Texts are UTF-8.
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>

// iText without the characters up to code 32 and the ideographic spaces (U+3000) at either
// end, in whatever mixture they come; the characters inside are untouched. Any thread.
std::string FullTrim(std::string_view iText);

// True when FullTrim leaves nothing. Any thread.
bool IsBlank(std::string_view iText);

// True when iText's last whole characters are iSubText, byte for byte (so case-sensitive). A
// tail that would begin inside a multi-byte character does not count. Any thread.
bool EndsWithText(std::string_view iSubText, std::string_view iText);

// Hands iException to the installed presenter (gMPObject) and returns the presenter's answer:
// the presenter gets the exception's MsgType (16 for exceptions outside the ECException
// family), iMessage or, when iMessage is blank, its own default text, and the three values.
// Raises ECIncompleteCode when no presenter is installed. iException is freed whichever way
// the call ends. iDefaultResult is part of the library's interface but never the answer: a
// presenter always gives one. GUI thread.
int CExceptionMsg(std::unique_ptr<std::exception> iException, int iValueA, std::uint8_t iValueB,
                  const std::string& iMessage, int iDefaultResult, int iValueD);
