// SPDX-License-Identifier: GPL-3.0-or-later
#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QSlider>
#include <QTest>
#include <memory>

#include "FindChild.h"
#include "TestSuites.h"
#include "RecordingClickSound.h"
#include "VisibilityLog.h"
#include "engine/ClickSound.h"
#include "engine/MMTimer10_D05.h"
#include "engine/MetronomeCommon.h"
#include "metronome/LabelIndicator.h"
#include "metronome/MainForm.h"

namespace {

// The four lamp labels; NeverTwoAtOnce fails if more than one of them is lit at the same moment.
const QStringList kLamps = {"lblLeft1st", "lblRight1st", "lblLeft", "lblRight"};
const QStringList kBars = {"lblLeftBar", "lblRightBar"};
// Lamps first, then bars: VisibleIndicators reports names in this order, so every expected list of
// lit indicators must follow it, e.g. {"lblLeft1st", "lblLeftBar"}.
const QStringList kIndicators = kLamps + kBars;

// At 208 beats per minute a click comes every 288 ms; this is several of them.
constexpr int kSeveralClicksMs = 1000;
// Upper bound for the QTRY waits, which return as soon as their condition holds, so a large value
// costs nothing when the test passes.
constexpr int kGenerousMs = 5000;

// Each way the tests start, stop or quit the window; Perform turns one into a key press or mouse
// click, and Q_DECLARE_METATYPE below lets it be a data column.
enum class Route { F11, AltS, StartButton, AltF4, QuitRing, QuitBar, QuitRingRightButton };

// dynamic_cast yields null both for a null indicator and for one that is not a TLabelIndicator, so
// either case gives "?" and never dereferences null.
QString NameOf(const TIndicator* indicator) {
    const auto* label = dynamic_cast<const TLabelIndicator*>(indicator);
    return label != nullptr ? label->Widget()->objectName() : QStringLiteral("?");
}

// Keeps the entries of names that appear in kept, in the order of names and with repeats, e.g.
// Only({"lblLeft", "lblLeftBar", "lblLeft"}, kLamps) gives {"lblLeft", "lblLeft"}; repeats matter
// when filtering the show log.
QStringList Only(const QStringList& names, const QStringList& kept) {
    QStringList result;
    for (const QString& name : names) {
        if (kept.contains(name)) result << name;
    }
    return result;
}

// Replays the log from everything hidden: true if two lamps or two bars were never lit together.
bool NeverTwoAtOnce(const VisibilityLog& log) {
    // Starts empty, so the replay takes every watched indicator as hidden when the log began.
    QSet<QString> lit;
    for (const VisibilityLog::Entry& entry : log.Entries()) {
        if (entry.visible) {
            lit.insert(entry.name);
        } else {
            lit.remove(entry.name);
        }
        // The set's order is arbitrary, which is harmless because only the counts per group are
        // checked.
        const QStringList now(lit.begin(), lit.end());
        // Checked after every single entry, so a show logged before the matching hide fails even
        // though the state is right one entry later.
        if (Only(now, kLamps).size() > 1 || Only(now, kBars).size() > 1) return false;
    }
    return true;
}

// Where the indicators, the quit symbol and the docked parts sit, relative to their panels, with
// the window at 1024 × 720 and at 1600 × 900.
struct Placement {
    // Object name looked up through Child.
    const char* name;
    // Geometry as x, y, width, height at 1024 × 720.
    QRect atMinimum;
    QRect at1600x900;
};
// Right-anchored parts move by the width gain: lblRight's x goes from 868 to 1444, which is 1600 −
// 1024 = 576 more; the bars move down and barSpeed grows by the height gain, 900 − 720 = 180, e.g.
// y 27 to 207 and height 571 to 751.
const Placement kPlacements[] = {
    {"lblLeft", {11, 3, 121, 142}, {11, 3, 121, 142}},
    {"lblLeft1st", {11, 3, 121, 142}, {11, 3, 121, 142}},
    {"lblRight", {868, 3, 121, 142}, {1444, 3, 121, 142}},
    {"lblRight1st", {868, 3, 121, 142}, {1444, 3, 121, 142}},
    {"lblLeftBar", {220, 27, 288, 544}, {220, 207, 288, 544}},
    {"lblRightBar", {496, 27, 288, 544}, {1072, 207, 288, 544}},
    {"shpOffButton1", {946, 514, 53, 53}, {1522, 694, 53, 53}},
    {"shpOffButton2", {968, 502, 9, 45}, {1544, 682, 9, 45}},
    {"pnlCommands", {0, 116, 1024, 33}, {0, 116, 1600, 33}},
    {"lblFnKeyLegend1", {0, 0, 1024, 16}, {0, 0, 1600, 16}},
    {"lblFnKeyLegend2", {0, 16, 1024, 16}, {0, 16, 1600, 16}},
    {"barSpeed", {0, 0, 21, 571}, {0, 0, 21, 751}},
};

}  // namespace

// Needed for QTest::addColumn<Route> and QFETCH(Route, ...).
Q_DECLARE_METATYPE(Route)

class MainFormTest : public QObject {
    Q_OBJECT

  private slots:
    // ClickList is global engine state, so pointing its output at the recorder here covers every
    // window every test creates.
    void initTestCase() { ClickList->SoundOutput = &sound; }
    // Puts the platform sound back so the engine does not keep a pointer to this suite's recorder.
    void cleanupTestCase() { ClickList->SoundOutput = &PlatformClickSound(); }

    // ClickList is shared by all tests, so each test first resets every setting it reads, then
    // clears the recording and opens a fresh window; waiting for activation makes key clicks reach
    // it.
    void init() {
        ClickList->Speed = 120;
        ClickList->Pattern = 2;  // 4/4
        ClickList->HighWave = "high.wav";
        ClickList->LowWave = "low.wav";
        ClickList->Silent = false;
        ClickList->SystemBeep = false;
        sound.Clear();
        window = std::make_unique<T_frmMain>();
        window->show();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
    }
    // Destroys the window before the next init creates another.
    void cleanup() { window.reset(); }

    // Changes the tempo after the fixture window was already made at 120, so a second window has
    // to be built to show that edtSpeed reads the engine's tempo at construction.
    void createdStoppedWithTheEnginesTempo() {
        ClickList->Speed = 150;
        T_frmMain other;
        QVERIFY(!other.ClickTimer().Enabled());
        QCOMPARE(other.findChild<QLineEdit*>("edtSpeed")->text(), QStringLiteral("150"));
        for (const QString& name : kIndicators) {
            // isHidden rather than isVisible: other is never shown, so isVisible would be false
            // for all its children whatever the indicators' own state.
            QVERIFY2(other.findChild<QWidget*>(name)->isHidden(), qPrintable(name));
        }
    }

    void firstClickSoundsAndLightsBeforeStartReturns() {
        // So slow that a click seen right after the command is the command's own.
        ClickList->Speed = 1;
        // keyClick delivers the key synchronously and nothing waits afterwards, so the sound, the
        // lamps and the button text below must all be set within the command's handling.
        QTest::keyClick(window.get(), Qt::Key_F11);
        // The pattern's first click plays the high wave.
        QCOMPARE(sound.Plays(), QStringList({"high.wav"}));
        QCOMPARE(VisibleIndicators(), QStringList({"lblLeft1st", "lblLeftBar"}));
        QVERIFY(window->ClickTimer().Enabled());
        QCOMPARE(Child<QPushButton>("btnStart")->text(), QStringLiteral("&Stop"));
    }

    // Reads the engine's click list as it stands once started, one item per click of the cycle.
    void cycleGetsEachIndicatorInItsPlace() {
        // 3/4 runs over two bars and so uses all four lamps and both bars.
        ClickList->Pattern = 1;
        ClickList->Speed = 1;
        QTest::keyClick(window.get(), Qt::Key_F11);
        QStringList lamps;
        QStringList bars;
        for (int i = 0; i < ClickList->Count(); ++i) {
            lamps << NameOf(ClickList->ItemAt(i)->Indicator1);
            bars << NameOf(ClickList->ItemAt(i)->Indicator2);
        }
        // Six items, two bars of three: the first beat of each bar takes a 1st lamp (items 0 and
        // 3), and every click alternates sides.
        QCOMPARE(lamps, QStringList({"lblLeft1st", "lblRight", "lblLeft", "lblRight1st", "lblLeft",
                                     "lblRight"}));
        QCOMPARE(bars, QStringList({"lblLeftBar", "lblRightBar", "lblLeftBar", "lblRightBar",
                                    "lblLeftBar", "lblRightBar"}));
    }

    void lampsAndBarsAlternateWhileRunning() {
        // 60000 / 208 ≈ 288 ms per click, so five lamp shows take about 1.2 s, well inside
        // kGenerousMs.
        ClickList->Speed = 208;
        VisibilityLog log;
        // Watching before the start key so the first click's shows are in the log.
        for (const QString& name : kIndicators) log.Watch(Child<QWidget>(name));
        QTest::keyClick(window.get(), Qt::Key_F11);

        // More clicks may arrive between this wait and the comparison, hence mid(0, 5) below.
        QTRY_VERIFY_WITH_TIMEOUT(Only(log.Shown(), kLamps).size() >= 5, kGenerousMs);
        QCOMPARE(Only(log.Shown(), kLamps).mid(0, 5),
                 QStringList({"lblLeft1st", "lblRight", "lblLeft", "lblRight", "lblLeft1st"}));
        QCOMPARE(
            Only(log.Shown(), kBars).mid(0, 5),
            QStringList({"lblLeftBar", "lblRightBar", "lblLeftBar", "lblRightBar", "lblLeftBar"}));
        // Each click's hides are painted before its shows, never after.
        QVERIFY(NeverTwoAtOnce(log));
    }

    void stopLeavesTheLastClickLitAndEndsTheClicks() {
        ClickList->Speed = 208;
        QTest::keyClick(window.get(), Qt::Key_F11);
        // Three plays make sure the timer is running and mid-cycle before the stop.
        QTRY_VERIFY_WITH_TIMEOUT(sound.Plays().size() >= 3, kGenerousMs);
        QTest::keyClick(window.get(), Qt::Key_F11);
        // Checked without waiting: stopping takes effect within the key's handling.
        QVERIFY(!window->ClickTimer().Enabled());
        QCOMPARE(Child<QPushButton>("btnStart")->text(), QStringLiteral("&Start"));

        const qsizetype played = sound.Plays().size();
        // About three click periods at 208, long enough for a stray click to be recorded.
        QTest::qWait(kSeveralClicksMs);
        QCOMPARE(sound.Plays().size(), played);
        const int count = ClickList->Count();
        // The test takes CurrentIndex as the next item to play, so the last played is one before
        // it; adding count keeps the value non-negative, e.g. count 4 and CurrentIndex 0 give (0 +
        // 4 − 1) % 4 = 3.
        const TClickItem* last = ClickList->ItemAt((ClickList->CurrentIndex + count - 1) % count);
        const QStringList lastLit = {NameOf(last->Indicator1), NameOf(last->Indicator2)};
        // Filtering kIndicators, not lastLit, puts the names in the order VisibleIndicators uses.
        QCOMPARE(VisibleIndicators(), Only(kIndicators, lastLit));
    }

    // Six rows: each of the three routes with the action enabled and disabled.
    void startStopFollowsTheCommandsEnabledState_data() {
        QTest::addColumn<Route>("route");
        QTest::addColumn<bool>("enabled");
        const std::pair<const char*, Route> routes[] = {
            {"F11", Route::F11}, {"Alt+S", Route::AltS}, {"Start button", Route::StartButton}};
        for (const auto& [name, route] : routes) {
            QTest::addRow("%s, enabled", name) << route << true;
            QTest::addRow("%s, disabled", name) << route << false;
        }
    }

    void startStopFollowsTheCommandsEnabledState() {
        QFETCH(Route, route);
        QFETCH(bool, enabled);
        ClickList->Speed = 1;
        // Only the action is disabled; each route, the Start button included, is expected to
        // honour it.
        Child<QAction>("acnStartStop")->setEnabled(enabled);
        Perform(route);
        if (enabled) {
            // Speed 1 makes exactly one play expected; QTRY allows for the Alt+S route, which is
            // not immediate.
            QTRY_VERIFY_WITH_TIMEOUT(window->ClickTimer().Enabled(), kGenerousMs);
            QCOMPARE(sound.Plays().size(), 1);
        } else {
            // Alt+S presses the button visibly first; give it time to come through.
            QTest::qWait(500);
            QVERIFY(!window->ClickTimer().Enabled());
            QVERIFY(sound.Plays().isEmpty());
        }
    }

    void quitStopsTheClicksAndCloses_data() {
        QTest::addColumn<Route>("route");
        QTest::addColumn<bool>("closes");
        QTest::newRow("Alt+F4") << Route::AltF4 << true;
        QTest::newRow("left button on the ring") << Route::QuitRing << true;
        QTest::newRow("left button on the bar") << Route::QuitBar << true;
        QTest::newRow("right button on the ring") << Route::QuitRingRightButton << false;
    }

    void quitStopsTheClicksAndCloses() {
        QFETCH(Route, route);
        QFETCH(bool, closes);
        // Quitting is tried while clicks are running, with at least two already played.
        ClickList->Speed = 208;
        QTest::keyClick(window.get(), Qt::Key_F11);
        QTRY_VERIFY_WITH_TIMEOUT(sound.Plays().size() >= 2, kGenerousMs);
        Perform(route);
        // Checked right after Perform, so closing and stopping happen within the click or key
        // itself.
        QCOMPARE(window->isVisible(), !closes);
        // For the right-button row the window stays open and the clicks go on.
        QCOMPARE(window->ClickTimer().Enabled(), !closes);
        if (closes) {
            const qsizetype played = sound.Plays().size();
            QTest::qWait(kSeveralClicksMs);
            QCOMPARE(sound.Plays().size(), played);
        }
    }

    void destroyingARunningWindowEndsItsClicks() {
        ClickList->Speed = 208;
        QTest::keyClick(window.get(), Qt::Key_F11);
        QTRY_VERIFY_WITH_TIMEOUT(sound.Plays().size() >= 2, kGenerousMs);
        // Destroys the window without a stop command first.
        window.reset();
        const qsizetype played = sound.Plays().size();
        QTest::qWait(kSeveralClicksMs);
        QCOMPARE(sound.Plays().size(), played);
        // The engine no longer refers to the indicators that went with the window.
        QCOMPARE(ClickList->Count(), 0);
    }

    // Requests below 1024 × 720 are expected to be clamped to it and laid out like the minimum.
    void layoutFollowsTheWindowSize_data() {
        QTest::addColumn<QSize>("requested");
        QTest::addColumn<QSize>("expected");
        QTest::addColumn<bool>("wide");
        QTest::newRow("minimum size") << QSize(1024, 720) << QSize(1024, 720) << false;
        QTest::newRow("below the minimum") << QSize(800, 600) << QSize(1024, 720) << false;
        QTest::newRow("1600 x 900") << QSize(1600, 900) << QSize(1600, 900) << true;
    }

    void layoutFollowsTheWindowSize() {
        QFETCH(QSize, requested);
        QFETCH(QSize, expected);
        QFETCH(bool, wide);
        window->resize(requested);
        // QTRY because the resize may be applied only after events are processed.
        QTRY_COMPARE(window->size(), expected);
        for (const Placement& placement : kPlacements) {
            const QWidget* widget = Child<QWidget>(placement.name);
            const QRect want = wide ? placement.at1600x900 : placement.atMinimum;
            // On failure the message gives the widget's actual geometry to compare with
            // kPlacements.
            QTRY_VERIFY2(widget->geometry() == want, qPrintable(QString("%1 %2,%3 %4x%5")
                                                                    .arg(placement.name)
                                                                    .arg(widget->x())
                                                                    .arg(widget->y())
                                                                    .arg(widget->width())
                                                                    .arg(widget->height())));
        }
    }

    // From 40 with a range of 1 to 208: the arrows step by 1 and the page keys by 10, Up and
    // PageUp lowering the value.
    void tempoBarMovesTowardsItsTopForSlower_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("expected");
        QTest::newRow("Up") << int(Qt::Key_Up) << 39;
        QTest::newRow("PageUp") << int(Qt::Key_PageUp) << 30;
        QTest::newRow("Down") << int(Qt::Key_Down) << 41;
        QTest::newRow("PageDown") << int(Qt::Key_PageDown) << 50;
    }

    void tempoBarMovesTowardsItsTopForSlower() {
        QFETCH(int, key);
        QFETCH(int, expected);
        auto* bar = Child<QSlider>("barSpeed");
        // 40 leaves room for a page step either way.
        bar->setValue(40);
        QCOMPARE(bar->minimum(), 1);
        QCOMPARE(bar->maximum(), 208);
        QVERIFY(bar->invertedAppearance());  // the minimum at the top
        QTest::keyClick(bar, Qt::Key(key));
        QCOMPARE(bar->value(), expected);
    }

  private:
    // Looks up a child of the current fixture window, so it is valid only while window holds one.
    template <typename T>
    T* Child(const QString& name) const { return FindChild<T>(window.get(), name); }

    // Uses isVisible, which is true only once the window is shown.
    QStringList VisibleIndicators() const {
        QStringList visible;
        for (const QString& name : kIndicators) {
            if (Child<QWidget>(name)->isVisible()) visible << name;
        }
        return visible;
    }

    // Each route is a single key press or click; waiting for its effect is left to the caller.
    void Perform(Route route) {
        auto* ring = Child<QWidget>("shpOffButton1");
        auto* bar = Child<QWidget>("shpOffButton2");
        // A point of the ring that the bar does not cover.
        const QPoint onRing(3, ring->height() / 2);
        switch (route) {
            case Route::F11:
                QTest::keyClick(window.get(), Qt::Key_F11);
                break;
            case Route::AltS:
                QTest::keyClick(window.get(), Qt::Key_S, Qt::AltModifier);
                break;
            case Route::StartButton:
                QTest::mouseClick(Child<QPushButton>("btnStart"), Qt::LeftButton);
                break;
            case Route::AltF4:
                QTest::keyClick(window.get(), Qt::Key_F4, Qt::AltModifier);
                break;
            case Route::QuitRing:
                QTest::mouseClick(ring, Qt::LeftButton, {}, onRing);
                break;
            case Route::QuitBar:
                // The bar's centre, to hit the bar itself rather than the ring under it.
                QTest::mouseClick(bar, Qt::LeftButton, {}, bar->rect().center());
                break;
            case Route::QuitRingRightButton:
                QTest::mouseClick(ring, Qt::RightButton, {}, onRing);
                break;
        }
    }

    // Records plays instead of sounding them; init clears it before each test.
    RecordingClickSound sound;
    std::unique_ptr<T_frmMain> window;
};

// Hands the test object to the caller, which owns it.
std::unique_ptr<QObject> MakeMainFormTest() { return std::make_unique<MainFormTest>(); }

#include "MainFormTest.moc"
