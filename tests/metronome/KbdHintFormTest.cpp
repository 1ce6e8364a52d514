// SPDX-License-Identifier: GPL-3.0-or-later
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <memory>

#include "FindChild.h"
#include "ModalAnswerer.h"
#include "TestSuites.h"
#include "engine/MMTimer10_D05.h"
#include "engine/MetronomeCommon.h"
#include "metronome/KbdHintForm.h"
#include "metronome/MainForm.h"
#include "metronome/OptionsForm.h"

// Checks the keyboard tips window owned by the main window: there is one, F1 shows it, it keeps
// its state when hidden, and keys pressed in it still run the main window's commands.
class KbdHintFormTest : public QObject {
    Q_OBJECT

  private slots:
    // Saved here because ClickList outlives each window, and F12 and F6 in the tests below change
    // it.
    void init() {
        // Some commands below change the engine's sound settings; later tests start from these.
        silent_ = ClickList->Silent;
        systemBeep_ = ClickList->SystemBeep;
        window = std::make_unique<T_frmMain>();
        window->show();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
    }
    void cleanup() {
        window.reset();
        // Restored only after the window is destroyed, so no window can set these values again
        // afterwards.
        ClickList->Silent = silent_;
        ClickList->SystemBeep = systemBeep_;
    }

    void hiddenUntilF1ThenOneWindowOnly() {
        // The tips window is created with the main window as one hidden child, not by F1.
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
        // Waiting for activation of the tips window itself shows that the second F1 brought the
        // existing window to the front.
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
        // The maximum must exceed 2, or setValue(2) would be clamped and the later comparison
        // would prove nothing.
        QVERIFY(scroll->maximum() > 2);
        scroll->setValue(2);

        QTest::mouseClick(tips->findChild<QPushButton*>("btnClose"), Qt::LeftButton);
        // Close only hides the window, so its check box, window flags and scroll position are
        // still there when F1 shows it again.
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

    // Covers toggles, the two commands that open dialogs, F1 pressed while the tips window is
    // active, and Alt+F4.
    void windowCommandsAnswerWhileTheTipsAreActive_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        const int none = Qt::NoModifier;
        QTest::newRow("F11 start/stop") << "acnStartStop" << int(Qt::Key_F11) << none;
        QTest::newRow("F12 sound on/off") << "acnSoundOnOff" << int(Qt::Key_F12) << none;
        QTest::newRow("F6 beeps") << "acnHardwareBeep" << int(Qt::Key_F6) << none;
        QTest::newRow("F10 system colours") << "acnSystemDefaultColor" << int(Qt::Key_F10) << none;
        QTest::newRow("F7 sound options") << "acnSoundOptions" << int(Qt::Key_F7) << none;
        QTest::newRow("Shift+F1 about") << "acnAbout" << int(Qt::Key_F1) << int(Qt::ShiftModifier);
        QTest::newRow("F1 tips") << "acnHint" << int(Qt::Key_F1) << none;
        QTest::newRow("Alt+F4 quit") << "acnExit" << int(Qt::Key_F4) << int(Qt::AltModifier);
    }
    void windowCommandsAnswerWhileTheTipsAreActive() {
        QFETCH(QString, action);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        ShowActiveTips();
        // Wherever the focus is in the tips window: on its memo here.
        auto* memo = FindChild<QPlainTextEdit>(Tips(), "memTips");
        memo->setFocus();
        QCOMPARE(QApplication::focusWidget(), memo);
        QSignalSpy executed(FindChild<QAction>(window.get(), action), &QAction::triggered);
        // The commands that open a dialog get it closed again, with any box it shows (this test
        // program carries no version information to show).
        const ModalAnswerer::Step close = [](QWidget* modal) {
            auto* dialog = qobject_cast<QDialog*>(modal);
            if (dialog != nullptr) dialog->reject();
            return dialog != nullptr;
        };
        ModalAnswerer answerer({close, close, close});
        // The key goes to the memo in the tips window, so the main window's actions must answer
        // keys pressed in another window.
        QTest::keyClick(memo, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        // Exactly once: no key runs its command twice.
        QCOMPARE(executed.count(), 1);
    }

    void startStopFromTheTipsWindowKeepsItActive() {
        ShowActiveTips();
        QTest::keyClick(Tips(), Qt::Key_F11);
        QVERIFY(window->ClickTimer().Enabled());
        // Starting and stopping from the tips window leave it active instead of moving activation
        // to the main window.
        QCOMPARE(QApplication::activeWindow(), Tips());
        QTest::keyClick(Tips(), Qt::Key_F11);
        QVERIFY(!window->ClickTimer().Enabled());
        QCOMPARE(QApplication::activeWindow(), Tips());
    }

    void modalDialogKeepsItsKeysWhileTheTipsAreOpen() {
        ShowActiveTips();
        QStringList executed;
        // The connections use this object as their context, so they are removed when it goes out
        // of scope, before the captured list is destroyed.
        const QObject listening;
        for (QAction* action : window->actions()) {
            connect(action, &QAction::triggered, &listening,
                    [&executed, action] { executed << action->objectName(); });
        }
        QStringList ranWhileOpen;
        bool closedByEsc = false;
        // F7 from the tips window opens the sound options over the metronome, modally.
        ModalAnswerer answerer({[&](QWidget* modal) {
            auto* options = qobject_cast<T_frmOptions*>(modal);
            // Returns false for any other modal, and also when the options window never becomes
            // active, since keys sent before then would not test the dialog.
            if (options == nullptr || !QTest::qWaitForWindowActive(options)) return false;
            const qsizetype before = executed.size();
            for (const auto& [key, modifiers] :
                 {std::pair{Qt::Key_F11, Qt::NoModifier}, std::pair{Qt::Key_F12, Qt::NoModifier},
                  std::pair{Qt::Key_F9, Qt::NoModifier}, std::pair{Qt::Key_F1, Qt::NoModifier},
                  std::pair{Qt::Key_F1, Qt::ShiftModifier}}) {
                QTest::keyClick(options, key, modifiers);
            }
            // Only triggers fired after this point are counted, so F7 itself is not included.
            ranWhileOpen = executed.mid(before);
            QTest::keyClick(options, Qt::Key_Escape);
            closedByEsc = !options->isVisible();
            // If Escape did not close the dialog, it is rejected anyway so the test does not hang;
            // closedByEsc still records the failure.
            if (!closedByEsc) options->reject();
            return true;
        }});
        QTest::keyClick(Tips(), Qt::Key_F7);
        QCOMPARE(answerer.Pending(), std::size_t(0));
        QVERIFY(executed.contains(QStringLiteral("acnSoundOptions")));
        QCOMPARE(ranWhileOpen, QStringList());
        QVERIFY(closedByEsc);
        // A stopped timer confirms that the F11 sent to the dialog did not start the metronome.
        QVERIFY(!window->ClickTimer().Enabled());
    }

  private:
    // There is only one tips window, as hiddenUntilF1ThenOneWindowOnly checks, so the first match
    // is that window.
    T_frmKbdHint* Tips() const { return window->findChild<T_frmKbdHint*>(); }

    // F1, then the tips window is the active one, as a window manager makes it. (Qt counts a
    // window as active while its owner is, so waiting for "active" would not wait for this.)
    void ShowActiveTips() {
        QTest::keyClick(window.get(), Qt::Key_F1);
        QVERIFY(Tips()->isVisible());
        // activateWindow only asks for activation, so the wait below is what makes sure the tips
        // window is active before the test goes on.
        Tips()->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), Tips());
    }

    // The engine's sound settings as they were before the test, put back by cleanup.
    bool silent_ = false;
    bool systemBeep_ = false;

    std::unique_ptr<T_frmMain> window;
};

// Hands the suite to the test runner.
std::unique_ptr<QObject> MakeKbdHintFormTest() { return std::make_unique<KbdHintFormTest>(); }

#include "KbdHintFormTest.moc"
