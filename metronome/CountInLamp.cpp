// SPDX-License-Identifier: GPL-3.0-or-later
#include "metronome/CountInLamp.h"

#include <QLabel>

#include "metronome/IndicatorPainter.h"

TCountInLamp::TCountInLamp(QLabel* label, TIndicatorPainter& painter)
    : label_(label), painter_(painter) {}

// Posted through the painter, so the number shows when its click is heard.
void TCountInLamp::ShowCount(int count) {
    painter_.PostText(label_, QString::number(count), true);
}

void TCountInLamp::Hide() { painter_.Post(label_, false); }
