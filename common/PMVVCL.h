// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The two controls our windows place instead of the standard ones: TCLabel, a label that can
// draw a one-pixel border and can hand application-defined messages to a handler, and
// TCTrackBar, the track bar under our own class name. GUI thread only.
#include <QColor>
#include <QFlags>
#include <QLabel>
#include <QSlider>
#include <QString>

#include <cstdint>
#include <functional>

// A window message as the label's message entry carries it: number, two parameters and the
// answer to the sender, all 32-bit as in the window layer the layouts come from.
struct TMessage {
    std::uint32_t Msg = 0;
    std::int32_t WParam = 0;
    std::int32_t LParam = 0;
    std::int32_t Result = 0;
};

class TCLabel;

// Receives the redirected messages; Sender is the label. A std::function so that it can be
// bound to any object (a lambda capturing it, or std::bind_front with a member function).
using TCCustomMsgProc = std::function<void(TMessage& iMsg, QObject* Sender)>;

// A window procedure: whatever currently handles the label's messages.
using TWndMethod = std::function<void(TMessage& Message)>;

class TCLabel : public QLabel {
    Q_OBJECT
    Q_PROPERTY(bool EvokeCustomMsgProc READ EvokeCustomMsgProc WRITE setEvokeCustomMsgProc)
    Q_PROPERTY(TBorderStyle BorderStyle READ BorderStyle WRITE setBorderStyle)
    Q_PROPERTY(QColor BorderColor READ BorderColor WRITE setBorderColor)
    // An identifier may not begin with an underscore and a capital letter in C++, so the
    // property keeps its name only here; the accessors are DomainName()/set_DomainName().
    Q_PROPERTY(QString _DomainName READ DomainName WRITE set_DomainName)

public:
    enum TBorderStyle { bsNone, bsSingle };
    Q_ENUM(TBorderStyle)

    // The application-defined message range: from the first user message (0x0400) to the
    // 1024th application message (0x8000 + 0x3FF), both ends included.
    static constexpr std::uint32_t kFirstCustomMsg = 0x0400;
    static constexpr std::uint32_t kLastCustomMsg = 0x83FF;

    // What the label is going through. While any flag is set the window procedure is left
    // alone; Qt has no designer or streaming state at run time, so only loading (between
    // BeginLoading() and Loaded()) and destruction set flags here.
    enum ComponentStateFlag {
        csLoading = 0x01,
        csReading = 0x02,
        csDestroying = 0x04,
    };
    Q_DECLARE_FLAGS(TComponentState, ComponentStateFlag)

    explicit TCLabel(QWidget* parent = nullptr);
    explicit TCLabel(const QString& text, QWidget* parent = nullptr);
    ~TCLabel() override;

    bool EvokeCustomMsgProc() const { return evokeCustomMsgProc_; }
    void setEvokeCustomMsgProc(bool value);

    const TCCustomMsgProc& CustomMsgProc() const { return customMsgProc_; }
    void setCustomMsgProc(TCCustomMsgProc value);

    TBorderStyle BorderStyle() const { return borderStyle_; }
    void setBorderStyle(TBorderStyle value);

    QColor BorderColor() const { return borderColor_; }
    void setBorderColor(const QColor& value);

    // Kept for whoever placed the label; the label itself does nothing with it.
    QString DomainName() const { return domainName_; }
    void set_DomainName(const QString& value);

    TComponentState ComponentState() const { return componentState_; }

    // A loader that sets the properties of a stored layout brackets them with these, so that
    // the window procedure is chosen once, when loading ends, not while properties are read.
    void BeginLoading();
    virtual void Loaded();

    // The label's message entry (the Qt-side stand-in for sending it a window message): runs
    // the installed window procedure and returns the answer it left in the record.
    std::int32_t Message(std::uint32_t msg, std::int32_t wParam = 0, std::int32_t lParam = 0);
    void Dispatch(TMessage& message);

    // The installed window procedure. Other code may replace it; UpdateWindowProc() replaces
    // it again with the label's own choice.
    const TWndMethod& WindowProc() const { return windowProc_; }
    void setWindowProc(TWndMethod proc);

    virtual void CustomMsgWndProc(TMessage& message);
    virtual void UpdateWindowProc();

protected:
    // The standard handling. Qt has no meaning for these message numbers, so the answer is 0,
    // as the window system's default procedure gives for messages it does not know.
    virtual void WndProc(TMessage& message);

    void paintEvent(QPaintEvent* event) override;

private:
    void installStandardWndProc();

    bool evokeCustomMsgProc_ = false;
    TCCustomMsgProc customMsgProc_;
    TBorderStyle borderStyle_ = bsNone;
    QColor borderColor_ = Qt::black;
    QString domainName_;
    TComponentState componentState_;
    TWndMethod windowProc_;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(TCLabel::TComponentState)

// The track bar: vertical, minimum at the top, Up/Left/PageUp moving towards the minimum and
// Down/Right/PageDown towards the maximum, Home/End to the ends, with the track bar's own
// defaults (range 0..10, line size 1, page size 2, a tick every step on the right).
class TCTrackBar : public QSlider {
    Q_OBJECT

public:
    explicit TCTrackBar(QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
