// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/Colors.h"

#include <QApplication>
#include <QPalette>

QColor ColorToQColor(TColor color) {
    if (!IsSystemColor(color)) {
        // The low byte is red, then green, then blue: clRed 0x000000FF gives (255, 0, 0).
        return QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF));
    }
    // The palette is read on every call, so the current palette decides.
    const QPalette palette = QApplication::palette();
    switch (color) {
    case clWindow:
        return palette.color(QPalette::Active, QPalette::Base);
    case clBtnFace:
        return palette.color(QPalette::Active, QPalette::Button);
    // Grey text is the disabled group's text colour.
    case clGrayText:
        return palette.color(QPalette::Disabled, QPalette::Text);
    case clBtnText:
        return palette.color(QPalette::Active, QPalette::ButtonText);
    default:
        return Qt::black;
    }
}
