// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A label for one large symbol (a lamp's dot, a pendulum bar): the glyph is centred on its ink
// rather than on its line box, and drawn smaller when the font that supplies it draws it larger
// than the label, so it is never clipped whatever font provides the character. The glyph is
// rendered once into a pixmap, over the background of the panel it sits on, and the label
// paints opaquely: glyphs this size are drawn as outlines, and blending them over a repainted
// panel on every show costs more than a click's whole sound. (Labels that overlap are never
// shown together.)
#include "common/PMVVCL.h"
#include <QPixmap>

class TGlyphLabel : public TCLabel {
    Q_OBJECT

  public:
    explicit TGlyphLabel(QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void Render();
    QColor Background() const;

    QPixmap cache_;
    QString cachedText_;
    QFont cachedFont_;
    QColor cachedColor_;
    QColor cachedBackground_;
};
