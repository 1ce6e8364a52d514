// SPDX-License-Identifier: GPL-3.0-or-later
// The metronome's identity as its real window carries it: the icon the desktop entry installs,
// the entry's id as application id, and the about box showing that icon.
#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <memory>

#include "FindChild.h"
#include "ModalAnswerer.h"
#include "TestSuites.h"
#include "common/PMVBaseCommonAboutForm.h"
#include "metronome/MainForm.h"

namespace {

const QString kIconDir = QStringLiteral(ZUMBIRA_ICON_DIR);
const QString kDesktopEntry = QStringLiteral(ZUMBIRA_DESKTOP_ENTRY);

// One pixel format for pictures that came by different routes (a file, an icon's pixmap).
QImage Pixels(const QImage& image) {
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

}  // namespace

class WindowIdentityTest : public QObject {
    Q_OBJECT

  private slots:
    void init() {
        window = std::make_unique<T_frmMain>();
        window->show();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
    }
    void cleanup() { window.reset(); }

    void windowCarriesTheInstalledIcon_data() {
        QTest::addColumn<int>("size");
        for (int size : {16, 24, 32, 48, 64, 128, 256}) QTest::addRow("%d px", size) << size;
    }
    void windowCarriesTheInstalledIcon() {
        QFETCH(int, size);
        const QIcon icon = window->windowIcon();
        QVERIFY(icon.availableSizes().contains(QSize(size, size)));
        const QImage installed(kIconDir + QStringLiteral("/zumbira-metronome-%1.png").arg(size));
        QVERIFY(!installed.isNull());
        QCOMPARE(Pixels(icon.pixmap(QSize(size, size), 1.0).toImage()), Pixels(installed));
    }

    void applicationIdIsTheDesktopEntrysId() {
        QVERIFY(QFileInfo::exists(kDesktopEntry));
        QCOMPARE(QGuiApplication::desktopFileName(), QFileInfo(kDesktopEntry).completeBaseName());
    }

    void aboutBoxShowsTheApplicationIcon() {
        QPixmap shown;
        bool visible = false;
        ModalAnswerer answerer({[&](QWidget* modal) {
            // This test program carries no version information: the box reports that, above it.
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                box->reject();
                return false;
            }
            auto* about = qobject_cast<T_PMVBaseCommonAboutForm*>(modal);
            if (about == nullptr) return false;
            const auto* icon = FindChild<QLabel>(about, "imgAppIcon");
            shown = icon->pixmap();
            visible = icon->isVisible();
            about->reject();
            return true;
        }});
        QTest::keyClick(window.get(), Qt::Key_F1, Qt::ShiftModifier);
        QCOMPARE(answerer.Pending(), std::size_t(0));
        QVERIFY(visible);
        QVERIFY(!shown.isNull());
        const QImage expected = QApplication::windowIcon().pixmap(QSize(48, 48), 1.0).toImage();
        QCOMPARE(Pixels(shown.toImage()), Pixels(expected));
    }

  private:
    std::unique_ptr<T_frmMain> window;
};

std::unique_ptr<QObject> MakeWindowIdentityTest() { return std::make_unique<WindowIdentityTest>(); }

#include "WindowIdentityTest.moc"
