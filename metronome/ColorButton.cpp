// SPDX-License-Identifier: GPL-3.0-or-later
#include "metronome/ColorButton.h"

TColorButton::TColorButton(QWidget* parent) : QPushButton(parent) {
    faces_.fill(Qt::black);
    fontColor_ = Qt::black;
    UpdateStyle();
}

void TColorButton::SetStateColor(TButtonState state, const QColor& color) {
    if (faces_[std::size_t(state)] == color) return;
    faces_[std::size_t(state)] = color;
    UpdateStyle();
}

void TColorButton::SetFontColor(const QColor& color) {
    if (fontColor_ == color) return;
    fontColor_ = color;
    UpdateStyle();
}

void TColorButton::UpdateStyle() {
    // The raised grey frame sinks when pressed; with the keyboard focus it takes the caption's
    // colour, so that a keyboard user sees where Space would press. Later rules win when several
    // states hold at once: pressed over hot, disabled over all.
    const auto face = [this](TButtonState state) { return faces_[std::size_t(state)].name(); };
    setStyleSheet(
        QStringLiteral("QPushButton { color: %1; background-color: %2;"
                       " border: 2px outset #808080; }"
                       "QPushButton:default { background-color: %3; }"
                       "QPushButton:focus { border-color: %1; }"
                       "QPushButton:hover { background-color: %4; }"
                       "QPushButton:pressed { background-color: %5; border-style: inset; }"
                       "QPushButton:disabled { background-color: %6; }")
            .arg(fontColor_.name(), face(bsNormal), face(bsDefault), face(bsHot), face(bsPressed),
                 face(bsDisabled)));
}
