#pragma once
// A label for one large symbol (a lamp's dot): the glyph is centred on its ink rather than on
// its line box, and drawn smaller when the font that supplies it draws it larger than the label,
// so it is never clipped whatever font provides the character.
#include <QLabel>

class TGlyphLabel : public QLabel {
    Q_OBJECT

  public:
    explicit TGlyphLabel(QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;
};
