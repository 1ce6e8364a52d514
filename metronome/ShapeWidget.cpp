// SPDX-License-Identifier: GPL-3.0-or-later
#include "metronome/ShapeWidget.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

TShapeWidget::TShapeWidget(QWidget* parent) : QWidget(parent) {}

void TShapeWidget::SetShape(Kind shape) {
    shape_ = shape;
    update();
}

void TShapeWidget::SetBrushColor(const QColor& color) {
    brush_ = color;
    update();
}

void TShapeWidget::SetPenColor(const QColor& color) {
    pen_ = color;
    update();
}

void TShapeWidget::SetPenWidth(int width) {
    penWidth_ = std::max(0, width);
    update();
}

void TShapeWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(brush_);
    if (penWidth_ > 0) {
        painter.setPen(QPen(pen_, penWidth_));
    } else {
        painter.setPen(Qt::NoPen);
    }
    // The outline is centred on the path, so inset by half its width to keep it inside the
    // bounds; a thick ring would otherwise be cut flat at the edges.
    const qreal inset = penWidth_ / 2.0;
    const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    switch (shape_) {
        case Rectangle:
            painter.drawRect(box);
            break;
        case Ellipse:
            painter.drawEllipse(box);
            break;
        case RoundRect: {
            const qreal radius = std::min(box.width(), box.height()) / 4.0;
            painter.drawRoundedRect(box, radius, radius);
            break;
        }
    }
}

void TShapeWidget::mouseReleaseEvent(QMouseEvent* event) {
    emit MouseReleased(event->button(), event->globalPosition().toPoint());
    QWidget::mouseReleaseEvent(event);
}
