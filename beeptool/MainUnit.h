// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// TForm1: the beep tool's window, two edits for frequency and length and a "Beep!" button.
// The beep runs on a worker thread so that Esc and the close box still end the program while
// it sounds (a mistyped length could otherwise keep the window shut for weeks); other input is
// ignored until the beep has ended, as the window is busy beeping. GUI thread only.
#include <QDialog>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

namespace Ui {
class TForm1;
}

class TForm1 : public QDialog {
    Q_OBJECT

  public:
    // Sounds a beep and returns when it has ended. Runs on the worker thread.
    using TBeepPlayer = std::function<void(std::uint32_t frequencyHz, std::uint32_t lengthMs)>;

    explicit TForm1(TBeepPlayer player, QWidget* parent = nullptr);
    // Waits for a beep still sounding; the program ends without destroying the window when it
    // must not wait (see Beeping).
    ~TForm1() override;

    // True while a beep is sounding.
    bool Beeping() const { return beeping_; }

    static inline const QString kValueErrorText =
        QStringLiteral("周波数か、長さの値が異常です。\n有効な数値を入力して下さい");

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void Button1Click();
    void btnAboutClick();
    void BeepEnded();
    void ShowErrorBox(const QString& text);

    std::unique_ptr<Ui::TForm1> ui;
    TBeepPlayer player_;
    std::thread beeper_;
    bool beeping_ = false;
};
