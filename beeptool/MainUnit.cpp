// SPDX-License-Identifier: GPL-3.0-or-later
#include "beeptool/MainUnit.h"

#include <QKeyEvent>
#include <QMessageBox>
#include <QScreen>
#include <exception>

#include "common/GothicFont.h"
#include "common/IntegerText.h"
#include "common/PMVGUICommonAboutForm.h"
#include "ui_MainUnit.h"

namespace {

constexpr int kFontPixels = 12;

// The event types treated as user input: keys, the shortcut check that comes before a key, mouse
// buttons and the wheel. While a beep sounds, eventFilter swallows these, so no button, edit or
// about box reacts. Esc is checked before this and still closes the window.
bool IsInput(const QEvent* event) {
    switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
            return true;
        default:
            return false;
    }
}

}  // namespace

TForm1::TForm1(TBeepPlayer player, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TForm1>()), player_(std::move(player)) {
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    // Locks the window at the size setupUi gave it.
    setFixedSize(size());
    setFont(MsPGothicFont(kFontPixels));
    // Each label is resized after the font change so that it fits its text in the new font.
    for (QLabel* label : {ui->Label1, ui->Label2, ui->Label3, ui->Label4}) label->adjustSize();

    // The window previews every key, whichever control has the focus.
    installEventFilter(this);
    // Key events go to the focused control, not the dialog, so each child gets the filter as well.
    // Only the children that exist at this point are covered.
    for (QWidget* child : findChildren<QWidget*>()) child->installEventFilter(this);

    connect(ui->Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    connect(ui->btnAbout, &QPushButton::clicked, this, &TForm1::btnAboutClick);
}

TForm1::~TForm1() {
    // Waits for a beep thread that is still running.
    if (beeper_.joinable()) beeper_.join();
}

void TForm1::showEvent(QShowEvent* event) {
    // Centers the window on the available area of its screen before it appears.
    if (const QScreen* where = screen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(where->availableGeometry().center());
        move(frame.topLeft());
    }
    QDialog::showEvent(event);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        // With or without Shift, Ctrl or Alt; also while a beep sounds.
        close();
        // Returning true consumes the key, so the focused control never sees it.
        return true;
    }
    if (beeping_ && IsInput(event)) return true;
    return QDialog::eventFilter(watched, event);
}

void TForm1::Button1Click() {
    // A beep is already running; starting another would assign to beeper_ while it can still be
    // joined.
    if (beeping_) return;
    std::int32_t frequency = 0;
    std::int32_t length = 0;
    try {
        frequency = StrToInt(ui->Edit1->text().toStdString());
        length = StrToInt(ui->Edit2->text().toStdString());
    } catch (const EConvertError&) {
        ShowErrorBox(kValueErrorText);
        return;
    } catch (const std::exception& error) {
        ShowErrorBox(QStringLiteral("内部エラーです。\n") + QString::fromUtf8(error.what()));
        return;
    }
    // No beep has a frequency of zero or below, and a negative length would be taken as weeks.
    if (frequency <= 0 || length < 0) {
        ShowErrorBox(kValueErrorText);
        return;
    }
    // Set before the thread starts, so input is dropped from this moment on.
    beeping_ = true;
    // The player runs on the worker thread. When the beep ends, BeepEnded is queued onto the GUI
    // thread, so the join and the reset of beeping_ both happen there.
    beeper_ = std::thread([this, frequency, length] {
        player_(std::uint32_t(frequency), std::uint32_t(length));
        QMetaObject::invokeMethod(this, &TForm1::BeepEnded, Qt::QueuedConnection);
    });
}

void TForm1::BeepEnded() {
    // The worker has already queued this call as its last step, so the join returns almost at
    // once.
    if (beeper_.joinable()) beeper_.join();
    beeping_ = false;
}

void TForm1::btnAboutClick() {
    T_PMVGUICommonAboutForm about(this, TAboutVariant::Simple);
    about.exec();
}

void TForm1::ShowErrorBox(const QString& text) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("エラー"), text, QMessageBox::Ok, this);
    box.exec();
}
