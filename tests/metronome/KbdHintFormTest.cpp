#include <QApplication>
#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <memory>

#include "TestSuites.h"
#include "engine/MetronomeCommon.h"
#include "metronome/KbdHintForm.h"
#include "metronome/MainForm.h"

class KbdHintFormTest : public QObject {
    Q_OBJECT

  private slots:
    void init() {
        window = std::make_unique<T_frmMain>();
        window->show();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
    }
    void cleanup() { window.reset(); }

    void hiddenUntilF1ThenOneWindowOnly() {
        const auto tips = window->findChildren<T_frmKbdHint*>();
        QCOMPARE(tips.size(), 1);
        QVERIFY(!tips.front()->isVisible());
        QTest::keyClick(window.get(), Qt::Key_F1);
        QVERIFY(tips.front()->isVisible());
        QCOMPARE(tips.front()->windowTitle(), QStringLiteral("Main Panel Keyboard Shortcut Tips"));
        // Again: the same window, brought to the front.
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QTest::keyClick(window.get(), Qt::Key_F1);
        QCOMPARE(window->findChildren<T_frmKbdHint*>().size(), 1);
        QVERIFY(tips.front()->isVisible());
        QVERIFY(QTest::qWaitForWindowActive(tips.front()));
        // No close box: Close is the way to hide it.
        QVERIFY(!(tips.front()->windowFlags() & Qt::WindowCloseButtonHint));
    }

    void tipsListEveryKey() {
        const QStringList lines =
            Tips()->findChild<QPlainTextEdit*>("memTips")->toPlainText().split('\n');
        QCOMPARE(lines.size(), 26);
        QCOMPARE(lines.front(), QStringLiteral("Accelerator Keys:"));
        QCOMPARE(lines.at(5), QStringLiteral("Alt + N : Select \"None\" = sub-beat only."));
        QCOMPARE(lines.at(10), QString());
        QCOMPARE(lines.at(19), QStringLiteral("F9 : Change color pattern to \"Heavy Contrast.\""));
        QCOMPARE(lines.back(), QStringLiteral("Alt + F4 : Terminate Metronome."));
    }

    void closeKeepsStayOnTopAndScrollPosition() {
        T_frmKbdHint* tips = Tips();
        QTest::keyClick(window.get(), Qt::Key_F1);
        QVERIFY(QTest::qWaitForWindowExposed(tips));
        auto* stayOnTop = tips->findChild<QCheckBox*>("ckbStayOnTop");
        QTest::mouseClick(stayOnTop, Qt::LeftButton);
        QVERIFY(tips->windowFlags() & Qt::WindowStaysOnTopHint);
        QVERIFY(tips->isVisible());
        QScrollBar* scroll = tips->findChild<QPlainTextEdit*>("memTips")->verticalScrollBar();
        QVERIFY(scroll->maximum() > 2);
        scroll->setValue(2);

        QTest::mouseClick(tips->findChild<QPushButton*>("btnClose"), Qt::LeftButton);
        QVERIFY(!tips->isVisible());
        // The offscreen platform leaves no window active when one hides.
        window->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), window.get());
        QTest::keyClick(window.get(), Qt::Key_F1);
        QVERIFY(tips->isVisible());
        QVERIFY(stayOnTop->isChecked());
        QVERIFY(tips->windowFlags() & Qt::WindowStaysOnTopHint);
        QCOMPARE(scroll->value(), 2);

        QTest::mouseClick(stayOnTop, Qt::LeftButton);
        QVERIFY(!(tips->windowFlags() & Qt::WindowStaysOnTopHint));
        QVERIFY(tips->isVisible());
    }

  private:
    T_frmKbdHint* Tips() const { return window->findChild<T_frmKbdHint*>(); }

    std::unique_ptr<T_frmMain> window;
};

std::unique_ptr<QObject> MakeKbdHintFormTest() { return std::make_unique<KbdHintFormTest>(); }

#include "KbdHintFormTest.moc"
