// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A filled geometric shape with an outline, drawn inside its bounds: the note symbols and the
// quit symbol are built from these.
#include <QColor>
#include <QPoint>
#include <QWidget>

class TShapeWidget : public QWidget {
    Q_OBJECT
    // Set from the stored window layout.
    Q_PROPERTY(Kind shape READ Shape WRITE SetShape)
    Q_PROPERTY(QColor brushColor READ BrushColor WRITE SetBrushColor)
    Q_PROPERTY(QColor penColor READ PenColor WRITE SetPenColor)
    Q_PROPERTY(int penWidth READ PenWidth WRITE SetPenWidth)

  public:
    enum Kind { Rectangle, Ellipse, RoundRect };
    Q_ENUM(Kind)

    explicit TShapeWidget(QWidget* parent = nullptr);

    // GUI thread, as everything here.
    Kind Shape() const { return shape_; }
    void SetShape(Kind shape);
    QColor BrushColor() const { return brush_; }
    void SetBrushColor(const QColor& color);
    QColor PenColor() const { return pen_; }
    void SetPenColor(const QColor& color);
    // 0 draws no outline.
    int PenWidth() const { return penWidth_; }
    void SetPenWidth(int width);

  signals:
    // A mouse button was released after a press on this shape. `globalPos` tells where, so that
    // a symbol made of several shapes can tell whether the release is over any of them.
    void MouseReleased(Qt::MouseButton button, QPoint globalPos);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    Kind shape_ = Rectangle;
    QColor brush_ = Qt::white;
    QColor pen_ = Qt::black;
    int penWidth_ = 1;
};
