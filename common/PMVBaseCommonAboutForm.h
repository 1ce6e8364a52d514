// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// T_PMVBaseCommonAboutForm: the about box's layout, its three buttons and the arrangement made
// when it is shown (which buttons are there, whether the memo and the icon take room, the
// width). T_PMVGUICommonAboutForm fills in the texts. GUI thread only.
#include <QDialog>
#include <QLabel>
#include <QPixmap>
#include <QString>
#include <functional>
#include <memory>

#include "common/VersionInfoText.h"

namespace Ui {
class T_PMVBaseCommonAboutForm;
}

// The metronome's about box is arranged from its settings when shown and closes on Esc; the
// beep tool's simpler one takes its texts when created, keeps its layout and ignores Esc.
enum class TAboutVariant { Full, Simple };

class T_PMVBaseCommonAboutForm : public QDialog {
    Q_OBJECT

  public:
    static inline const QString kDefaultRegisterURL =
        QStringLiteral("https://pelmora.example/service/register/index.cgi");
    static inline const QString kDefaultInquiryURL =
        QStringLiteral("https://pelmora.example/inquiry/index.html");

    explicit T_PMVBaseCommonAboutForm(QWidget* parent = nullptr,
                                      TAboutVariant variant = TAboutVariant::Full);
    ~T_PMVBaseCommonAboutForm() override;

    // Settings the arrangement reads when the box is shown.
    void setRegisterURL(const QString& url) { registerURL_ = url; }
    void setInquiryURL(const QString& url) { inquiryURL_ = url; }
    void setEnableRegSite(bool enable) { enableRegSite_ = enable; }
    void setRegSiteButtonVisible(bool visible) { regSiteButtonVisible_ = visible; }
    void setContactButtonVisible(bool visible) { contactButtonVisible_ = visible; }
    // The client width the box takes when shown.
    void setClientWidth(int width) { clientWidth_ = width; }
    void setVersionFormat(TVersionFormat format) { versionFormat_ = format; }

    // Shows the picture as the icon; an empty one leaves the box without an icon.
    void setPicture(const QPixmap& picture);
    // Adds the text, without characters up to code 32 at either end, to the memo in one piece
    // (a text of several lines adds several lines).
    void AddAppendix(const QString& text);
    // Hands the address to the desktop; a failure is not reported.
    void OpenURL(const QString& address);

    // Reports an error the box caught while filling itself in. The box goes on opening; the
    // report comes once the event loop runs, so it shows above the open box.
    using TErrorReport = std::function<void(QWidget* box, const QString& message)>;
    // Replaces the report (tests); an empty function goes back to the application's standard
    // error box, a critical message box captioned with the application's display name.
    static void SetErrorReport(TErrorReport report);

  protected:
    // The arrangement of the show. Derived forms fill their texts first, then call this.
    virtual void FormShow();
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

    // Shows the application's icon (the executable's own); it counts as a picture even when
    // the application has none.
    void ShowApplicationIcon();
    // Sets a label's text and fits the label to it.
    static void SetLabelText(QLabel* label, const QString& text);
    void ReportError(const QString& message);

    TAboutVariant Variant() const { return variant_; }
    TVersionFormat VersionFormat() const { return versionFormat_; }

    std::unique_ptr<Ui::T_PMVBaseCommonAboutForm> ui;

  private:
    void FormCreate();
    void UseSimpleLayout();
    void RememberAnchors();
    void SetClientSize(int width, int height);
    void CenterOnScreen();
    void btnCloseClick();
    void btnJumpToUserRegSiteClick();
    void btnContactSiteClick();

    TAboutVariant variant_;
    QString registerURL_ = kDefaultRegisterURL;
    QString inquiryURL_ = kDefaultInquiryURL;
    bool enableRegSite_ = true;
    bool regSiteButtonVisible_ = true;
    bool contactButtonVisible_ = true;
    int clientWidth_ = 500;
    TVersionFormat versionFormat_ = kDefaultVersionFormat;
    bool hasPicture_ = false;
    // Distances to the right and bottom edges that the anchored controls keep.
    int buttonsRight_ = 0;
    int memoRight_ = 0;
    int memoBottom_ = 0;
};
