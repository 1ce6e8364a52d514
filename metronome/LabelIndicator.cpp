// SPDX-License-Identifier: GPL-3.0-or-later
#include "metronome/LabelIndicator.h"

#include "metronome/IndicatorPainter.h"

TLabelIndicator::TLabelIndicator(QWidget* widget, TIndicatorPainter& painter)
    : widget_(widget), painter_(painter) {}

// Posts the widget to the painter with true; Hide below posts the same widget with false.
void TLabelIndicator::Show() { painter_.Post(widget_, true); }

void TLabelIndicator::Hide() { painter_.Post(widget_, false); }
