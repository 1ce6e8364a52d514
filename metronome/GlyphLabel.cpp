#include "metronome/GlyphLabel.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>

TGlyphLabel::TGlyphLabel(QWidget* parent) : QLabel(parent) {}

void TGlyphLabel::paintEvent(QPaintEvent*) {
    const QString glyph = text();
    if (glyph.isEmpty()) return;
    // One pixel of room on each side for the antialiased rim, which the ink box leaves out.
    const QRectF box = QRectF(contentsRect()).adjusted(1, 1, -1, -1);
    QFont font = this->font();
    QRectF ink = QFontMetricsF(font).tightBoundingRect(glyph);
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
        ink = QFontMetricsF(font).tightBoundingRect(glyph);
    }
    QPainter painter(this);
    painter.setFont(font);
    painter.setPen(palette().color(foregroundRole()));
    // The ink box is relative to the baseline origin, so this puts the ink's centre on the box's.
    painter.drawText(box.center() - ink.center(), glyph);
}
