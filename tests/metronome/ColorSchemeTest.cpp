// SPDX-License-Identifier: GPL-3.0-or-later
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTest>
#include <memory>

#include "FindChild.h"
#include "TestSuites.h"
#include "common/Colors.h"
#include "engine/MMTimer10_D05.h"
#include "engine/MetronomeCommon.h"
#include "metronome/ColorButton.h"
#include "metronome/MainForm.h"
#include "metronome/ShapeWidget.h"
#include "platform/ProfileFile.h"

namespace {

// Qt tests of the metronome main window's two colour schemes, switched with F9 (Heavy Contrast)
// and F10 (system default). They open a fresh window, press keys or trigger actions, and compare
// what the surfaces paint against fixed tables. Current() reads every surface into a Painted.
// Lines() turns a Painted into one string per surface, so a failed QCOMPARE names the surface that
// differs. init() and cleanup() reset the shared ClickList and delete the settings file, so no
// stored scheme or running state carries from one test to the next.
constexpr int kGenerousMs = 5000;
// Settings file read and written through platform::ProfileFile; init and cleanup delete it so each
// test starts with nothing stored.
const char* const kSettingsFile = "ZumbiraMetronome.ini";

// Fixed colours that Heavy Contrast paints whatever the desktop palette is.
const QColor kBlack(0, 0, 0);
const QColor kLime(0, 255, 0);
const QColor kFuchsia(255, 0, 255);
const QColor kAqua(0, 255, 255);

// Reads the application palette at call time, so expected values follow a later
// QApplication::setPalette, as systemSchemeFollowsTheDesktopPalette needs.
QColor System(QPalette::ColorGroup group, QPalette::ColorRole role) {
    return QApplication::palette().color(group, role);
}
QColor BtnFace() { return System(QPalette::Active, QPalette::Button); }
QColor BtnText() { return System(QPalette::Active, QPalette::ButtonText); }
QColor WindowColor() { return System(QPalette::Active, QPalette::Base); }
// Taken from the Disabled group, unlike the three Active-group colours above.
QColor GrayText() { return System(QPalette::Disabled, QPalette::Text); }

// HexArgb keeps the alpha, so two colours that differ only in alpha still print differently.
QString Name(const QColor& color) { return color.name(QColor::HexArgb); }

// Produces text such as "Courier New 48px bold"; a font sized in points reports a pixel size of -1
// here.
QString FontText(const QFont& font) {
    return QStringLiteral("%1 %2px%3")
        .arg(font.family())
        .arg(font.pixelSize())
        .arg(font.bold() ? " bold" : "");
}

// What a scheme paints, one line per surface and property, in a form that shows the difference
// when two of them do not match.
struct Painted {
    // Initialised by position in HeavyContrast, SystemDefault and Current, so all three must list
    // values in this field order.
    QColor panel, panelText, startText, startFace, note, soundText, soundFace, edit, editText,
        gauge, led, ledText, lamp, accentLamp, bar, ringBrush, ringPen, offBarBrush, offBarPen;
};

// pnlCommands repeats the panel colours, and each lbl pair prints one colour, because Current has
// already checked that those pairs match.
QStringList Lines(const Painted& p) {
    return {"pnlStepOption " + Name(p.panel) + " " + Name(p.panelText),
            "pnlCommands " + Name(p.panel) + " " + Name(p.panelText),
            "btnStart " + Name(p.startText) + " on " + Name(p.startFace),
            "shpNote " + Name(p.note),
            "btnToggleSilent " + Name(p.soundText) + " on " + Name(p.soundFace),
            "edtSpeed " + Name(p.editText) + " on " + Name(p.edit),
            "pnlGauge " + Name(p.gauge),
            "pnlBarAndLED " + Name(p.led) + " " + Name(p.ledText),
            "lblLeft lblRight " + Name(p.lamp),
            "lblLeft1st lblRight1st " + Name(p.accentLamp),
            "lblLeftBar lblRightBar " + Name(p.bar),
            "shpOffButton1 " + Name(p.ringBrush) + " " + Name(p.ringPen),
            "shpOffButton2 " + Name(p.offBarBrush) + " " + Name(p.offBarPen)};
}

// Lime on black throughout; the ring is black with a lime pen and the off bar is the reverse.
Painted HeavyContrast() {
    return {kBlack, kLime,  kFuchsia, kBlack, kLime, kAqua,  kBlack, kBlack, kLime, kBlack,
            kBlack, kLime,  kLime,    kFuchsia, kLime, kBlack, kLime, kLime,  kBlack};
}

// Button face and text everywhere except the tempo edit, whose background is the palette's Base
// colour.
Painted SystemDefault() {
    return {BtnFace(), BtnText(), BtnText(), BtnFace(), BtnText(), BtnText(), BtnFace(),
            WindowColor(), BtnText(), BtnFace(), BtnFace(), BtnText(), BtnText(), BtnText(),
            BtnText(), BtnFace(), BtnText(), BtnText(), BtnFace()};
}

}  // namespace

class ColorSchemeTest : public QObject {
    Q_OBJECT

  private slots:
    // Silent keeps the click timer from sounding during tests; tempo and pattern are fixed so each
    // window opens in the same state.
    void init() {
        ClickList->Speed = 120;
        ClickList->Pattern = 2;
        ClickList->Silent = true;
        QFile::remove(kSettingsFile);
    }
    // Destroys the window before the next test's OpenWindow and restores the shared Silent flag
    // for other suites.
    void cleanup() {
        window.reset();
        ClickList->Silent = false;
        QFile::remove(kSettingsFile);
    }

    // A plain TColor keeps red in the low byte: 0x00123456 gives red 0x56, green 0x34, blue 0x12.
    // The system constants resolve through the current palette, and a system value with no
    // matching role resolves to black.
    void colorValuesResolve_data() {
        QTest::addColumn<uint>("value");
        QTest::addColumn<QColor>("expected");
        QTest::newRow("black") << uint(clBlack) << kBlack;
        QTest::newRow("red: the low byte") << uint(clRed) << QColor(255, 0, 0);
        QTest::newRow("lime") << uint(clLime) << kLime;
        QTest::newRow("aqua: green and blue") << uint(clAqua) << kAqua;
        QTest::newRow("fuchsia: red and blue") << uint(clFuchsia) << kFuchsia;
        QTest::newRow("mixed") << uint(0x00123456) << QColor(0x56, 0x34, 0x12);
        QTest::newRow("button face") << uint(clBtnFace) << BtnFace();
        QTest::newRow("button text") << uint(clBtnText) << BtnText();
        QTest::newRow("window") << uint(clWindow) << WindowColor();
        QTest::newRow("grey text") << uint(clGrayText) << GrayText();
        QTest::newRow("system colour without a counterpart") << uint(0xFF000003) << kBlack;
    }
    void colorValuesResolve() {
        QFETCH(uint, value);
        QFETCH(QColor, expected);
        QCOMPARE(ColorToQColor(TColor(value)), expected);
    }

    // With no settings file the window opens in Heavy Contrast; F10 and then F9 must repaint every
    // surface, keep the caption fonts and put the focus back on the tempo edit.
    void schemesPaintEverySurface() {
        OpenWindow();
        QVERIFY(Action("acnHeavyContrastColor")->isChecked());
        QCOMPARE(Lines(Current()), Lines(HeavyContrast()));
        const QStringList heavyFonts = Fonts();

        QTest::keyClick(window.get(), Qt::Key_F10);
        QVERIFY(Action("acnSystemDefaultColor")->isChecked());
        QVERIFY(!Action("acnHeavyContrastColor")->isChecked());
        QCOMPARE(Lines(Current()), Lines(SystemDefault()));
        // Both captions keep the panel's face at their sizes.
        const QString courier = QFontInfo(QFont(QStringLiteral("Courier New"))).family();
        QCOMPARE(Fonts(), QStringList({"btnStart " + courier + " 48px bold",
                                       "btnToggleSilent " + courier + " 32px bold"}));
        // The faces are what is painted, not only what is set.
        QCOMPARE(FacePixel("btnStart"), BtnFace());
        QCOMPARE(FacePixel("btnToggleSilent"), BtnFace());

        QTest::keyClick(window.get(), Qt::Key_F9);
        QCOMPARE(Lines(Current()), Lines(HeavyContrast()));
        QCOMPARE(Fonts(), heavyFonts);
        QCOMPARE(FacePixel("btnStart"), kBlack);
        QCOMPARE(Child<QLineEdit>("edtSpeed")->hasFocus(), true);
    }

    // After F10 the metre buttons, their subdivision captions and the inherited labels must all
    // take their colours from the system palette.
    void patternHighlightFollowsTheScheme() {
        OpenWindow();
        QTest::keyClick(window.get(), Qt::Key_F10);
        // The unselected metres take the panel's text colour, the selected one stays red, the
        // subdivision captions vanish into the panel.
        QCOMPARE(Child<QWidget>("rdbStep3")->palette().color(QPalette::WindowText), BtnText());
        QCOMPARE(Child<QWidget>("rdbStep4")->palette().color(QPalette::WindowText),
                 QColor(255, 0, 0));
        QCOMPARE(Child<QWidget>("rdbDuple")->palette().color(QPalette::WindowText), BtnFace());
        QCOMPARE(Child<TShapeWidget>("shpTriple3")->BrushColor(), BtnText());
        // Inherited colours follow the panel.
        QCOMPARE(Child<QWidget>("lblEqual")->palette().color(QPalette::WindowText), BtnText());
        QCOMPARE(Child<QWidget>("lblFnKeyLegend1")->palette().color(QPalette::WindowText),
                 BtnText());
    }

    // Switching schemes must not stop the running timer. While it runs, the pattern shapes stay
    // grey under either scheme, and only stopping repaints shpTriple3 in the Heavy Contrast lime.
    void schemeChangeWhileRunning() {
        OpenWindow();
        Action("acnStartStop")->trigger();
        QVERIFY(window->ClickTimer().Enabled());
        QTest::keyClick(window.get(), Qt::Key_F10);
        QVERIFY(window->ClickTimer().Enabled());
        QCOMPARE(Child<QLabel>("lblLeft1st")->palette().color(QPalette::WindowText), BtnText());
        for (const char* shape : {"shpDuple1", "shpTriple3", "shpQuad10"}) {
            QCOMPARE(Child<TShapeWidget>(shape)->BrushColor(), GrayText());
        }
        QTest::keyClick(window.get(), Qt::Key_F9);
        QCOMPARE(Child<QLabel>("lblLeft1st")->palette().color(QPalette::WindowText), kFuchsia);
        QCOMPARE(Child<TShapeWidget>("shpTriple3")->BrushColor(), GrayText());
        Action("acnStartStop")->trigger();
        QCOMPARE(Child<TShapeWidget>("shpTriple3")->BrushColor(), kLime);
    }

    // UseSystemColors "1" selects the system scheme; "0", a missing file and text that is not a
    // number all open in Heavy Contrast.
    void storedSchemeAtCreation_data() {
        QTest::addColumn<QString>("stored");  // empty: no settings file
        QTest::addColumn<bool>("system");
        QTest::newRow("no file") << "" << false;
        QTest::newRow("system stored") << "1" << true;
        QTest::newRow("heavy contrast stored") << "0" << false;
        QTest::newRow("not a number") << "yes" << false;
    }
    void storedSchemeAtCreation() {
        QFETCH(QString, stored);
        QFETCH(bool, system);
        // The empty row writes nothing, and init has already deleted the file.
        if (!stored.isEmpty()) {
            QVERIFY(platform::ProfileFile(kSettingsFile)
                        .WriteString("Color", "UseSystemColors", stored.toStdString()));
        }
        OpenWindow();
        QCOMPARE(Action("acnSystemDefaultColor")->isChecked(), system);
        QCOMPARE(Lines(Current()), Lines(system ? SystemDefault() : HeavyContrast()));
    }

    // The stored false must survive an F10 choice that was never saved: the second window reads
    // the same file and opens in Heavy Contrast.
    void choiceWithoutSavingIsNotStored() {
        QVERIFY(platform::ProfileFile(kSettingsFile).WriteBool("Color", "UseSystemColors", false));
        OpenWindow();
        QTest::keyClick(window.get(), Qt::Key_F10);
        OpenWindow();
        QVERIFY(Action("acnHeavyContrastColor")->isChecked());
    }

    void systemSchemeFollowsTheDesktopPalette() {
        OpenWindow();
        QTest::keyClick(window.get(), Qt::Key_F10);
        const QPalette before = QApplication::palette();
        QPalette changed = before;
        changed.setColor(QPalette::Button, QColor(40, 60, 80));
        changed.setColor(QPalette::ButtonText, QColor(250, 240, 230));
        QApplication::setPalette(changed);
        // The palette change reaches the window through events, so the check polls until the panel
        // repaints or the timeout passes.
        QTRY_COMPARE_WITH_TIMEOUT(BackgroundOf("pnlStepOption"), QColor(40, 60, 80), kGenerousMs);
        QCOMPARE(Lines(Current()), Lines(SystemDefault()));
        // Heavy Contrast owes nothing to the desktop.
        QTest::keyClick(window.get(), Qt::Key_F9);
        QApplication::setPalette(before);
        // Gives the restored palette's events time to arrive before checking that Heavy Contrast
        // did not follow them.
        QTest::qWait(50);
        QCOMPARE(Lines(Current()), Lines(HeavyContrast()));
    }

    // Moves the focus to the slider and waits until the edit has lost it; pressing F9 for the
    // scheme already shown must bring the focus back.
    void focusEndsOnTheTempoEdit() {
        OpenWindow();
        auto* edit = Child<QLineEdit>("edtSpeed");
        Child<QSlider>("barSpeed")->setFocus();
        QTRY_VERIFY_WITH_TIMEOUT(!edit->hasFocus(), kGenerousMs);
        // The scheme already shown is applied again, focus included.
        QTest::keyClick(window.get(), Qt::Key_F9);
        QVERIFY(edit->hasFocus());
    }

  private:
    template <typename T>
    T* Child(const QString& name) const { return FindChild<T>(window.get(), name); }
    QAction* Action(const QString& name) const { return Child<QAction>(name); }

    // The old window is destroyed before the new one is built, so only one exists at a time.
    // Waiting for activation lets later key clicks reach it; a failed QVERIFY here records the
    // failure but only leaves this helper.
    void OpenWindow() {
        window.reset();
        window = std::make_unique<T_frmMain>();
        window->show();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
    }

    QColor TextOf(const char* name) const {
        return Child<QWidget>(name)->palette().color(QPalette::WindowText);
    }
    QColor BackgroundOf(const char* name) const {
        return Child<QWidget>(name)->palette().color(QPalette::Window);
    }

    // Any inconsistency between surfaces that should match returns a default Painted of invalid
    // colours, so the caller's Lines comparison fails. Most cases also log which check failed.
    Painted Current() const {
        auto* start = Child<TColorButton>("btnStart");
        auto* sound = Child<TColorButton>("btnToggleSilent");
        // Every state of a button has the same face.
        for (auto* button : {start, sound}) {
            // Walks every TButtonState, from 0 up to kStateCount, and compares each against
            // bsNormal.
            for (int state = 0; state < TColorButton::kStateCount; ++state) {
                const QColor face = button->StateColor(TColorButton::TButtonState(state));
                if (face != button->StateColor(TColorButton::bsNormal)) {
                    qWarning("%s state %d differs", qPrintable(button->objectName()), state);
                    return {};
                }
            }
        }
        if (BackgroundOf("pnlCommands") != BackgroundOf("pnlStepOption") ||
            TextOf("pnlCommands") != TextOf("pnlStepOption")) {
            qWarning("the key legend does not follow the top panel");
            return {};
        }
        const QPalette edit = Child<QWidget>("edtSpeed")->palette();
        const auto* ring = Child<TShapeWidget>("shpOffButton1");
        const auto* offBar = Child<TShapeWidget>("shpOffButton2");
        const QColor note = Child<TShapeWidget>("shpNote1")->BrushColor();
        // A mismatch between the two note shapes fails the comparison without a warning.
        if (Child<TShapeWidget>("shpNote2")->BrushColor() != note) return {};
        if (TextOf("lblRight") != TextOf("lblLeft") ||
            TextOf("lblRight1st") != TextOf("lblLeft1st") ||
            TextOf("lblRightBar") != TextOf("lblLeftBar")) {
            qWarning("the right indicators differ from the left");
            return {};
        }
        return {BackgroundOf("pnlStepOption"),
                TextOf("pnlStepOption"),
                start->FontColor(),
                start->StateColor(TColorButton::bsNormal),
                note,
                sound->FontColor(),
                sound->StateColor(TColorButton::bsNormal),
                edit.color(QPalette::Base),
                edit.color(QPalette::Text),
                BackgroundOf("pnlGauge"),
                BackgroundOf("pnlBarAndLED"),
                TextOf("pnlBarAndLED"),
                TextOf("lblLeft"),
                TextOf("lblLeft1st"),
                TextOf("lblLeftBar"),
                ring->BrushColor(),
                ring->PenColor(),
                offBar->BrushColor(),
                offBar->PenColor()};
    }

    // Lists each caption button's family, pixel size and weight for comparison between schemes.
    QStringList Fonts() const {
        // The family as the font database resolves it: "Courier New" is served by a
        // metric-compatible face.
        QStringList fonts;
        for (const char* name : {"btnStart", "btnToggleSilent"}) {
            QFont font = Child<QWidget>(name)->font();
            font.setFamily(QFontInfo(font).family());
            fonts << QStringLiteral("%1 %2").arg(name, FontText(font));
        }
        return fonts;
    }

    // The colour painted just inside the button's frame.
    QColor FacePixel(const char* name) const {
        QWidget* button = Child<QWidget>(name);
        const QImage image = button->grab().toImage();
        // grab() renders at the device pixel ratio, so the logical point (4, 4) is scaled; a ratio
        // of 2 reads the image pixel at (8, 8).
        return image.pixelColor(QPoint(4, 4) * int(image.devicePixelRatio()));
    }

    // Owned by the test; empty between a cleanup and the next OpenWindow.
    std::unique_ptr<T_frmMain> window;
};

// Builds a new instance of the suite and hands ownership to the caller.
std::unique_ptr<QObject> MakeColorSchemeTest() { return std::make_unique<ColorSchemeTest>(); }

#include "ColorSchemeTest.moc"
