// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// T_PMVGUICommonAboutForm: the about box that fills in its texts, from its settings or from
// the running executable's version block, then lets the base form arrange itself. The
// metronome's box fills in when shown; the beep tool's simpler one when created. An error while
// reading (a damaged version block, a file version that is not four numbers) leaves the texts
// not yet read empty, lets the arrangement run and is reported once the box is open. GUI thread
// only.
#include "common/PMVBaseCommonAboutForm.h"

class T_PMVGUICommonAboutForm : public T_PMVBaseCommonAboutForm {
    Q_OBJECT

  public:
    explicit T_PMVGUICommonAboutForm(QWidget* parent = nullptr,
                                     TAboutVariant variant = TAboutVariant::Full);

    // True: product name, company, copyright, version and icon come from the executable.
    void setUseVersionInfoFromFile(bool use) { useVersionInfoFromFile_ = use; }
    void setCompanyName(const QString& text) { companyName_ = text; }
    void setProductName(const QString& text) { productName_ = text; }
    void setProductVersion(const QString& text) { productVersion_ = text; }
    void setCopyright(const QString& text) { copyright_ = text; }

  protected:
    void FormShow() override;

  private:
    void FormCreate();
    void FillTexts();
    // Caption, icon and labels from the executable's version block; the version line built
    // by the version format, or the file version as stored.
    void ShowVersionBlock(bool formattedVersion);

    bool useVersionInfoFromFile_ = false;
    QString companyName_;
    QString productName_;
    QString productVersion_;
    QString copyright_;
};
