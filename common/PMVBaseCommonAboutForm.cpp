// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/PMVBaseCommonAboutForm.h"

#include <QApplication>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QUrl>
#include <algorithm>

#include "common/GothicFont.h"
#include "ui_PMVBaseCommonAboutForm.h"

namespace {

constexpr int kFontPixels = 12;
// The simpler box's own measures.
constexpr int kSimpleClientWidth = 494;
constexpr int kSimpleClientHeight = 224;
constexpr int kSimpleButtonsLeft = 334;
constexpr QRect kSimpleMemo(12, 108, 469, 103);

// A function-local static shares one report among every box and is built on first use. A queued
// report reads whatever is installed when it finally runs.
T_PMVBaseCommonAboutForm::TErrorReport& InstalledErrorReport() {
    static T_PMVBaseCommonAboutForm::TErrorReport report;
    return report;
}

// A box that is hidden or absent gives a message box with no parent.
void ShowStandardErrorBox(QWidget* box, const QString& message) {
    QMessageBox::critical(box != nullptr && box->isVisible() ? box : nullptr,
                          QApplication::applicationDisplayName(), message);
}

// Cuts characters with code up to 32 from both ends and keeps the inner ones: "\r\n abc \n" gives
// "abc", and blank text gives an empty string.
QString TrimControls(const QString& text) {
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text[first].unicode() <= 32) ++first;
    while (last > first && text[last - 1].unicode() <= 32) --last;
    return text.mid(first, last - first);
}

}  // namespace

// The order matters: the UI is built and styled, the layout is adjusted for the variant, and only
// then are the anchors measured and the size fixed.
T_PMVBaseCommonAboutForm::T_PMVBaseCommonAboutForm(QWidget* parent, TAboutVariant variant)
    : QDialog(parent), ui(std::make_unique<Ui::T_PMVBaseCommonAboutForm>()), variant_(variant) {
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFont(MsPGothicFont(kFontPixels));
    // The bold font is copied after setFont, so the product name keeps the Gothic face at the same
    // size.
    QFont bold = font();
    bold.setBold(true);
    ui->lblProductName->setFont(bold);

    // Button face behind everything, the memo included.
    QPalette face = palette();
    face.setColor(QPalette::Window, face.color(QPalette::Button));
    face.setColor(QPalette::Base, face.color(QPalette::Button));
    setPalette(face);

    // The layout's placeholder texts are for the designer only: a label that is never filled
    // (an unreadable version block) stays empty rather than showing its own name.
    setWindowTitle(QStringLiteral(" のバージョン情報"));
    for (QLabel* label :
         {ui->lblProductName, ui->lblProductVersion, ui->lblCompanyName, ui->lblCopyright}) {
        SetLabelText(label, QString());
    }

    connect(ui->btnClose, &QPushButton::clicked, this, &T_PMVBaseCommonAboutForm::btnCloseClick);
    connect(ui->btnJumpToUserRegSite, &QPushButton::clicked, this,
            &T_PMVBaseCommonAboutForm::btnJumpToUserRegSiteClick);
    connect(ui->btnContactSite, &QPushButton::clicked, this,
            &T_PMVBaseCommonAboutForm::btnContactSiteClick);

    if (variant_ == TAboutVariant::Simple) {
        UseSimpleLayout();
        // This is the base form's own FormCreate, which empties the memo before any appendix is
        // added.
        FormCreate();
    }
    // Measured after the simple layout's moves, so resizeEvent keeps those positions. The
    // setFixedSize that follows already resizes with these distances.
    RememberAnchors();
    setFixedSize(size());
}

T_PMVBaseCommonAboutForm::~T_PMVBaseCommonAboutForm() = default;

void T_PMVBaseCommonAboutForm::UseSimpleLayout() {
    clientWidth_ = kSimpleClientWidth;
    resize(kSimpleClientWidth, kSimpleClientHeight);
    ui->imgAppIcon->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    for (QLabel* label :
         {ui->lblProductName, ui->lblProductVersion, ui->lblCompanyName, ui->lblCopyright}) {
        label->setAutoFillBackground(true);
    }
    ui->memAppendix->setGeometry(kSimpleMemo);
    ui->memAppendix->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    ui->memAppendix->setLineWrapMode(QPlainTextEdit::NoWrap);
    for (QPushButton* button : {ui->btnClose, ui->btnJumpToUserRegSite, ui->btnContactSite}) {
        // Only x changes; each button keeps its own row.
        button->move(kSimpleButtonsLeft, button->y());
    }
}

void T_PMVBaseCommonAboutForm::FormCreate() {
    ui->memAppendix->clear();
    ui->btnJumpToUserRegSite->setEnabled(true);
}

void T_PMVBaseCommonAboutForm::RememberAnchors() {
    // geometry().right() is left + width - 1, hence the -1. With width 494 and a button reaching x
    // 473, the gap is 20.
    buttonsRight_ = width() - ui->btnClose->geometry().right() - 1;
    memoRight_ = width() - ui->memAppendix->geometry().right() - 1;
    memoBottom_ = height() - ui->memAppendix->geometry().bottom() - 1;
}

// Also runs on every SetClientSize. std::max keeps the memo's size from going negative when the
// box is cut above it.
void T_PMVBaseCommonAboutForm::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // The buttons hang from the top right corner, the memo from all four sides.
    for (QPushButton* button : {ui->btnClose, ui->btnJumpToUserRegSite, ui->btnContactSite}) {
        button->move(width() - buttonsRight_ - button->width(), button->y());
    }
    QWidget* memo = ui->memAppendix;
    memo->resize(std::max(0, width() - memoRight_ - memo->x()),
                 std::max(0, height() - memoBottom_ - memo->y()));
}

void T_PMVBaseCommonAboutForm::SetClientSize(int width, int height) {
    // setFixedSize fixes both the minimum and the maximum size, so the user cannot resize the box.
    // Each side is at least one pixel.
    setFixedSize(std::max(1, width), std::max(1, height));
}

void T_PMVBaseCommonAboutForm::setPicture(const QPixmap& picture) {
    ui->imgAppIcon->setPixmap(picture);
    // A null pixmap leaves hasPicture_ false, so FormShow hides the icon and moves the labels
    // left.
    hasPicture_ = !picture.isNull();
}

void T_PMVBaseCommonAboutForm::ShowApplicationIcon() {
    const QIcon icon = QApplication::windowIcon();
    if (icon.isNull()) {
        ui->imgAppIcon->clear();
    } else {
        // Drawn for the box's own screen, so that it stays sharp on a high-density one.
        ui->imgAppIcon->setPixmap(icon.pixmap(ui->imgAppIcon->size(), devicePixelRatio()));
    }
    // Set even when the icon is null, so the icon's column stays reserved.
    hasPicture_ = true;
}

void T_PMVBaseCommonAboutForm::SetLabelText(QLabel* label, const QString& text) {
    label->setText(text);
    // adjustSize fits the label to its text, so an empty text shrinks it.
    label->adjustSize();
}

void T_PMVBaseCommonAboutForm::AddAppendix(const QString& text) {
    // Each call starts a new paragraph in the memo.
    ui->memAppendix->appendPlainText(TrimControls(text));
}

void T_PMVBaseCommonAboutForm::OpenURL(const QString& address) {
    QDesktopServices::openUrl(QUrl(address));
}

void T_PMVBaseCommonAboutForm::SetErrorReport(TErrorReport report) {
    InstalledErrorReport() = std::move(report);
}

void T_PMVBaseCommonAboutForm::ReportError(const QString& message) {
    // Queued with this box as context, so the report runs after the current event handling, such
    // as the show, and is dropped if the box is destroyed first. The message is captured by value.
    QMetaObject::invokeMethod(
        this,
        [this, message] {
            const TErrorReport& report = InstalledErrorReport();
            if (report) {
                report(this, message);
            } else {
                ShowStandardErrorBox(this, message);
            }
        },
        Qt::QueuedConnection);
}

void T_PMVBaseCommonAboutForm::showEvent(QShowEvent* event) {
    // A window coming back from being minimised is no new show.
    if (!event->spontaneous()) FormShow();
    // FormShow runs before the base handling, so the box is already arranged when it appears.
    QDialog::showEvent(event);
}

void T_PMVBaseCommonAboutForm::FormShow() {
    QWidget* memo = ui->memAppendix;
    // The simple box only hides an empty memo and centres itself; its buttons, icon and width stay
    // as they were laid out.
    if (variant_ == TAboutVariant::Simple) {
        // This checks the untrimmed document, so a memo holding only spaces stays visible here.
        if (ui->memAppendix->document()->isEmpty()) {
            memo->hide();
            // Cuts the box just above the memo: a memo at y 108 leaves a height of 107.
            SetClientSize(width(), memo->y() - 1);
        }
        CenterOnScreen();
        return;
    }
    // Enabled only when there is a register address and the setting allows it.
    ui->btnJumpToUserRegSite->setEnabled(!registerURL_.isEmpty() && enableRegSite_);
    // Trimmed, so a memo of blank lines counts as empty on this path.
    if (TrimControls(ui->memAppendix->toPlainText()).isEmpty()) {
        SetClientSize(width(), memo->y() - 1);
        memo->hide();
    }
    if (!hasPicture_) {
        ui->imgAppIcon->hide();
        for (QLabel* label :
             {ui->lblProductName, ui->lblProductVersion, ui->lblCompanyName, ui->lblCopyright}) {
            // The labels take the icon's x, starting where the icon would have been.
            label->move(ui->imgAppIcon->x(), label->y());
        }
    }
    ui->btnJumpToUserRegSite->setVisible(regSiteButtonVisible_);
    ui->btnContactSite->setVisible(contactButtonVisible_);
    if (!regSiteButtonVisible_ && contactButtonVisible_) {
        // The contact button moves up to the register button's row, so no gap is left.
        ui->btnContactSite->move(ui->btnContactSite->x(), ui->btnJumpToUserRegSite->y());
    }
    // The width comes from the setting and the height from the steps above. The resize re-anchors
    // the buttons to the new right edge.
    SetClientSize(clientWidth_, height());
    CenterOnScreen();
}

void T_PMVBaseCommonAboutForm::CenterOnScreen() {
    // With no screen, the position is left as it is. The frame, including the title bar, is
    // centred on the screen's available area.
    if (const QScreen* where = screen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(where->availableGeometry().center());
        move(frame.topLeft());
    }
}

void T_PMVBaseCommonAboutForm::keyPressEvent(QKeyEvent* event) {
    if (event->key() != Qt::Key_Escape) {
        // Other keys keep QDialog's handling, such as Enter pressing the default button.
        QDialog::keyPressEvent(event);
        return;
    }
    // Only the metronome's box has a cancel button, and a cancel button answers the bare key.
    if (variant_ == TAboutVariant::Full && event->modifiers() == Qt::NoModifier) {
        // Clicking runs btnCloseClick, which closes the box.
        ui->btnClose->click();
    }
    // Accepted for every Escape, so QDialog's own reject never runs: the simple box ignores the
    // key, and so does the full box when a modifier is held.
    event->accept();
}

void T_PMVBaseCommonAboutForm::btnCloseClick() { close(); }

void T_PMVBaseCommonAboutForm::btnJumpToUserRegSiteClick() { OpenURL(registerURL_); }

void T_PMVBaseCommonAboutForm::btnContactSiteClick() { OpenURL(inquiryURL_); }
