// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/PMVGUICommonAboutForm.h"

#include <exception>

#include "ui_PMVBaseCommonAboutForm.h"

namespace {

// Indexes into the version block's keys.
constexpr int kCompanyName = 1;
constexpr int kFileVersion = 3;
constexpr int kLegalCopyright = 5;
constexpr int kProductName = 9;

QString Caption(const QString& productName) {
    return productName + QStringLiteral(" のバージョン情報");
}

}  // namespace

T_PMVGUICommonAboutForm::T_PMVGUICommonAboutForm(QWidget* parent, TAboutVariant variant)
    : T_PMVBaseCommonAboutForm(parent, variant) {
    if (variant == TAboutVariant::Simple) FormCreate();
}

void T_PMVGUICommonAboutForm::FormCreate() {
    // The simpler box always reads the executable, and shows the file version as stored.
    try {
        ShowVersionBlock(false);
    } catch (const std::exception& error) {
        ReportError(QString::fromUtf8(error.what()));
    }
}

void T_PMVGUICommonAboutForm::FormShow() {
    if (Variant() == TAboutVariant::Simple) {
        T_PMVBaseCommonAboutForm::FormShow();
        return;
    }
    QString failure;
    try {
        FillTexts();
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    // The box is arranged whatever could be read.
    T_PMVBaseCommonAboutForm::FormShow();
    if (!failure.isEmpty()) ReportError(failure);
}

void T_PMVGUICommonAboutForm::FillTexts() {
    if (!useVersionInfoFromFile_) {
        setWindowTitle(Caption(productName_));
        SetLabelText(ui->lblProductName, productName_);
        SetLabelText(ui->lblCompanyName, companyName_);
        SetLabelText(ui->lblCopyright, copyright_);
        SetLabelText(ui->lblProductVersion, productVersion_);
        return;
    }
    ShowVersionBlock(true);
}

void T_PMVGUICommonAboutForm::ShowVersionBlock(bool formattedVersion) {
    const QString file = VersionInfoFileName();
    const QString productName = GetVersionInfoValue(file, kProductName);
    setWindowTitle(Caption(productName));
    ShowApplicationIcon();
    SetLabelText(ui->lblProductName, productName);
    SetLabelText(ui->lblCompanyName, GetVersionInfoValue(file, kCompanyName));
    SetLabelText(ui->lblCopyright, GetVersionInfoValue(file, kLegalCopyright));
    // Last, as the version line is what fails on a file version that is no number.
    SetLabelText(ui->lblProductVersion, formattedVersion ? BuildVersionText(VersionFormat())
                                                         : GetVersionInfoValue(file, kFileVersion));
}
