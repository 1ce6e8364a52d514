// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/PMVVCL.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPen>
#include <QPoint>

#include <utility>

// ---------------------------------------------------------------------------------------------
// TCLabel

TCLabel::TCLabel(QWidget* parent) : QLabel(parent) {
    // A label created by a running program keeps QLabel's own sizing; switching automatic
    // sizing off only ever happened for labels dropped into a form designer, which Qt does not
    // run inside the program.
    installStandardWndProc();
}

TCLabel::TCLabel(const QString& text, QWidget* parent) : TCLabel(parent) { setText(text); }

TCLabel::~TCLabel() {
    // From here on the window procedure must stay as it is, whatever a handler might write.
    componentState_ |= csDestroying;
}

void TCLabel::setEvokeCustomMsgProc(bool value) {
    // No comparison with the old value: every write re-chooses the window procedure, which
    // also undoes a procedure other code installed meanwhile.
    evokeCustomMsgProc_ = value;
    UpdateWindowProc();
}

void TCLabel::setCustomMsgProc(TCCustomMsgProc value) {
    customMsgProc_ = std::move(value);
    UpdateWindowProc();
}

void TCLabel::setBorderStyle(TBorderStyle value) {
    if (value == borderStyle_)
        return;
    borderStyle_ = value;
    // Painted at once, not at the parent's next repaint.
    repaint();
}

void TCLabel::setBorderColor(const QColor& value) {
    if (value == borderColor_)
        return;
    borderColor_ = value;
    // Painted at once like a style change, even without a border, where nothing visible
    // changes: whoever sets a colour may grab or render the label right after.
    repaint();
}

void TCLabel::set_DomainName(const QString& value) {
    if (value != domainName_)
        domainName_ = value;
}

void TCLabel::BeginLoading() { componentState_ |= TComponentState(csLoading | csReading); }

void TCLabel::Loaded() {
    componentState_ &= ~TComponentState(csLoading | csReading);
    UpdateWindowProc();
}

std::int32_t TCLabel::Message(std::uint32_t msg, std::int32_t wParam, std::int32_t lParam) {
    TMessage message{msg, wParam, lParam, 0};
    Dispatch(message);
    return message.Result;
}

void TCLabel::Dispatch(TMessage& message) {
    // A cleared procedure must not swallow messages silently; the standard handling takes them.
    if (windowProc_)
        windowProc_(message);
    else
        WndProc(message);
}

void TCLabel::setWindowProc(TWndMethod proc) { windowProc_ = std::move(proc); }

void TCLabel::CustomMsgWndProc(TMessage& message) {
    const bool applicationDefined = message.Msg >= kFirstCustomMsg && message.Msg <= kLastCustomMsg;
    // The handler is normally assigned whenever this procedure is installed; it can be cleared
    // while loading, when the choice is postponed, and then the standard path is the safe one.
    if (applicationDefined && customMsgProc_) {
        // Exclusively the handler's: the standard handling never sees the message and the
        // handler's Result is the answer.
        customMsgProc_(message, this);
        return;
    }
    WndProc(message);
}

void TCLabel::UpdateWindowProc() {
    if (componentState_ != TComponentState())
        return;
    if (evokeCustomMsgProc_ && customMsgProc_)
        windowProc_ = [this](TMessage& message) { CustomMsgWndProc(message); };
    else
        installStandardWndProc();
}

void TCLabel::WndProc(TMessage& message) { message.Result = 0; }

void TCLabel::installStandardWndProc() {
    // Through a lambda so that an override of WndProc in a subclass is the one called.
    windowProc_ = [this](TMessage& message) { WndProc(message); };
}

void TCLabel::paintEvent(QPaintEvent* event) {
    QLabel::paintEvent(event);
    if (borderStyle_ != bsSingle)
        return;
    QPainter painter(this);
    // A cosmetic one-pixel pen without antialiasing covers exactly the pixel under each point,
    // so the border is the outermost ring of the label's pixels (a single line when the label
    // is one pixel high or wide).
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(borderColor_, 0, Qt::SolidLine));
    const int right = width() - 1;
    const int bottom = height() - 1;
    const QPoint ring[] = {{0, 0}, {right, 0}, {right, bottom}, {0, bottom}, {0, 0}};
    painter.drawPolyline(ring, 5);
}

// ---------------------------------------------------------------------------------------------
// TCTrackBar

TCTrackBar::TCTrackBar(QWidget* parent) : QSlider(Qt::Vertical, parent) {
    // A vertical QSlider puts its minimum at the bottom; the track bar has it at the top.
    setInvertedAppearance(true);
    // ...and the wheel turned away from the user moves the thumb up, towards the minimum.
    setInvertedControls(true);
    setRange(0, 10);
    setSingleStep(1);
    setPageStep(2);
    setTickInterval(1);
    setTickPosition(QSlider::TicksRight);
    setValue(0);
}

void TCTrackBar::keyPressEvent(QKeyEvent* event) {
    // The track bar's keys move by position, not by screen direction, and QSlider's mapping of
    // Left/Right on an inverted vertical slider differs from it, so the keys are mapped here.
    SliderAction action = SliderNoAction;
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Left:
        action = SliderSingleStepSub;
        break;
    case Qt::Key_Down:
    case Qt::Key_Right:
        action = SliderSingleStepAdd;
        break;
    case Qt::Key_PageUp:
        action = SliderPageStepSub;
        break;
    case Qt::Key_PageDown:
        action = SliderPageStepAdd;
        break;
    case Qt::Key_Home:
        action = SliderToMinimum;
        break;
    case Qt::Key_End:
        action = SliderToMaximum;
        break;
    default:
        QSlider::keyPressEvent(event);
        return;
    }
    triggerAction(action);
    event->accept();
}
