// SPDX-License-Identifier: GPL-3.0-or-later
#include "metronome/GlyphLabel.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>

TGlyphLabel::TGlyphLabel(QWidget* parent) : TCLabel(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QColor TGlyphLabel::Background() const {
    const QWidget* panel = parentWidget();
    return panel != nullptr ? panel->palette().color(panel->backgroundRole()) : QColor(Qt::black);
}

void TGlyphLabel::Render() {
    const qreal ratio = devicePixelRatioF();
    cache_ = QPixmap((QSizeF(size()) * ratio).toSize());
    cache_.setDevicePixelRatio(ratio);
    cachedBackground_ = Background();
    cache_.fill(cachedBackground_);
    cachedText_ = text();
    cachedFont_ = font();
    cachedColor_ = palette().color(foregroundRole());
    if (cachedText_.isEmpty()) return;

    // One pixel of room on each side for the antialiased rim, which the ink box leaves out.
    const QRectF box = QRectF(contentsRect()).adjusted(1, 1, -1, -1);
    QFont font = cachedFont_;
    QRectF ink = QFontMetricsF(font).tightBoundingRect(cachedText_);
    if (ink.isEmpty() || box.isEmpty()) return;
    // Hinting does not scale exactly, so shrink until it fits rather than once.
    for (int attempt = 0; attempt < 4; ++attempt) {
        const qreal scale = std::min(box.width() / ink.width(), box.height() / ink.height());
        if (scale >= 1) break;
        if (font.pixelSize() > 0) {
            font.setPixelSize(std::max(1, int(std::floor(font.pixelSize() * scale))));
        } else {
            font.setPointSizeF(font.pointSizeF() * scale);
        }
        ink = QFontMetricsF(font).tightBoundingRect(cachedText_);
    }
    QPainter painter(&cache_);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font);
    painter.setPen(cachedColor_);
    // The ink box is relative to the baseline origin, so this puts the ink's centre on the box's.
    painter.drawText(box.center() - ink.center(), cachedText_);
}

void TGlyphLabel::paintEvent(QPaintEvent*) {
    if (cache_.isNull() || cache_.deviceIndependentSize() != QSizeF(size()) ||
        cache_.devicePixelRatio() != devicePixelRatioF() || cachedText_ != text() ||
        cachedFont_ != font() || cachedColor_ != palette().color(foregroundRole()) ||
        cachedBackground_ != Background()) {
        Render();
    }
    QPainter(this).drawPixmap(0, 0, cache_);
}
