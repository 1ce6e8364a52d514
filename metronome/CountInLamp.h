// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The count-in's lamp: a label that shows the beat being counted, lit when its click is heard.
#include "engine/Indicator.h"

class QLabel;
class TIndicatorPainter;

class TCountInLamp final : public TCountIndicator {
  public:
    // The label and the painter must outlive every call.
    TCountInLamp(QLabel* label, TIndicatorPainter& painter);

    // Any thread (the engine calls them on the click thread).
    void ShowCount(int count) override;
    void Hide() override;

  private:
    QLabel* const label_;
    TIndicatorPainter& painter_;
};
