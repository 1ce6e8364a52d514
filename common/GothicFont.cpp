// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/GothicFont.h"

#include <QStringList>

QFont MsPGothicFont(int pixelSize) {
    QFont font;
    // The families are tried in order and the first installed one is used, with generic sans-serif
    // last.
    font.setFamilies({QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("IPAPGothic"),
                      QStringLiteral("IPAGothic"), QStringLiteral("Noto Sans CJK JP"),
                      QStringLiteral("sans-serif")});
    // The size is set in pixels, not points.
    font.setPixelSize(pixelSize);
    return font;
}

QFont TahomaFont(int pixelSize) {
    QFont font;
    // Sans-serif is used when Tahoma is not installed.
    font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("sans-serif")});
    font.setPixelSize(pixelSize);
    return font;
}
