// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A widget as the engine sees an indicator: Show and Hide, called on the thread that runs the
// click, become visibility changes painted on the GUI thread when that click is heard.
#include "engine/Indicator.h"

class QWidget;
class TIndicatorPainter;

class TLabelIndicator final : public TIndicator {
  public:
    // The widget and the painter must outlive every call of Show and Hide.
    TLabelIndicator(QWidget* widget, TIndicatorPainter& painter);

    // Any thread (the engine calls them on the click thread).
    void Show() override;
    void Hide() override;

    QWidget* Widget() const { return widget_; }

  private:
    QWidget* const widget_;
    TIndicatorPainter& painter_;
};
