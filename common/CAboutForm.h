// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// TCAboutForm: the about box as a component a window holds. It carries the box's settings and
// builds a fresh T_PMVGUICommonAboutForm for every Execute. GUI thread only.
#include <QObject>
#include <QPixmap>
#include <QString>
#include <QStringList>

#include "common/VersionInfoText.h"

class TCAboutForm : public QObject {
    Q_OBJECT

  public:
    explicit TCAboutForm(QObject* owner = nullptr);

    // Shows the box modally (above the owner's window when the owner is a widget) and returns
    // once it is closed; the box is released then.
    void Execute();

    // Icon, used when UseVersionInfoFromFile is false.
    const QPixmap& Picture() const { return picture_; }
    void setPicture(const QPixmap& picture) { picture_ = picture; }
    // Texts used when UseVersionInfoFromFile is false.
    const QString& ProductName() const { return productName_; }
    void setProductName(const QString& text) { productName_ = text; }
    const QString& ProductVersion() const { return productVersion_; }
    void setProductVersion(const QString& text) { productVersion_ = text; }
    const QString& CompanyName() const { return companyName_; }
    void setCompanyName(const QString& text) { companyName_ = text; }
    const QString& Copyright() const { return copyright_; }
    void setCopyright(const QString& text) { copyright_ = text; }
    // True: product name, company, copyright, version and icon come from the executable.
    bool UseVersionInfoFromFile() const { return useVersionInfoFromFile_; }
    void setUseVersionInfoFromFile(bool use) { useVersionInfoFromFile_ = use; }
    // Lines of the memo, one line each.
    const QStringList& Appendix() const { return appendix_; }
    void setAppendix(const QStringList& lines) { appendix_ = lines; }
    bool EnableRegSite() const { return enableRegSite_; }
    void setEnableRegSite(bool enable) { enableRegSite_ = enable; }
    const QString& InquiryURL() const { return inquiryURL_; }
    void setInquiryURL(const QString& url) { inquiryURL_ = url; }
    const QString& RegisterURL() const { return registerURL_; }
    void setRegisterURL(const QString& url) { registerURL_ = url; }
    bool RegSiteButtonVisible() const { return regSiteButtonVisible_; }
    void setRegSiteButtonVisible(bool visible) { regSiteButtonVisible_ = visible; }
    bool ContactButtonVisible() const { return contactButtonVisible_; }
    void setContactButtonVisible(bool visible) { contactButtonVisible_ = visible; }
    // Client width of the box.
    int Width() const { return width_; }
    void setWidth(int width) { width_ = width; }
    TVersionFormat VersionFormat() const { return versionFormat_; }
    // Stores the written set made consistent (ResolveVersionFormatWrite).
    void setVersionFormat(TVersionFormat format);

  private:
    QPixmap picture_;
    QString productName_;
    QString productVersion_;
    QString companyName_;
    QString copyright_;
    bool useVersionInfoFromFile_ = false;
    QStringList appendix_;
    bool enableRegSite_ = true;
    QString inquiryURL_;
    QString registerURL_;
    bool regSiteButtonVisible_ = true;
    bool contactButtonVisible_ = true;
    int width_ = 500;
    TVersionFormat versionFormat_ = kDefaultVersionFormat;
};
