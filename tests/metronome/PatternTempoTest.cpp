// SPDX-License-Identifier: GPL-3.0-or-later
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <memory>
#include <stdexcept>

#include "FindChild.h"
#include "TestSuites.h"
#include "engine/MMTimer10_D05.h"
#include "engine/MetronomeCommon.h"
#include "metronome/MainForm.h"
#include "metronome/ShapeWidget.h"

namespace {

// Highlight colours HighlightMismatch expects: red for the chosen pattern, lime for the others,
// black for the subdivision captions.
const QColor kRed(255, 0, 0);
const QColor kLime(0, 255, 0);
const QColor kBlack(0, 0, 0);

// Upper bound for QTRY waits on focus changes and accelerator clicks, which complete after the
// event that starts them.
constexpr int kGenerousMs = 5000;

// The pattern buttons in pattern order (index = pattern number).
const char* const kButtons[] = {"rdbStep2", "rdbStep3", "rdbStep4", "rdbStep5",  "rdbStep6",
                                "rdbStep7", "rdbDuple", "rdbTriple", "rdbQuad", "rdbNone"};
// The note groups of the subdivision patterns 6, 7 and 8, by name prefix of their shapes.
const char* const kGroups[] = {"shpDuple", "shpTriple", "shpQuad"};

// Disabled text colour of the application palette; group shapes must be filled with it while the
// clicks run.
QColor GrayText() { return QApplication::palette().color(QPalette::Disabled, QPalette::Text); }

// The click interval in ms as the engine rounds it: half up.
int IntervalFor(int speed, int divisor) {
    // Integer half-up rounding of 60000/n ms: adding n before dividing by 2n adds one half. At
    // tempo 120 with divisor 3, n is 360 and 120360/720 gives 167 for 166.67 ms. At divisor 1,
    // 120120/240 gives 500.
    const int n = speed * divisor;
    return (120000 + n) / (2 * n);
}

}  // namespace

// Drives the main window by object names. It checks that pattern buttons, note group shapes, the
// tempo edit and the slider reach the engine and the click timer, and that the colours follow the
// chosen pattern.
class PatternTempoTest : public QObject {
    Q_OBJECT

  private slots:
    // Each test starts at tempo 120 and pattern 2, with sound off, then builds and activates a
    // fresh window, which takes those engine values.
    void init() {
        ClickList->Speed = 120;
        ClickList->Pattern = 2;  // 4/4
        // Nothing needs to be heard; the clicks still run.
        ClickList->Silent = true;
        window = std::make_unique<T_frmMain>();
        window->show();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
    }
    // The window goes first, then the engine values are restored for the next test and the next
    // suite.
    void cleanup() {
        window.reset();
        ClickList->Silent = false;
        ClickList->Speed = 120;
        ClickList->Pattern = 2;
    }

    // pattern is the index into kButtons. divisor is the number of clicks per beat: 2, 3 and 4 for
    // the duple, triple and quad patterns 6 to 8, and 1 for the rest.
    void altKeySelectsPattern_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("pattern");
        QTest::addColumn<int>("divisor");
        QTest::newRow("Alt+2") << int(Qt::Key_2) << 0 << 1;
        QTest::newRow("Alt+3") << int(Qt::Key_3) << 1 << 1;
        // 4/4 is already chosen by init, so the key must keep it chosen rather than toggle it off.
        QTest::newRow("Alt+4 (already selected)") << int(Qt::Key_4) << 2 << 1;
        QTest::newRow("Alt+5") << int(Qt::Key_5) << 3 << 1;
        QTest::newRow("Alt+6") << int(Qt::Key_6) << 4 << 1;
        QTest::newRow("Alt+7") << int(Qt::Key_7) << 5 << 1;
        QTest::newRow("Alt+D") << int(Qt::Key_D) << 6 << 2;
        QTest::newRow("Alt+T") << int(Qt::Key_T) << 7 << 3;
        QTest::newRow("Alt+Q") << int(Qt::Key_Q) << 8 << 4;
        QTest::newRow("Alt+N") << int(Qt::Key_N) << 9 << 1;
    }
    void altKeySelectsPattern() {
        QFETCH(int, key);
        QFETCH(int, pattern);
        QFETCH(int, divisor);
        QTest::keyClick(window.get(), Qt::Key(key), Qt::AltModifier);
        // The accelerator clicks the button with a short animation.
        QTRY_VERIFY_WITH_TIMEOUT(Button(pattern)->isChecked(), kGenerousMs);
        QCOMPARE(int(ClickList->Pattern), pattern);
        // Interval follows tempo and divisor; at 120 Alt+T gives 167 ms and Alt+D gives 250 ms.
        QCOMPARE(int(window->ClickTimer().Interval()), IntervalFor(120, divisor));
        QCOMPARE(HighlightMismatch(pattern), QString());
    }

    // A group is chosen when the mouse is released over any shape of the same group, with either
    // button. Releasing it away from the group or over another group keeps 4/4, pattern 2.
    void noteGroupReleaseSelects_data() {
        QTest::addColumn<QString>("pressed");
        QTest::addColumn<QString>("releasedOver");  // empty: far from every shape
        QTest::addColumn<int>("mouseButton");
        QTest::addColumn<int>("expected");
        QTest::newRow("triplet beam") << "shpTriple3" << "shpTriple3" << int(Qt::LeftButton) << 7;
        QTest::newRow("triplet head, right button")
            << "shpTriple7" << "shpTriple7" << int(Qt::RightButton) << 7;
        QTest::newRow("pressed on a head, released on a stem")
            << "shpTriple1" << "shpTriple6" << int(Qt::LeftButton) << 7;
        QTest::newRow("duplet stem") << "shpDuple2" << "shpDuple2" << int(Qt::LeftButton) << 6;
        QTest::newRow("sixteenths beam") << "shpQuad10" << "shpQuad10" << int(Qt::LeftButton) << 8;
        QTest::newRow("released away from the group")
            << "shpTriple1" << "" << int(Qt::LeftButton) << 2;
        QTest::newRow("released over another group")
            << "shpTriple1" << "shpQuad1" << int(Qt::LeftButton) << 2;
    }
    void noteGroupReleaseSelects() {
        QFETCH(QString, pressed);
        QFETCH(QString, releasedOver);
        QFETCH(int, mouseButton);
        QFETCH(int, expected);
        QVERIFY(Button(2)->isChecked());  // 4/4 before
        auto* shape = Child<TShapeWidget>(pressed);
        // The release is sent to the pressed shape, so the target point goes through global
        // coordinates into that shape's own coordinates.
        const QPoint global = releasedOver.isEmpty()
                                  ? window->mapToGlobal(QPoint(600, 600))
                                  : Child<QWidget>(releasedOver)
                                        ->mapToGlobal(Child<QWidget>(releasedOver)->rect().center());
        const auto button = Qt::MouseButton(mouseButton);
        QTest::mousePress(shape, button, {}, shape->rect().center());
        QTest::mouseRelease(shape, button, {}, shape->mapFromGlobal(global));
        QVERIFY(Button(expected)->isChecked());
        QCOMPARE(int(ClickList->Pattern), expected);
        // Patterns 6, 7 and 8 click 2, 3 and 4 times a beat; for example, 7 gives divisor 3.
        const int divisor = expected >= 6 && expected <= 8 ? expected - 4 : 1;
        QCOMPARE(int(window->ClickTimer().Interval()), IntervalFor(120, divisor));
        QCOMPARE(HighlightMismatch(expected), QString());
    }

    // Chooses the quad pattern and starts the clicks. Every pattern button and group shape must
    // then be disabled and grey, while the tempo controls stay enabled. Alt+3 and a click on the
    // triplet group must change nothing, and stopping must re-enable everything with the quad
    // highlight back.
    void patternLockedWhileRunning() {
        QTest::keyClick(window.get(), Qt::Key_Q, Qt::AltModifier);
        QTRY_VERIFY_WITH_TIMEOUT(Button(8)->isChecked(), kGenerousMs);

        Child<QAction>("acnStartStop")->trigger();
        QVERIFY(window->ClickTimer().Enabled());
        for (QWidget* control : PatternControls()) {
            QVERIFY2(!control->isEnabled(), qPrintable(control->objectName()));
        }
        for (TShapeWidget* shape : GroupShapes()) {
            QCOMPARE(shape->BrushColor(), GrayText());
        }
        QVERIFY(Child<QLineEdit>("edtSpeed")->isEnabled());
        QVERIFY(Child<QSlider>("barSpeed")->isEnabled());
        // Neither accelerators nor the note groups reach the locked controls.
        QTest::keyClick(window.get(), Qt::Key_3, Qt::AltModifier);
        QTest::mouseClick(Child<TShapeWidget>("shpTriple3"), Qt::LeftButton);
        QTest::qWait(300);  // longer than the accelerator's click animation
        QCOMPARE(int(ClickList->Pattern), 8);
        QVERIFY(Button(8)->isChecked());

        Child<QAction>("acnStartStop")->trigger();
        QVERIFY(!window->ClickTimer().Enabled());
        for (QWidget* control : PatternControls()) {
            QVERIFY2(control->isEnabled(), qPrintable(control->objectName()));
        }
        QCOMPARE(HighlightMismatch(8), QString());
    }

    // Typed values outside 1 to 208 are clamped. before presets the slider, so the rows at 208 and
    // 1 check a clamp that lands on the value already there. 077 is read as decimal 77.
    void typedTempoGoesToBarEngineAndTimer_data() {
        QTest::addColumn<int>("before");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("commitKey");
        QTest::addColumn<int>("expected");
        QTest::newRow("150, Enter") << 120 << "150" << int(Qt::Key_Return) << 150;
        QTest::newRow("90, Tab") << 120 << "90" << int(Qt::Key_Tab) << 90;
        QTest::newRow("300 clamps to 208") << 120 << "300" << int(Qt::Key_Return) << 208;
        QTest::newRow("0 clamps to 1") << 120 << "0" << int(Qt::Key_Return) << 1;
        QTest::newRow("-5 clamps to 1") << 120 << "-5" << int(Qt::Key_Return) << 1;
        QTest::newRow("300 while already at 208") << 208 << "300" << int(Qt::Key_Return) << 208;
        QTest::newRow("0 while already at 1") << 1 << "0" << int(Qt::Key_Return) << 1;
        QTest::newRow("leading zero") << 120 << "077" << int(Qt::Key_Return) << 77;
    }
    // Types over the selected edit text and commits with Enter or Tab. The slider, the edit text,
    // the engine speed and the timer interval must all agree on the clamped value.
    void typedTempoGoesToBarEngineAndTimer() {
        QFETCH(int, before);
        QFETCH(QString, typed);
        QFETCH(int, commitKey);
        QFETCH(int, expected);
        auto* bar = Child<QSlider>("barSpeed");
        auto* edit = Child<QLineEdit>("edtSpeed");
        bar->setValue(before);
        QCOMPARE(edit->text(), QString::number(before));

        edit->setFocus();
        QTRY_VERIFY_WITH_TIMEOUT(edit->hasFocus(), kGenerousMs);
        edit->selectAll();
        QTest::keyClicks(edit, typed);
        // Nothing is taken before the typing is committed.
        QCOMPARE(bar->value(), before);
        QTest::keyClick(edit, Qt::Key(commitKey));

        QCOMPARE(bar->value(), expected);
        QCOMPARE(edit->text(), QString::number(expected));
        QCOMPARE(ClickList->Speed, expected);
        QCOMPARE(int(window->ClickTimer().Interval()), IntervalFor(expected, 1));
    }

    // From 40, PageDown gives 50, PageUp 30, Down 41 and Up 39. So the slider moves against the
    // key direction, with a page step of 10 and a single step of 1. End and Home reach 208 and 1.
    void barKeysGoToEditAndEngine_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("expected");
        QTest::newRow("PageDown") << int(Qt::Key_PageDown) << 50;
        QTest::newRow("PageUp") << int(Qt::Key_PageUp) << 30;
        QTest::newRow("Down") << int(Qt::Key_Down) << 41;
        QTest::newRow("Up") << int(Qt::Key_Up) << 39;
        QTest::newRow("End") << int(Qt::Key_End) << 208;
        QTest::newRow("Home") << int(Qt::Key_Home) << 1;
    }
    void barKeysGoToEditAndEngine() {
        QFETCH(int, key);
        QFETCH(int, expected);
        auto* bar = Child<QSlider>("barSpeed");
        bar->setValue(40);
        // Alt+B moves focus to the slider through its accelerator.
        QTest::keyClick(window.get(), Qt::Key_B, Qt::AltModifier);
        QTRY_VERIFY_WITH_TIMEOUT(bar->hasFocus(), kGenerousMs);
        QTest::keyClick(bar, Qt::Key(key));
        QCOMPARE(bar->value(), expected);
        QCOMPARE(Child<QLineEdit>("edtSpeed")->text(), QString::number(expected));
        QCOMPARE(ClickList->Speed, expected);
        QCOMPARE(int(window->ClickTimer().Interval()), IntervalFor(expected, 1));
    }

    void altPFocusesTheTempoEdit() {
        auto* edit = Child<QLineEdit>("edtSpeed");
        Child<QSlider>("barSpeed")->setFocus();
        QTRY_VERIFY_WITH_TIMEOUT(!edit->hasFocus(), kGenerousMs);
        QTest::keyClick(window.get(), Qt::Key_P, Qt::AltModifier);
        QTRY_VERIFY_WITH_TIMEOUT(edit->hasFocus(), kGenerousMs);
    }

    // With triplets running, each tempo change must reach the timer while it keeps running.
    // PageDown from 120 gives 130 and 120390/780 = 154 ms. Typing 60 gives 120180/360 = 333 ms.
    void tempoChangesWhileRunningReachTheTimerAtOnce() {
        auto* bar = Child<QSlider>("barSpeed");
        auto* edit = Child<QLineEdit>("edtSpeed");
        QTest::keyClick(window.get(), Qt::Key_T, Qt::AltModifier);
        QTRY_VERIFY_WITH_TIMEOUT(Button(7)->isChecked(), kGenerousMs);
        Child<QAction>("acnStartStop")->trigger();
        QVERIFY(window->ClickTimer().Enabled());
        QCOMPARE(int(window->ClickTimer().Interval()), IntervalFor(120, 3));

        bar->setFocus();
        QTest::keyClick(bar, Qt::Key_PageDown);
        QVERIFY(window->ClickTimer().Enabled());
        QCOMPARE(int(window->ClickTimer().Interval()), IntervalFor(130, 3));

        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, "60");
        QTest::keyClick(edit, Qt::Key_Return);
        QVERIFY(window->ClickTimer().Enabled());
        QCOMPARE(bar->value(), 60);
        QCOMPARE(int(window->ClickTimer().Interval()), IntervalFor(60, 3));

        // The tempo controls are never locked.
        QVERIFY(edit->isEnabled());
        QVERIFY(bar->isEnabled());
        // Stops the clicks started above.
        Child<QAction>("acnStartStop")->trigger();
    }

    // Every row must produce the same error, with the text quoted in the message.
    void textThatIsNoWholeNumberIsAnError_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << "";
        QTest::newRow("letters") << "abc";
        QTest::newRow("fraction") << "12.5";
        QTest::newRow("digits and letters") << "12a";
        QTest::newRow("too large for an integer") << "99999999999";
    }
    // Calls the edit's value handler directly so that the std::runtime_error it throws can be
    // caught here. The slider, the engine speed, the timer interval and the edit text must all
    // keep their values.
    void textThatIsNoWholeNumberIsAnError() {
        QFETCH(QString, text);
        auto* bar = Child<QSlider>("barSpeed");
        auto* edit = Child<QLineEdit>("edtSpeed");
        bar->setValue(77);
        // Taken after setValue(77), so the check is against the interval for 77.
        const std::uint32_t interval = window->ClickTimer().Interval();
        edit->setText(text);
        QString message;
        try {
            window->edtSpeedPropertiesEditValueChanged();
        } catch (const std::runtime_error& error) {
            message = QString::fromUtf8(error.what());
        }
        QCOMPARE(message, QStringLiteral("'%1' は整数ではありません").arg(text));
        QCOMPARE(bar->value(), 77);
        QCOMPARE(ClickList->Speed, 77);
        QCOMPARE(window->ClickTimer().Interval(), interval);
        QCOMPARE(edit->text(), text);
        // Leave a valid text: the error box of a later focus change would wait for a user.
        edit->setText(QStringLiteral("77"));
    }

    // A stored tempo outside 1 to 208 is clamped on first show. The row at 40 uses the slider's
    // layout position, where setting the value may not change the slider, and checks that the
    // tempo still reaches the edit and the timer.
    void firstShowTakesTheStoredTempo_data() {
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("expected");
        QTest::newRow("in range") << 96 << 96;
        QTest::newRow("the bar's layout position") << 40 << 40;
        QTest::newRow("above the range") << 300 << 208;
        QTest::newRow("below the range") << 0 << 1;
    }
    // Builds a second window after setting the stored speed. The clamped value must reach the
    // slider, the edit, the engine and the timer, and the edit takes focus after the first show.
    void firstShowTakesTheStoredTempo() {
        QFETCH(int, stored);
        QFETCH(int, expected);
        window.reset();
        ClickList->Speed = stored;
        T_frmMain other;
        other.show();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        auto* edit = other.findChild<QLineEdit*>("edtSpeed");
        QCOMPARE(other.findChild<QSlider*>("barSpeed")->value(), expected);
        QCOMPARE(edit->text(), QString::number(expected));
        QCOMPARE(ClickList->Speed, expected);
        QCOMPARE(int(other.ClickTimer().Interval()), IntervalFor(expected, 1));
        QTRY_VERIFY_WITH_TIMEOUT(edit->hasFocus(), kGenerousMs);
    }

    // A stored pattern beyond 9 has no button and is shown as None, button 9.
    void storedPatternIsSelectedAtCreation_data() {
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("shownAs");
        QTest::newRow("2/4") << 0 << 0;
        QTest::newRow("7/4") << 5 << 5;
        QTest::newRow("triple") << 7 << 7;
        QTest::newRow("none") << 9 << 9;
        QTest::newRow("beyond the buttons") << 12 << 9;
    }
    // The window is built but not shown, since the selection is made at creation.
    void storedPatternIsSelectedAtCreation() {
        QFETCH(int, stored);
        QFETCH(int, shownAs);
        window.reset();
        ClickList->Pattern = std::uint8_t(stored);
        window = std::make_unique<T_frmMain>();
        QVERIFY(Button(shownAs)->isChecked());
        // A value without a button of its own is kept, not replaced by the shown one.
        QCOMPARE(int(ClickList->Pattern), stored);
        QCOMPARE(HighlightMismatch(shownAs), QString());
    }

  private:
    template <typename T>
    T* Child(const QString& name) const { return FindChild<T>(window.get(), name); }

    // Maps a pattern number to its radio button through kButtons; the number must lie between 0
    // and 9.
    QRadioButton* Button(int pattern) const {
        return Child<QRadioButton>(QString::fromLatin1(kButtons[pattern]));
    }

    // Collects the shapes of the three note groups, matched by name prefix among all shape
    // widgets. A longer prefix such as shpTriple narrows the list to one group. Shapes named for
    // no group are left out.
    std::vector<TShapeWidget*> GroupShapes(const char* prefix = "shp") const {
        std::vector<TShapeWidget*> shapes;
        for (TShapeWidget* shape : window->findChildren<TShapeWidget*>()) {
            const QString name = shape->objectName();
            bool inGroup = false;
            for (const char* group : kGroups) inGroup = inGroup || name.startsWith(group);
            if (inGroup && name.startsWith(QLatin1String(prefix))) shapes.push_back(shape);
        }
        return shapes;
    }

    // The ten pattern buttons followed by every note group shape, which lock and unlock together.
    std::vector<QWidget*> PatternControls() const {
        std::vector<QWidget*> controls;
        for (int pattern = 0; pattern < 10; ++pattern) controls.push_back(Button(pattern));
        for (TShapeWidget* shape : GroupShapes()) controls.push_back(shape);
        return controls;
    }

    // Empty when the colours show `selected` as the chosen pattern while stopped: its metre or
    // "None" caption red, or its note group red; the other captions and groups lime; the
    // subdivision buttons' captions black like the panel. Otherwise what is wrong.
    QString HighlightMismatch(int selected) const {
        // Checks each caption first. Only patterns 6 to 8 then have their group shapes checked,
        // through kGroups[pattern - 6]. The first difference found is returned, for example
        // rdbQuad fill #ff0000.
        for (int pattern = 0; pattern < 10; ++pattern) {
            const bool subdivision = pattern >= 6 && pattern <= 8;
            const QColor caption = Button(pattern)->palette().color(QPalette::WindowText);
            const QColor want = subdivision ? kBlack : pattern == selected ? kRed : kLime;
            if (caption != want) {
                return QStringLiteral("%1 caption %2").arg(kButtons[pattern], caption.name());
            }
            if (!subdivision) continue;
            const QColor fill = pattern == selected ? kRed : kLime;
            for (TShapeWidget* shape : GroupShapes(kGroups[pattern - 6])) {
                if (shape->BrushColor() != fill) {
                    return QStringLiteral("%1 fill %2").arg(shape->objectName(),
                                                            shape->BrushColor().name());
                }
            }
        }
        return {};
    }

    // Rebuilt by init for every test; tests that need other stored values reset it before building
    // their own.
    std::unique_ptr<T_frmMain> window;
};

// Returns a new instance of this suite as a QObject, for running with Qt Test.
std::unique_ptr<QObject> MakePatternTempoTest() { return std::make_unique<PatternTempoTest>(); }

#include "PatternTempoTest.moc"
