// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The Japanese Gothic face the maker's small windows use ("ＭＳ Ｐゴシック"), asked for by name
// with a Japanese Gothic and the desktop's sans-serif behind it, so Japanese captions render where
// the Windows font is missing. GUI thread.
#include <QFont>

QFont MsPGothicFont(int pixelSize);

// Tahoma, the face of the maker's dialogs, asked for by name with the desktop's sans-serif
// behind it. GUI thread.
QFont TahomaFont(int pixelSize);
