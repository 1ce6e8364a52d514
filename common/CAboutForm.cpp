// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/CAboutForm.h"

#include <QScopeGuard>
#include <QWidget>

#include "common/PMVGUICommonAboutForm.h"

// Both addresses start at the about form's defaults; every other setting starts at its member
// default.
TCAboutForm::TCAboutForm(QObject* owner)
    : QObject(owner),
      inquiryURL_(T_PMVBaseCommonAboutForm::kDefaultInquiryURL),
      registerURL_(T_PMVBaseCommonAboutForm::kDefaultRegisterURL) {}

void TCAboutForm::setVersionFormat(TVersionFormat format) {
    // The stored format and the written one are resolved together, so the stored value also
    // depends on the current one.
    versionFormat_ = ResolveVersionFormatWrite(versionFormat_, format);
}

void TCAboutForm::Execute() {
    // When the owner is a widget, the box is placed above its top-level window; otherwise it has
    // no parent.
    auto* ownerWidget = qobject_cast<QWidget*>(parent());
    auto* form =
        new T_PMVGUICommonAboutForm(ownerWidget != nullptr ? ownerWidget->window() : nullptr);
    // Released once its closing has been processed, however the modal show ends.
    const auto release = qScopeGuard([form] { form->deleteLater(); });

    form->setUseVersionInfoFromFile(useVersionInfoFromFile_);
    form->setInquiryURL(inquiryURL_);
    form->setRegisterURL(registerURL_);
    form->setPicture(picture_);
    form->setEnableRegSite(enableRegSite_);
    // All appendix lines go in as one text, separated by newlines.
    form->AddAppendix(appendix_.join(u'\n'));
    form->setRegSiteButtonVisible(regSiteButtonVisible_);
    form->setContactButtonVisible(contactButtonVisible_);
    form->setClientWidth(width_);
    form->setVersionFormat(versionFormat_);
    // When version info comes from the file, these four texts are not passed and the form's own
    // are left in place.
    if (!useVersionInfoFromFile_) {
        form->setProductName(productName_);
        form->setProductVersion(productVersion_);
        form->setCompanyName(companyName_);
        form->setCopyright(copyright_);
    }
    form->exec();
}
