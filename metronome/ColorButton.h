// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A push button with a face colour of its own for each of its five states and a caption colour,
// for windows that paint every surface themselves (the desktop's style would otherwise shade the
// face by state). GUI thread.
#include <QColor>
#include <QPushButton>
#include <array>

class TColorButton : public QPushButton {
    Q_OBJECT

  public:
    // Default: the window's default button; Hot: under the mouse.
    enum TButtonState { bsDefault, bsDisabled, bsHot, bsNormal, bsPressed };
    static constexpr int kStateCount = 5;

    explicit TColorButton(QWidget* parent = nullptr);

    QColor StateColor(TButtonState state) const { return faces_[std::size_t(state)]; }
    void SetStateColor(TButtonState state, const QColor& color);

    QColor FontColor() const { return fontColor_; }
    void SetFontColor(const QColor& color);

  private:
    void UpdateStyle();

    std::array<QColor, kStateCount> faces_;
    QColor fontColor_;
};
