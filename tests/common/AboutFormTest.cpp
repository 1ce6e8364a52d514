// SPDX-License-Identifier: GPL-3.0-or-later
// The about boxes, offscreen: texts from the version block or the settings, the version line,
// the arrangement, the web buttons (caught by a URL handler), Esc, failures, and the beep
// tool's simpler variant.
#include <QApplication>
#include <QColor>
#include <QDesktopServices>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <functional>

#include "common/CAboutForm.h"
#include "common/PMVGUICommonAboutForm.h"
#include "platform/VersionInfo.h"
#include "tests/platform/ElfFixture.h"
#include "tests/platform/ProcessTestSupport.h"

namespace {

// Drives the about boxes offscreen through Qt Test: each test sets up a TCAboutForm or builds a
// T_PMVGUICommonAboutForm, runs it, and checks label texts, window title, geometry, button state
// and the reports caught by a hook installed once for the whole class. Version data comes from ELF
// files written into a scratch directory, and SetVersionInfoFileName chooses the file before each
// form is made. init resets that choice, the captured reports and the recorded URLs, so tests
// don't see each other's state. Modal boxes are inspected from a queued call that runs inside
// their own event loop. Web buttons are caught by a UrlRecorder registered as the https handler.
const QString kProduct = QStringLiteral("Pelmora 全画面メトロノーム");
const QString kCompany = QStringLiteral("Pelmora Software");
const QString kCopyright = QStringLiteral("Copyright (C) Pelmora Software");
const QStringList kAppendix = {
    QStringLiteral("このプログラムは Qt 6 (GNU LGPL v3) を使用しています。"),
    QStringLiteral("音声の出力と読み込みに PulseAudio (libpulse)、SDL2、libsndfile、libsamplerate "
                   "を使用しています。")};

// Returns the named label's text, or the marker "<missing>" when no such QLabel exists, so a
// misnamed or absent label fails the comparison with a readable value instead of dereferencing
// null.
QString LabelText(QWidget& box, const char* name) {
    auto* label = box.findChild<QLabel*>(name);
    return label != nullptr ? label->text() : QStringLiteral("<missing>");
}

// Unlike LabelText this returns null for an unknown name, and callers dereference it directly, so
// every name passed here must exist in the box.
QWidget* Child(QWidget& box, const char* name) { return box.findChild<QWidget*>(name); }

}  // namespace

// Receives the URLs that QDesktopServices hands to the registered https handler and keeps them in
// call order, so tests can compare the exact sequence of opened addresses. The slot must stay
// named open, because initTestCase registers it by that name.
class UrlRecorder : public QObject {
    Q_OBJECT

  public:
    QList<QUrl> opened;

  public slots:
    void open(const QUrl& url) { opened << url; }
};

// Qt Test runs the private slots in declaration order and calls init before each one, while
// initTestCase and cleanupTestCase wrap the whole run.
class AboutFormTest : public QObject {
    Q_OBJECT

  private:
    // Holds every version file a test writes. Names come from counter_, so repeated VersionFile
    // calls never overwrite each other.
    process_test::ScratchDir dir_;
    // Messages passed to the error-report hook, in order. init clears it, so each test sees only
    // its own reports.
    QStringList reports_;
    UrlRecorder urls_;

    // A version file with the metronome's values and the given file version.
    QString VersionFile(const std::string& fileVersion) {
        // Paths run v0, v1, v2 and so on from counter_, which is never reset, so each call gets a
        // fresh file even across test functions.
        const auto path = dir_.path() / ("v" + std::to_string(counter_++));
        const std::string product = kProduct.toStdString();
        elf_fixture::WriteVersionFile(path, {{"CompanyName", "Pelmora Software"},
                                             {"FileVersion", fileVersion},
                                             {"LegalCopyright", "Copyright (C) Pelmora Software"},
                                             {"ProductName", product}});
        return QString::fromStdString(path.string());
    }
    int counter_ = 0;

    // Opens the box modally and runs `inspect` once it is up and its reports have come.
    void ExecuteAndInspect(TCAboutForm& about, const std::function<void(QDialog&)>& inspect) {
        // Set only after inspect returns. A failing QVERIFY or QCOMPARE inside inspect leaves the
        // lambda early, so this stays false and the check after Execute fails as well.
        bool inspected = false;
        const auto look = [&] {
            // Execute shows the box modally, so the box is found as the active modal widget rather
            // than through the form object.
            auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            QVERIFY(box != nullptr);
            inspect(*box);
            inspected = true;
            // Closing ends Execute's modal loop. A test that already closed the box, for example
            // with Esc, skips this step.
            if (box->isVisible()) box->close();
        };
        // A report is posted while the box is shown, so it arrives before anything posted
        // once the box's event loop runs.
        QTimer::singleShot(0, this,
                           [&] { QMetaObject::invokeMethod(this, look, Qt::QueuedConnection); });
        // Runs the box's event loop; the zero timer and then look fire inside it.
        about.Execute();
        QVERIFY(inspected);
    }

  private slots:
    void initTestCase() {
        // Installed once for the whole run: every failure the forms report is appended to
        // reports_, so tests can compare the exact texts.
        T_PMVBaseCommonAboutForm::SetErrorReport(
            [this](QWidget*, const QString& message) { reports_ << message; });
        // Routes https URLs to urls_.open, so the web buttons record their address instead of
        // launching a browser.
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &urls_, "open");
    }
    void cleanupTestCase() {
        // Both registrations point at this object, so they are removed before it goes away.
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        T_PMVBaseCommonAboutForm::SetErrorReport(nullptr);
    }
    void init() {
        reports_.clear();
        urls_.opened.clear();
        // Clears the file choice before each test, so a file chosen by one test never leaks into
        // the next. Tests that need a file set it themselves.
        SetVersionInfoFileName(QString());
    }

    void metronomeBoxReadsTheVersionBlock() {
        SetVersionInfoFileName(VersionFile("1.1.0.2"));
        TCAboutForm about;
        about.setUseVersionInfoFromFile(true);
        about.setAppendix(kAppendix);
        // Ignored when the texts come from the file.
        about.setProductName(QStringLiteral("ignored"));
        about.setProductVersion(QStringLiteral("ignored"));
        bool closedByEsc = false;
        ExecuteAndInspect(about, [&](QDialog& box) {
            QCOMPARE(box.windowTitle(),
                     QStringLiteral("Pelmora 全画面メトロノーム のバージョン情報"));
            QCOMPARE(LabelText(box, "lblProductName"), kProduct);
            QCOMPARE(LabelText(box, "lblProductVersion"), QStringLiteral("1.1.0.2"));
            QCOMPARE(LabelText(box, "lblCompanyName"), kCompany);
            QCOMPARE(LabelText(box, "lblCopyright"), kCopyright);
            auto* memo = box.findChild<QPlainTextEdit*>("memAppendix");
            QVERIFY(memo->isVisible());
            QCOMPARE(memo->toPlainText(), kAppendix.join(u'\n'));
            // With no setWidth call the box is 500 wide. 220 is the height when the appendix memo
            // is shown, as in the "everything" row of arrangement.
            QCOMPARE(box.size(), QSize(500, 220));
            // The application's icon counts even where the program has none.
            QVERIFY(Child(box, "imgAppIcon")->isVisible());
            // 72 is the labels' left edge when the icon area occupies the left column. Without it
            // they start at 12 (see arrangement).
            QCOMPARE(Child(box, "lblProductName")->x(), 72);
            QCOMPARE(box.findChild<QPushButton*>("btnClose")->text(), QStringLiteral("閉じる(&C)"));
            QVERIFY(Child(box, "btnJumpToUserRegSite")->isEnabled());
            QVERIFY(Child(box, "btnContactSite")->isVisible());
            QVERIFY(reports_.isEmpty());
            // Visibility is read right after the key press, so the outer check proves that Esc
            // closed the modal box.
            QTest::keyClick(&box, Qt::Key_Escape);
            closedByEsc = !box.isVisible();
        });
        QVERIFY(closedByEsc);
    }

    void metronomeBoxShowsTheApplicationIcon() {
        // An icon whose sizes tell themselves apart: each is one colour of its own.
        QIcon icon;
        // Sizes 16, 48 and 256 each get their own colour, so the colour of the shown pixmap
        // reveals which size was picked.
        for (const auto& [size, color] :
             {std::pair{16, Qt::red}, std::pair{48, Qt::green}, std::pair{256, Qt::blue}}) {
            QPixmap picture(size, size);
            picture.fill(color);
            icon.addPixmap(picture);
        }
        // The application icon is global. The scope guard restores an empty icon even if a check
        // below fails, so later tests see no icon.
        QApplication::setWindowIcon(icon);
        const auto noIcon = qScopeGuard([] { QApplication::setWindowIcon(QIcon()); });
        SetVersionInfoFileName(VersionFile("1.1.0.2"));
        TCAboutForm about;
        about.setUseVersionInfoFromFile(true);
        ExecuteAndInspect(about, [&](QDialog& box) {
            auto* area = box.findChild<QLabel*>("imgAppIcon");
            QVERIFY(area->isVisible());
            // The icon's own picture for the area's size, not one scaled from another size.
            const QPixmap shown = area->pixmap();
            QCOMPARE(shown.deviceIndependentSize(), QSizeF(48, 48));
            // Pixel (24, 24) is the centre of the 48-pixel picture. Green only comes from the 48
            // entry, so a scaled 16 or 256 picture fails here.
            QCOMPARE(shown.toImage().pixelColor(24, 24), QColor(Qt::green));
            QCOMPARE(Child(box, "lblProductName")->x(), 72);
        });
    }

    void versionLine_data() {
        QTest::addColumn<QString>("fileVersion");
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("report");
        // A format byte with the five low bits set; the "build separated" row shows it yields
        // "1.1.0 Build 2".
        const int all = 0x1F;
        QTest::newRow("four numbers") << "1.1.0.2" << int(kDefaultVersionFormat.Byte()) << "1.1.0.2"
                                      << "";
        QTest::newRow("build separated") << "1.1.0.2" << all << "1.1.0 Build 2"
                                         << "";
        QTest::newRow("major and build")
            << "1.1.0.2" << int(TVersionFormat{vfMajor, vfBuild}.Byte()) << "1.2"
            << "";
        // Each part is read as an integer, so the leading zeros drop out. The tool variant test
        // below shows them kept.
        QTest::newRow("leading zeros")
            << "01.02.003.0004" << int(kDefaultVersionFormat.Byte()) << "1.2.3.4"
            << "";
        // A three-part version fails on the missing fourth part, which is reported as the empty
        // string '' not being an integer, and the version line stays empty.
        QTest::newRow("three numbers") << "1.1.0" << int(kDefaultVersionFormat.Byte()) << ""
                                       << "'' は整数ではありません";
        // The report quotes the offending part, here x.
        QTest::newRow("not a number") << "1.x.0.2" << int(kDefaultVersionFormat.Byte()) << ""
                                      << "'x' は整数ではありません";
    }
    void versionLine() {
        QFETCH(QString, fileVersion);
        QFETCH(int, format);
        QFETCH(QString, line);
        QFETCH(QString, report);
        SetVersionInfoFileName(VersionFile(fileVersion.toStdString()));
        TCAboutForm about;
        about.setUseVersionInfoFromFile(true);
        // The format travels through the table as an int and is narrowed back to the byte that
        // FromByte takes.
        about.setVersionFormat(TVersionFormat::FromByte(std::uint8_t(format)));
        about.setWidth(600);
        ExecuteAndInspect(about, [&](QDialog& box) {
            QCOMPARE(LabelText(box, "lblProductVersion"), line);
            QCOMPARE(reports_, report.isEmpty() ? QStringList() : QStringList{report});
            // Texts read before the failure stay; the arrangement runs either way.
            QCOMPARE(LabelText(box, "lblCopyright"), kCopyright);
            QCOMPARE(box.size(), QSize(600, 107));
            // arrangement shows each button's right edge at width - 14, which makes btnClose 147
            // wide. Its left is then 600 - 13 - 147 = 440.
            QCOMPARE(Child(box, "btnClose")->x(), 600 - 13 - 147);
        });
    }

    void damagedBlockLeavesEmptyTextsAndStillArranges() {
        const QString file = VersionFile("1.1.0.2");
        auto bytes = elf_fixture::Read(file.toStdString());
        const auto section =
            platform::FindElfSection(file.toStdString(), platform::kVersionSectionName);
        // Stops here if the version section can't be found, since the byte offset below depends on
        // it.
        QVERIFY(section.has_value());
        bytes[section->offset + 4] ^= 0x40;  // the block's length now runs past the section
        elf_fixture::Write(file.toStdString(), bytes);
        SetVersionInfoFileName(file);

        TCAboutForm about;
        about.setUseVersionInfoFromFile(true);
        // Hiding registration also checks that the inquiry button still moves up to 40 after a
        // failed read.
        about.setRegSiteButtonVisible(false);
        ExecuteAndInspect(about, [&](QDialog& box) {
            // A damaged block yields one general failure report, unlike the per-part integer
            // reports in versionLine.
            QCOMPARE(reports_, QStringList{QStringLiteral("情報の取得に失敗しました")});
            // An empty product name leaves only the fixed suffix, so the title starts with a
            // space.
            QCOMPARE(box.windowTitle(), QStringLiteral(" のバージョン情報"));
            for (const char* label :
                 {"lblProductName", "lblProductVersion", "lblCompanyName", "lblCopyright"}) {
                QCOMPARE(LabelText(box, label), QString());
            }
            QCOMPARE(box.size(), QSize(500, 107));
            QVERIFY(!Child(box, "btnJumpToUserRegSite")->isVisible());
            QCOMPARE(Child(box, "btnContactSite")->y(), 40);
        });
    }

    // A valid ELF without the version section does not produce the read-failure report; the values
    // simply come back empty.
    void noVersionBlockGivesEmptyValues() {
        const auto path = dir_.path() / "plain";
        elf_fixture::Write(path, elf_fixture::MakeElf({}).file);
        SetVersionInfoFileName(QString::fromStdString(path.string()));
        TCAboutForm about;
        about.setUseVersionInfoFromFile(true);
        ExecuteAndInspect(about, [&](QDialog& box) {
            QCOMPARE(box.windowTitle(), QStringLiteral(" のバージョン情報"));
            QCOMPARE(LabelText(box, "lblProductName"), QString());
            QCOMPARE(LabelText(box, "lblCompanyName"), QString());
            // An empty file version is no number, so only the version line fails.
            QCOMPARE(LabelText(box, "lblProductVersion"), QString());
            QCOMPARE(reports_, QStringList{QStringLiteral("'' は整数ではありません")});
        });
    }

    void textsFromTheSettings() {
        TCAboutForm about;
        about.setProductName(QStringLiteral("Tool"));
        // Without setUseVersionInfoFromFile, the setters' texts are shown as given, even a version
        // no format could parse.
        about.setProductVersion(QStringLiteral("v 9 (beta)"));
        about.setCompanyName(QStringLiteral("Maker"));
        about.setCopyright(QStringLiteral("(C) Maker"));
        ExecuteAndInspect(about, [&](QDialog& box) {
            QCOMPARE(box.windowTitle(), QStringLiteral("Tool のバージョン情報"));
            QCOMPARE(LabelText(box, "lblProductName"), QStringLiteral("Tool"));
            QCOMPARE(LabelText(box, "lblProductVersion"), QStringLiteral("v 9 (beta)"));
            QCOMPARE(LabelText(box, "lblCompanyName"), QStringLiteral("Maker"));
            QCOMPARE(LabelText(box, "lblCopyright"), QStringLiteral("(C) Maker"));
            QVERIFY(reports_.isEmpty());
        });
    }

    // Each row gives the form's settings, then the expected height, the labels' left edge, whether
    // registration is enabled, and the inquiry button's top.
    void arrangement_data() {
        QTest::addColumn<QStringList>("appendix");
        QTest::addColumn<bool>("picture");
        QTest::addColumn<bool>("regVisible");
        QTest::addColumn<bool>("contactVisible");
        QTest::addColumn<QString>("registerURL");
        QTest::addColumn<bool>("enableRegSite");
        QTest::addColumn<int>("width");
        // expectations
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("labelsLeft");
        QTest::addColumn<bool>("regEnabled");
        QTest::addColumn<int>("contactTop");
        const QString url = T_PMVBaseCommonAboutForm::kDefaultRegisterURL;
        QTest::newRow("everything")
            << kAppendix << true << true << true << url << true << 500 << 220 << 72 << true << 72;
        // With no picture the labels move from 72 to 12, and an empty appendix hides the memo, so
        // the height falls to 107.
        QTest::newRow("empty appendix, no picture") << QStringList() << false << true << true << url
                                                    << true << 500 << 107 << 12 << true << 72;
        // Lines holding only whitespace count as empty, so the memo hides just as it does for no
        // lines.
        QTest::newRow("blank appendix") << QStringList{" ", "\t", ""} << true << true << true << url
                                        << true << 500 << 107 << 72 << true << 72;
        // The inquiry button takes registration's slot at 40 when registration is hidden.
        // Otherwise it sits at 72.
        QTest::newRow("registration hidden, inquiry moves up")
            << kAppendix << true << false << true << url << true << 500 << 220 << 72 << true << 40;
        // With both buttons hidden, the inquiry button keeps its usual top of 72 even though it is
        // invisible.
        QTest::newRow("both hidden")
            << kAppendix << true << false << false << url << true << 500 << 220 << 72 << true << 72;
        // An empty register address disables the button while leaving it visible.
        QTest::newRow("no registration address") << kAppendix << true << true << true << QString()
                                                 << true << 500 << 220 << 72 << false << 72;
        // setEnableRegSite(false) disables the button even when an address is set.
        QTest::newRow("registration switched off")
            << kAppendix << true << true << true << url << false << 500 << 220 << 72 << false << 72;
        // Only the width changes. Height and label positions don't depend on it.
        QTest::newRow("wider") << kAppendix << true << true << true << url << true << 700 << 220
                               << 72 << true << 72;
    }
    void arrangement() {
        QFETCH(QStringList, appendix);
        QFETCH(bool, picture);
        QFETCH(bool, regVisible);
        QFETCH(bool, contactVisible);
        QFETCH(QString, registerURL);
        QFETCH(bool, enableRegSite);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, labelsLeft);
        QFETCH(bool, regEnabled);
        QFETCH(int, contactTop);
        TCAboutForm about;
        about.setAppendix(appendix);
        if (picture) {
            QPixmap icon(48, 48);
            icon.fill(Qt::red);
            about.setPicture(icon);
        }
        about.setRegSiteButtonVisible(regVisible);
        about.setContactButtonVisible(contactVisible);
        about.setRegisterURL(registerURL);
        about.setEnableRegSite(enableRegSite);
        about.setWidth(width);
        ExecuteAndInspect(about, [&](QDialog& box) {
            QCOMPARE(box.size(), QSize(width, height));
            // The memo is shown exactly when the box grows to its 220-pixel height.
            QCOMPARE(Child(box, "memAppendix")->isVisible(), height == 220);
            QCOMPARE(Child(box, "imgAppIcon")->isVisible(), picture);
            for (const char* label :
                 {"lblProductName", "lblProductVersion", "lblCompanyName", "lblCopyright"}) {
                QCOMPARE(Child(box, label)->x(), labelsLeft);
            }
            QCOMPARE(Child(box, "btnJumpToUserRegSite")->isVisible(), regVisible);
            QCOMPARE(Child(box, "btnJumpToUserRegSite")->isEnabled(), regEnabled);
            QCOMPARE(Child(box, "btnContactSite")->isVisible(), contactVisible);
            QCOMPARE(Child(box, "btnContactSite")->y(), contactTop);
            QVERIFY(Child(box, "btnClose")->isVisible());
            // Buttons hang from the right edge, the memo stretches with the width.
            for (const char* button : {"btnClose", "btnJumpToUserRegSite", "btnContactSite"}) {
                // geometry().right() is x + width - 1, so each button's right edge sits 13 pixels
                // inside the box.
                QCOMPARE(Child(box, button)->geometry().right(), width - 13 - 1);
            }
            // The memo starts 12 pixels from the left edge and ends 13 pixels from the right edge.
            if (height == 220) QCOMPARE(Child(box, "memAppendix")->width(), width - 12 - 13);
        });
    }

    void versionFormatWritesFollowTheRules() {
        TCAboutForm about;
        // A fresh form starts with kDefaultVersionFormat.
        QCOMPARE(about.VersionFormat(), kDefaultVersionFormat);
        about.setVersionFormat(kDefaultVersionFormat.Without(vfMajor));
        QCOMPARE(about.VersionFormat(), (TVersionFormat{vfBuild}));
        // An empty format is not stored as empty; it reads back as major, minor and release.
        about.setVersionFormat({});
        QCOMPARE(about.VersionFormat(), (TVersionFormat{vfMajor, vfMinor, vfRelease}));
    }

    void webButtonsOpenTheirAddresses() {
        TCAboutForm defaults;
        QCOMPARE(defaults.RegisterURL(),
                 QStringLiteral("https://pelmora.example/service/register/index.cgi"));
        QCOMPARE(defaults.InquiryURL(),
                 QStringLiteral("https://pelmora.example/inquiry/index.html"));

        TCAboutForm about;
        about.setRegisterURL(QStringLiteral("https://example.test/register?id=1"));
        about.setInquiryURL(QStringLiteral("https://example.test/ask"));
        // Clicking the buttons must leave the box open. The outer check then sees both addresses
        // in click order.
        ExecuteAndInspect(about, [&](QDialog& box) {
            QTest::mouseClick(Child(box, "btnJumpToUserRegSite"), Qt::LeftButton);
            QTest::mouseClick(Child(box, "btnContactSite"), Qt::LeftButton);
            QVERIFY(box.isVisible());
        });
        QCOMPARE(urls_.opened,
                 (QList<QUrl>{QUrl(QStringLiteral("https://example.test/register?id=1")),
                              QUrl(QStringLiteral("https://example.test/ask"))}));
        // An address nothing can open is not reported.
        T_PMVBaseCommonAboutForm box;
        // Called directly on a base form that is never shown.
        box.OpenURL(QStringLiteral("zumbira-no-such-scheme:x"));
        QVERIFY(reports_.isEmpty());
    }

    void toolVariantWithoutVersionBlock() {
        const auto path = dir_.path() / "tool";
        elf_fixture::Write(path, elf_fixture::MakeElf({}).file);
        // Set before the form is built, since the tool variant reads the file in its constructor.
        SetVersionInfoFileName(QString::fromStdString(path.string()));
        T_PMVGUICommonAboutForm box(nullptr, TAboutVariant::Simple);
        // Filled at creation, before any show.
        QCOMPARE(box.windowTitle(), QStringLiteral(" のバージョン情報"));
        for (const char* label :
             {"lblProductName", "lblProductVersion", "lblCompanyName", "lblCopyright"}) {
            QCOMPARE(LabelText(box, label), QString());
        }
        // 224 is the height before showing. Showing runs the arrangement, which shrinks the box to
        // 107 without an appendix.
        QCOMPARE(box.size(), QSize(494, 224));
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QCOMPARE(box.size(), QSize(494, 107));
        QVERIFY(!Child(box, "memAppendix")->isVisible());
        QCOMPARE(Child(box, "lblProductName")->x(), 72);
        // 334 = 494 - 13 - 147: the same right margin and button width as the metronome box.
        QCOMPARE(Child(box, "btnClose")->x(), 334);
        QVERIFY(Child(box, "btnJumpToUserRegSite")->isEnabled());
        // Esc leaves this non-modal box open, unlike the metronome box.
        QTest::keyClick(&box, Qt::Key_Escape);
        QVERIFY(box.isVisible());
        QTest::mouseClick(Child(box, "btnContactSite"), Qt::LeftButton);
        // With no address set, the inquiry button opens the default inquiry address.
        QCOMPARE(urls_.opened, QList<QUrl>{QUrl(T_PMVBaseCommonAboutForm::kDefaultInquiryURL)});
        QTest::mouseClick(Child(box, "btnClose"), Qt::LeftButton);
        QVERIFY(!box.isVisible());
        // Lets any posted report arrive before checking that none came.
        QCoreApplication::processEvents();
        QVERIFY(reports_.isEmpty());
    }

    void toolVariantShowsTheFileVersionAsStored() {
        SetVersionInfoFileName(VersionFile("01.02.003.0004"));
        T_PMVGUICommonAboutForm box(nullptr, TAboutVariant::Simple);
        QCOMPARE(box.windowTitle(), QStringLiteral("Pelmora 全画面メトロノーム のバージョン情報"));
        // Unlike the metronome box, this variant shows the stored text unparsed, leading zeros
        // included.
        QCOMPARE(LabelText(box, "lblProductVersion"), QStringLiteral("01.02.003.0004"));
        QCOMPARE(LabelText(box, "lblCompanyName"), kCompany);
    }

    void toolVariantReportsADamagedBlock() {
        const QString file = VersionFile("1.1.0.2");
        auto bytes = elf_fixture::Read(file.toStdString());
        const auto section =
            platform::FindElfSection(file.toStdString(), platform::kVersionSectionName);
        QVERIFY(section.has_value());
        // Overwriting the section's first byte damages the block in a different way from the
        // length change in damagedBlockLeavesEmptyTextsAndStillArranges.
        bytes[section->offset] = 'X';
        elf_fixture::Write(file.toStdString(), bytes);
        SetVersionInfoFileName(file);
        T_PMVGUICommonAboutForm box(nullptr, TAboutVariant::Simple);
        QCOMPARE(LabelText(box, "lblProductName"), QString());
        // The report arrives through the event loop, so QTRY_COMPARE polls until it does.
        QTRY_COMPARE(reports_, QStringList{QStringLiteral("情報の取得に失敗しました")});
    }
};

QTEST_MAIN(AboutFormTest)
#include "AboutFormTest.moc"
