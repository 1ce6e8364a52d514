// SPDX-License-Identifier: GPL-3.0-or-later
#include "metronome/SpinButton.h"

#include <QToolButton>
#include <QVBoxLayout>

// The arrows share the control in a vertical layout with 2 px margins and no spacing. Auto-repeat
// makes a held arrow emit clicked again and again, so each repeat sends another ButtonClick.
TSpinButton::TSpinButton(QWidget* parent)
    : QWidget(parent), up_(new QToolButton(this)), down_(new QToolButton(this)) {
    setFocusPolicy(Qt::StrongFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(0);
    for (QToolButton* arrow : {up_, down_}) {
        // The arrows are for the mouse; the keyboard reaches the control as a whole.
        arrow->setFocusPolicy(Qt::NoFocus);
        arrow->setAutoRepeat(true);
        arrow->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        layout->addWidget(arrow);
    }
    up_->setArrowType(Qt::UpArrow);
    down_->setArrowType(Qt::DownArrow);
    connect(up_, &QToolButton::clicked, this, [this] { emit ButtonClick(1); });
    connect(down_, &QToolButton::clicked, this, [this] { emit ButtonClick(0); });
}
