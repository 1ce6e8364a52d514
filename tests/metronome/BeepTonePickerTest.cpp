// SPDX-License-Identifier: GPL-3.0-or-later
#include <QApplication>
#include <QCloseEvent>
#include <QImage>
#include <QKeyEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <tuple>
#include <vector>

#include "RecordingClickSound.h"
#include "TestSuites.h"
#include "common/PMVVCL.h"
#include "metronome/SystemBeepTonePanelForm.h"

namespace {

// Upper bound in milliseconds for waits on delayed effects, such as a mnemonic's click or a modal
// answer.
constexpr int kGenerousMs = 5000;

// Face colours of the white and black keys. kFuchsia marks the selected key.
const QColor kWhite(255, 255, 255);
const QColor kBlack(0, 0, 0);
const QColor kFuchsia(255, 0, 255);

// One key of the keyboard as it should be, worked out from the musical rules rather than read
// from the layout: 440 Hz × 2^(k/12) for the k-th semitone from A3, white keys 16 pixels apart
// from left 20, a black key 8 pixels right of the white key a semitone below it.
struct KeySpec {
    QString name;  // the key's object name, "CS4"
    QString note;  // its note text, "C#4"
    QChar letter;  // the letter that plays it, and its caption
    // In hertz, rounded to the nearest whole number.
    int frequency;
    // In the picker's coordinates, with top 64 and width 17. White keys are 85 high and black keys
    // 50.
    QRect geometry;
    bool black;
};

// Builds the 49 keys from C2 (k = −21) to C6 (k = 27). For k = 4: pitch (4 + 21) % 12 = 1 gives
// "CS", and octave 2 + 25 / 12 = 4. That makes CS4, note C#4, at 440 × 2^(4/12) ≈ 554.37, rounded
// to 554.
std::vector<KeySpec> Keyboard() {
    const char* const pitches[] = {"C", "CS", "D", "DS", "E", "F", "FS", "G", "GS", "A", "AS", "B"};
    const QString letters = QStringLiteral("AWSEDFTGYHUJ");
    std::vector<KeySpec> keys;
    int whiteKeys = 0;
    int lastWhiteLeft = 0;
    for (int k = -21; k <= 27; ++k) {
        const int pitch = (k + 21) % 12;
        const QString name = pitches[pitch] + QString::number(2 + (k + 21) / 12);
        // Only the sharp names contain an S.
        const bool black = name.contains('S');
        QRect geometry;
        if (black) {
            // A black key sits 8 pixels right of the white key placed just before it. At width 17
            // it reaches 9 pixels into the next white key.
            geometry = QRect(lastWhiteLeft + 8, 64, 17, 50);
        } else {
            // White keys are 16 pixels apart but 17 wide, so neighbours share one pixel column.
            lastWhiteLeft = 20 + 16 * whiteKeys++;
            geometry = QRect(lastWhiteLeft, 64, 17, 85);
        }
        // Every octave reuses the same twelve letters by pitch. Only the topmost key, C6, gets K.
        const QChar letter = k == 27 ? QChar('K') : letters[pitch];
        keys.push_back({name, QString(name).replace('S', '#'), letter,
                        int(std::lround(440.0 * std::pow(2.0, k / 12.0))), geometry, black});
    }
    return keys;
}

// A point of the key's own face that no other key covers and its caption does not reach.
QPoint SamplePoint(const KeySpec& key) {
    // White keys are sampled 60 below their top, at y 124, under the black keys' bottom at 114.
    // Black keys are sampled at their middle column near the top.
    return key.geometry.topLeft() + (key.black ? QPoint(8, 10) : QPoint(3, 60));
}

// Takes the place of the sound output; can act while a beep sounds, and remembers how deeply
// beeps were nested (a beep that starts while another is sounding).
class ProbeSound : public RecordingClickSound {
  public:
    // The depth is raised before the beep is recorded and before duringBeep runs. Any beep started
    // meanwhile therefore counts as nested.
    void Beep(int frequency, int lengthMs) override {
        ++depth_;
        deepest_ = std::max(deepest_, depth_);
        RecordingClickSound::Beep(frequency, lengthMs);
        if (duringBeep) duringBeep();
        --depth_;
    }
    int Deepest() const { return deepest_; }

    // Runs during each beep, while that beep still counts as sounding. Empty unless a test sets
    // it.
    std::function<void()> duringBeep;

  private:
    int depth_ = 0;
    int deepest_ = 0;
};

// Counts the presses of one key that reach a widget (after its children have had them).
class KeyPressCounter : public QObject {
  public:
    explicit KeyPressCounter(int key) : key_(key) {}
    int Count() const { return count_; }

  protected:
    // Counts without consuming the event: returning false lets it go on to the window itself.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == key_)
            ++count_;
        return false;
    }

  private:
    int key_;
    int count_ = 0;
};

// What exec() returns when the answer left the window open.
constexpr int kLeftOpen = 42;

}  // namespace

class BeepTonePickerTest : public QObject {
    Q_OBJECT

  private slots:
    // A new sound and picker for every test, so the selection, the lit key and the preview length
    // never carry over. The picker plays into sound.
    void init() {
        sound = std::make_unique<ProbeSound>();
        picker = std::make_unique<T_frmBeepTone>(nullptr, *sound);
    }
    // The picker is destroyed before the sound it plays into.
    void cleanup() {
        picker.reset();
        sound.reset();
    }

    // Labels with a positive frequency tag are the keys. No other label has a positive tag.
    void everyKeyHasItsPitchPlaceAndLetter() {
        int keysWithFrequency = 0;
        for (const TCLabel* label : picker->findChildren<TCLabel*>())
            if (label->property("tag").toInt() > 0) ++keysWithFrequency;
        QCOMPARE(keysWithFrequency, 49);

        // Shown so that geometry and childAt reflect the laid-out window.
        ShowPicker();
        for (const KeySpec& spec : Keyboard()) {
            const QByteArray what = spec.name.toLatin1();
            TCLabel* key = Key(spec.name);
            QVERIFY2(key != nullptr, what);
            QCOMPARE(key->property("tag").toInt(), spec.frequency);
            QCOMPARE(key->geometry(), spec.geometry);
            QCOMPARE(key->text(), QString(spec.letter));
            QCOMPARE(key->alignment(), Qt::AlignHCenter | Qt::AlignBottom);
            QCOMPARE(key->BorderStyle(), TCLabel::bsSingle);
            QCOMPARE(key->BorderColor(), spec.black ? kWhite : kBlack);
            QCOMPARE(key->cursor().shape(), Qt::PointingHandCursor);
            QCOMPARE(key->palette().color(QPalette::Window), spec.black ? kBlack : kWhite);
            QCOMPARE(key->palette().color(QPalette::WindowText), spec.black ? kWhite : kBlack);
            // Black keys lie on the white ones: the mouse finds the key that is drawn there.
            QCOMPARE(picker->childAt(SamplePoint(spec)), key);

            // Each key is looked up both ways. Its note text and its key name, in any case, give
            // the same frequency.
            QCOMPARE(picker->FrequencyToNote(spec.frequency), spec.note);
            QCOMPARE(picker->NoteToFrequency(spec.note), spec.frequency);
            QCOMPARE(picker->NoteToFrequency(spec.name.toLower()), spec.frequency);
            sound->Clear();
            // Selecting plays the key once at the short 30 ms length and lights only that key.
            picker->SelectNote(spec.note);
            QCOMPARE(picker->GetSelectedNote(), spec.note);
            QCOMPARE(sound->Beeps(), QStringList{QString("%1/30").arg(spec.frequency)});
            QCOMPARE(LitKeys(), QStringList{spec.name});
        }
    }

    // 1000 lies between B4 (988) and C5 (1047), and 439 is one below A3's 440. 65 and 4186 are an
    // octave beyond C2 and C6. Each of these gives an empty note.
    void frequencyToNote_data() {
        QTest::addColumn<int>("frequency");
        QTest::addColumn<QString>("note");
        QTest::newRow("880") << 880 << "A4";
        QTest::newRow("1047 (1046.502 rounded)") << 1047 << "C5";
        QTest::newRow("1245 (1244.508 rounded)") << 1245 << "D#5";
        QTest::newRow("440") << 440 << "A3";
        QTest::newRow("lowest key") << 131 << "C2";
        QTest::newRow("highest key") << 2093 << "C6";
        QTest::newRow("between keys") << 1000 << "";
        QTest::newRow("one below a key") << 439 << "";
        QTest::newRow("below the keyboard") << 65 << "";
        QTest::newRow("above the keyboard") << 4186 << "";
        QTest::newRow("zero, as the decorations carry") << 0 << "";
        QTest::newRow("negative") << -440 << "";
    }
    void frequencyToNote() {
        QFETCH(int, frequency);
        QFETCH(QString, note);
        // A key is lit first, so the check below shows that a frequency lookup neither moves nor
        // clears it.
        picker->SelectNote("E3");
        QCOMPARE(picker->FrequencyToNote(frequency), note);
        // Only a lookup: the selection and its key stay as they were.
        QCOMPARE(LitKeys(), QStringList{"E3"});
        QCOMPARE(picker->GetSelectedNote(), QStringLiteral("E3"));
    }

    // The lookup takes note text or a key name in any case. Anything else gives 0 and no key:
    // surrounding spaces, a bare number, or a note outside the 49 keys.
    void noteToFrequency_data() {
        QTest::addColumn<QString>("note");
        QTest::addColumn<int>("frequency");
        QTest::addColumn<QString>("keyName");
        QTest::newRow("note text") << "C#4" << 554 << "CS4";
        QTest::newRow("note text, lower case") << "c#4" << 554 << "CS4";
        QTest::newRow("key name") << "CS4" << 554 << "CS4";
        QTest::newRow("key name, lower case") << "cs4" << 554 << "CS4";
        QTest::newRow("mixed case") << "Cs4" << 554 << "CS4";
        QTest::newRow("white key") << "a3" << 440 << "A3";
        QTest::newRow("empty") << "" << 0 << "";
        QTest::newRow("no such letter") << "H3" << 0 << "";
        QTest::newRow("no octave") << "C#" << 0 << "";
        QTest::newRow("no such sharp") << "E#3" << 0 << "";
        QTest::newRow("below the keyboard") << "B1" << 0 << "";
        QTest::newRow("above the keyboard") << "C#6" << 0 << "";
        QTest::newRow("two-digit octave") << "C10" << 0 << "";
        QTest::newRow("blank around") << " C4 " << 0 << "";
        QTest::newRow("garbage") << "garbage" << 0 << "";
        QTest::newRow("frequency as text") << "440" << 0 << "";
        // Unicode upper-cases the long s to S; only ASCII letters are letters of a key name.
        QTest::newRow("long s for S") << QStringLiteral("c\u017F4") << 0 << "";
    }
    void noteToFrequency() {
        QFETCH(QString, note);
        QFETCH(int, frequency);
        QFETCH(QString, keyName);
        picker->SelectNote("E3");
        sound->Clear();
        // Unlike FrequencyToNote, this lookup repaints. E3 loses its colour even when nothing is
        // found, while the selected text stays E3.
        QCOMPARE(picker->NoteToFrequency(note), frequency);
        // The key it finds is painted as selected, any other key in its own colour; the
        // selection text stays and nothing sounds.
        QCOMPARE(LitKeys(), keyName.isEmpty() ? QStringList() : QStringList{keyName});
        QCOMPARE(picker->GetSelectedNote(), QStringLiteral("E3"));
        QCOMPARE(sound->Beeps(), QStringList());
    }

    void selectingTextThatNamesNoKey() {
        picker->SelectNote("A3");
        sound->Clear();
        picker->SelectNote("H3");
        QCOMPARE(picker->GetSelectedNote(), QStringLiteral("H3"));
        QCOMPARE(LitKeys(), QStringList());
        QCOMPARE(sound->Beeps(), QStringList());
        picker->SelectNote("");
        QCOMPARE(picker->GetSelectedNote(), QString());
        QCOMPARE(sound->Beeps(), QStringList());
        picker->SelectNote(QStringLiteral("c\u017F4"));
        QCOMPARE(picker->GetSelectedNote(), QStringLiteral("C\u017F4"));
        QCOMPARE(LitKeys(), QStringList());
        QCOMPARE(sound->Beeps(), QStringList());
    }

    // Modifiers choose the octave: none for 3, Shift for 2, Ctrl for 4, and Shift+Alt for 5 (or C6
    // with K). For example, Shift+Alt+U is A#5 at 440 × 2^(25/12) ≈ 1864.7, so 1865 Hz. Every
    // other combination, and K without Shift+Alt, plays nothing.
    void typing_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("note");  // "" for a press that selects nothing
        QTest::addColumn<QString>("beep");
        const int shift = Qt::ShiftModifier;
        const int ctrl = Qt::ControlModifier;
        const int alt = Qt::AltModifier;
        QTest::newRow("H") << int(Qt::Key_H) << 0 << "A3" << "440/30";
        QTest::newRow("W") << int(Qt::Key_W) << 0 << "C#3" << "277/30";
        QTest::newRow("Shift+A") << int(Qt::Key_A) << shift << "C2" << "131/30";
        QTest::newRow("Ctrl+J") << int(Qt::Key_J) << ctrl << "B4" << "988/30";
        QTest::newRow("Ctrl+U") << int(Qt::Key_U) << ctrl << "A#4" << "932/30";
        QTest::newRow("Shift+Alt+U") << int(Qt::Key_U) << shift + alt << "A#5" << "1865/30";
        QTest::newRow("Shift+Alt+K") << int(Qt::Key_K) << shift + alt << "C6" << "2093/30";
        QTest::newRow("K") << int(Qt::Key_K) << 0 << "" << "";
        QTest::newRow("Shift+K") << int(Qt::Key_K) << shift << "" << "";
        QTest::newRow("Ctrl+K") << int(Qt::Key_K) << ctrl << "" << "";
        QTest::newRow("Alt+K") << int(Qt::Key_K) << alt << "" << "";
        QTest::newRow("Alt+H") << int(Qt::Key_H) << alt << "" << "";
        QTest::newRow("Ctrl+Alt+H") << int(Qt::Key_H) << ctrl + alt << "" << "";
        QTest::newRow("Shift+Ctrl+A") << int(Qt::Key_A) << shift + ctrl << "" << "";
        QTest::newRow("Shift+Ctrl+Alt+H") << int(Qt::Key_H) << shift + ctrl + alt << "" << "";
        QTest::newRow("Meta+H") << int(Qt::Key_H) << int(Qt::MetaModifier) << "" << "";
        QTest::newRow("not a typing letter") << int(Qt::Key_B) << 0 << "" << "";
        QTest::newRow("F4") << int(Qt::Key_F4) << 0 << "" << "";
        QTest::newRow("F5") << int(Qt::Key_F5) << 0 << "" << "";
        QTest::newRow("Shift+F5") << int(Qt::Key_F5) << shift << "" << "";
        // Keys whose code ends in a letter's code: 0x01000041, ...55, ...61, ...64.
        QTest::newRow("F18") << int(Qt::Key_F18) << 0 << "" << "";
        QTest::newRow("Menu") << int(Qt::Key_Menu) << 0 << "" << "";
        QTest::newRow("Back") << int(Qt::Key_Back) << 0 << "" << "";
        QTest::newRow("Refresh") << int(Qt::Key_Refresh) << 0 << "" << "";
        const int keypad = Qt::KeypadModifier;
        QTest::newRow("keypad 1") << int(Qt::Key_1) << keypad << "" << "";
        QTest::newRow("keypad 4") << int(Qt::Key_4) << keypad << "" << "";
        QTest::newRow("keypad 5") << int(Qt::Key_5) << keypad << "" << "";
        QTest::newRow("digit 3") << int(Qt::Key_3) << 0 << "" << "";
    }
    void typing() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, note);
        QFETCH(QString, beep);
        ShowPicker();
        picker->SelectNote("E3");
        sound->Clear();
        // The press goes to the picker's window like a real key press, so focus handling applies.
        QTest::keyClick(picker->windowHandle(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        // A press that selects nothing must leave E3 selected and lit, and play nothing.
        if (note.isEmpty()) {
            QCOMPARE(picker->GetSelectedNote(), QStringLiteral("E3"));
            QCOMPARE(LitKeys(), QStringList{"E3"});
            QCOMPARE(sound->Beeps(), QStringList());
        } else {
            QCOMPARE(picker->GetSelectedNote(), note);
            QCOMPARE(LitKeys(), QStringList{QString(note).replace('#', 'S')});
            QCOMPARE(sound->Beeps(), QStringList{beep});
        }
        // No typing press may click a button or radio: the picker stays open and the short length
        // stays chosen.
        QVERIFY(picker->isVisible());
        QVERIFY(Radio("rdbShort")->isChecked());
    }

    // Non-Latin letters play by key position, read from the native scan code. Latin letters go by
    // the letter itself.
    void typingByKeyPositionOnAnyLayout_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<quint32>("scanCode");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("note");  // "" for a press that selects nothing
        // Each typing letter, its key's X keycode, and the letters a Russian and a Greek layout
        // type there (as Qt's key codes, the capitals).
        const struct {
            char letter;
            quint32 scanCode;
            char16_t russian;
            char16_t greek;
        } keys[] = {{'A', 38, u'Ф', u'Α'}, {'W', 25, u'Ц', u'Σ'}, {'S', 39, u'Ы', u'Σ'},
                    {'E', 26, u'У', u'Ε'}, {'D', 40, u'В', u'Δ'}, {'F', 41, u'А', u'Φ'},
                    {'T', 28, u'Е', u'Τ'}, {'G', 42, u'П', u'Γ'}, {'Y', 29, u'Н', u'Υ'},
                    {'H', 43, u'Р', u'Η'}, {'U', 30, u'Г', u'Θ'}, {'J', 44, u'О', u'Ξ'},
                    {'K', 45, u'Л', u'Κ'}};
        const QString notes[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
        const int shift = Qt::ShiftModifier;
        const int ctrl = Qt::ControlModifier;
        const int alt = Qt::AltModifier;
        // The letters are in pitch order, so index i is also the pitch in notes. K, at index 12,
        // is past notes and takes C6.
        for (std::size_t i = 0; i < std::size(keys); ++i) {
            // The top key needs its octave's modifiers; every other key plays octave 3.
            const bool top = keys[i].letter == 'K';
            const int modifiers = top ? shift + alt : 0;
            const QString note = top ? QStringLiteral("C6") : notes[i] + "3";
            for (const auto& [layout, key] :
                 {std::pair{"Russian", keys[i].russian}, std::pair{"Greek", keys[i].greek}}) {
                // Two rows per key, one for each layout.
                QTest::addRow("%s, the %c key", layout, keys[i].letter)
                    << int(key) << keys[i].scanCode << modifiers << note;
            }
        }
        QTest::newRow("Russian Shift+A: octave 2") << int(u'Ф') << 38u << shift << "C2";
        QTest::newRow("Greek Ctrl+J: octave 4") << int(u'Ξ') << 44u << ctrl << "B4";
        // Octave modifiers work by position too. Nothing is selected by a position without a
        // typing letter, a scan code of 0, a non-letter on a typing key's position, or a Latin
        // letter that is not a typing letter.
        QTest::newRow("Russian K alone, as K alone") << int(u'Л') << 45u << 0 << "";
        QTest::newRow("Russian B, no typing letter") << int(u'И') << 56u << 0 << "";
        QTest::newRow("Russian letter where a US keyboard has none") << int(u'Х') << 34u << 0 << "";
        QTest::newRow("Russian letter without a scan code") << int(u'Ф') << 0u << 0 << "";
        QTest::newRow("a comma on the A key") << int(Qt::Key_Comma) << 38u << 0 << "";
        QTest::newRow("F5 on the A key") << int(Qt::Key_F5) << 38u << 0 << "";
        // Latin letters go by the letter typed, wherever the layout has it (French AZERTY).
        QTest::newRow("Latin Q on the A key") << int(Qt::Key_Q) << 38u << 0 << "";
        QTest::newRow("Latin A on the Q key") << int(Qt::Key_A) << 24u << 0 << "C3";
        QTest::newRow("Latin H on the H key") << int(Qt::Key_H) << 43u << 0 << "A3";
    }
    void typingByKeyPositionOnAnyLayout() {
        QFETCH(int, key);
        QFETCH(quint32, scanCode);
        QFETCH(int, modifiers);
        QFETCH(QString, note);
        ShowPicker();
        picker->SelectNote("E3");
        sound->Clear();
        // What xcb and Wayland deliver: the layout's letter as key and text, the key's position
        // as native scan code.
        const QString text = key < Qt::Key_Escape ? QString(QChar(key)).toLower() : QString();
        const auto mods = Qt::KeyboardModifiers(modifiers);
        // Native scan code set; native virtual key and native modifiers 0.
        QKeyEvent press(QEvent::KeyPress, key, mods, scanCode, 0, 0, text);
        QKeyEvent release(QEvent::KeyRelease, key, mods, scanCode, 0, 0, text);
        QApplication::sendEvent(picker->windowHandle(), &press);
        QApplication::sendEvent(picker->windowHandle(), &release);
        if (note.isEmpty()) {
            QCOMPARE(picker->GetSelectedNote(), QStringLiteral("E3"));
            QCOMPARE(sound->Beeps(), QStringList());
        } else {
            QCOMPARE(picker->GetSelectedNote(), note);
            QCOMPARE(LitKeys(), QStringList{QString(note).replace('#', 'S')});
            // The expected beep comes from the same key table rather than being written into each
            // row.
            const std::vector<KeySpec> keyboard = Keyboard();
            const auto spec = std::ranges::find(keyboard, note, &KeySpec::note);
            QVERIFY(spec != keyboard.end());
            QCOMPARE(sound->Beeps(), QStringList{QStringLiteral("%1/30").arg(spec->frequency)});
        }
    }

    void everyKeyIsTypedByItsLetterAndPressesNoButton() {
        // Alt and Shift+Alt go to the mnemonics first; no typing letter may be one of them.
        ShowPicker();
        for (const KeySpec& spec : Keyboard()) {
            const QByteArray what = spec.name.toLatin1();
            const QChar octave = spec.name.back();
            // The octave digit at the end of the name picks the modifiers that type that octave.
            const Qt::KeyboardModifiers modifiers =
                octave == '2'   ? Qt::ShiftModifier
                : octave == '3' ? Qt::NoModifier
                : octave == '4' ? Qt::ControlModifier
                                : Qt::ShiftModifier | Qt::AltModifier;
            sound->Clear();
            // Qt's letter key codes run from A to Z in order, so the offset from 'A' gives the
            // key.
            const auto letter = Qt::Key(Qt::Key_A + spec.letter.unicode() - 'A');
            QTest::keyClick(picker->windowHandle(), letter, modifiers);
            QVERIFY2(picker->GetSelectedNote() == spec.note, what);
            QCOMPARE(sound->Beeps(), QStringList{QString("%1/30").arg(spec.frequency)});
            QVERIFY2(picker->isVisible(), what);
            QVERIFY2(Radio("rdbShort")->isChecked(), what);
        }
    }

    // One row for each control that can take focus.
    void letterReachesTheWindowOnceWhereverTheFocusIs_data() {
        QTest::addColumn<QString>("focus");
        for (const char* name : {"rdbShort", "rdbLong", "btnOK", "btnCancel"})
            QTest::newRow(name) << name;
    }
    void letterReachesTheWindowOnceWhereverTheFocusIs() {
        QFETCH(QString, focus);
        ShowPicker();
        // Focus moves to the control first, so the press starts there and not at the window.
        picker->findChild<QWidget*>(focus)->setFocus();
        QCOMPARE(QApplication::focusWidget()->objectName(), focus);
        // Installed on the picker to count the presses that reach the window after the focused
        // control.
        KeyPressCounter atWindow(Qt::Key_H);
        picker->installEventFilter(&atWindow);
        QTest::keyClick(picker->windowHandle(), Qt::Key_H);
        // Previewed, and still handed on: the control leaves a letter alone, so Qt passes it
        // on to the window, where it must not play a second time.
        QCOMPARE(sound->Beeps(), QStringList{"440/30"});
        QCOMPARE(atWindow.Count(), 1);
        QCOMPARE(picker->GetSelectedNote(), QStringLiteral("A3"));
        QVERIFY(picker->isVisible());
    }

    void clickSelectsTheKeyDrawnThere() {
        ShowPicker();
        picker->SelectNote("A3");
        sound->Clear();

        // Within the black key and within the white key beneath it.
        const QPoint onBlack = Key("CS4")->geometry().topLeft() + QPoint(3, 30);
        // The point lies inside C4's rectangle too, so only the stacking decides which key the
        // click selects.
        QVERIFY(Key("C4")->geometry().contains(onBlack));
        QTest::mouseClick(picker->windowHandle(), Qt::LeftButton, Qt::NoModifier, onBlack);
        QCOMPARE(picker->GetSelectedNote(), QStringLiteral("C#4"));
        QCOMPARE(sound->Beeps(), QStringList{"554/30"});
        QCOMPARE(LitKeys(), QStringList{"CS4"});
        // grab renders the widget afresh. Painted and LitOn read the key faces from that picture.
        QImage image = picker->grab().toImage();
        QCOMPARE(Painted(image, "CS4"), kFuchsia);
        QCOMPARE(Painted(image, "A3"), kWhite);
        QCOMPARE(LitOn(image), QStringList{"CS4"});

        // The white key below the black one's end.
        const QPoint belowBlack = Key("C4")->geometry().topLeft() + QPoint(10, 70);
        // At 70 below the top, y 134 is under the black key's bottom at 114.
        QTest::mouseClick(picker->windowHandle(), Qt::LeftButton, Qt::NoModifier, belowBlack);
        QCOMPARE(picker->GetSelectedNote(), QStringLiteral("C4"));
        QCOMPARE(sound->Beeps(), QStringList({"554/30", "523/30"}));
        image = picker->grab().toImage();
        QCOMPARE(Painted(image, "C4"), kFuchsia);
        QCOMPARE(Painted(image, "CS4"), kBlack);
        QCOMPARE(LitOn(image), QStringList{"C4"});

        // Only the left button clicks.
        QTest::mouseClick(picker->windowHandle(), Qt::RightButton, Qt::NoModifier, onBlack);
        QCOMPARE(picker->GetSelectedNote(), QStringLiteral("C4"));
        // No beep was added: the right click played nothing.
        QCOMPARE(sound->Beeps().size(), 2);
    }

    // 30 ms by default, 500 once Long is chosen.
    void longPreviewIsKeptUntilShortIsChosen() {
        QCOMPARE(picker->Duration(), 30);
        ShowPicker();
        QTest::mouseClick(Radio("rdbLong"), Qt::LeftButton);
        QCOMPARE(picker->Duration(), 500);
        QTest::keyClick(picker->windowHandle(), Qt::Key_H);
        // The click falls 30 pixels below C4's centre, below the black keys, and it also plays at
        // the long length.
        QTest::mouseClick(picker->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                          Key("C4")->geometry().center() + QPoint(0, 30));
        QCOMPARE(sound->Beeps(), QStringList({"440/500", "523/500"}));

        // Kept from one show to the next, as the options dialog's next note button finds it.
        QTest::keyClick(picker->windowHandle(), Qt::Key_Escape);
        QVERIFY(!picker->isVisible());
        sound->Clear();
        // Selecting while hidden still beeps, at the kept long length.
        picker->SelectNote("A4");
        QCOMPARE(sound->Beeps(), QStringList{"880/500"});
        ShowPicker();
        QVERIFY(Radio("rdbLong")->isChecked());

        // Short by its mnemonic.
        QTest::keyClick(picker->windowHandle(), Qt::Key_3, Qt::AltModifier);
        // The mnemonic clicks its radio a moment later, so the check is retried for up to
        // kGenerousMs.
        QTRY_VERIFY_WITH_TIMEOUT(Radio("rdbShort")->isChecked(), kGenerousMs);
        QCOMPARE(picker->Duration(), 30);
        sound->Clear();
        QTest::keyClick(picker->windowHandle(), Qt::Key_H);
        QCOMPARE(sound->Beeps(), QStringList{"440/30"});
    }

    // Way values travel as int. accepted says what exec() and Accepted() must report.
    void everyCloseButOkIsCancel_data() {
        QTest::addColumn<int>("way");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("OK button") << int(OkButton) << true;
        QTest::newRow("Enter") << int(Enter) << true;
        QTest::newRow("Alt+O") << int(AltO) << true;
        QTest::newRow("Cancel button") << int(CancelButton) << false;
        QTest::newRow("Esc") << int(Esc) << false;
        QTest::newRow("Alt+C") << int(AltC) << false;
        QTest::newRow("window manager") << int(WindowManager) << false;
    }
    void everyCloseButOkIsCancel() {
        QFETCH(int, way);
        QFETCH(bool, accepted);
        // An earlier show ended with OK.
        picker->SelectNote("C#4");
        // The picker is first accepted, so a later cancel must turn Accepted() back to false
        // instead of keeping the old answer.
        QCOMPARE(ExecAnswered([this] { Close(OkButton); }), int(QDialog::Accepted));
        QVERIFY(picker->Accepted());
        QCOMPARE(picker->GetSelectedNote(), QStringLiteral("C#4"));

        picker->SelectNote("D4");
        const int result = ExecAnswered([this, way] { Close(Way(way)); });
        QCOMPARE(result, accepted ? int(QDialog::Accepted) : int(QDialog::Rejected));
        QCOMPARE(picker->Accepted(), accepted);
        // Closing keeps the note last selected whether accepted or not; D4 stays even after
        // Cancel.
        QCOMPARE(picker->GetSelectedNote(), QStringLiteral("D4"));
    }

    void autoRepeatPlaysNothing() {
        ShowPicker();
        QWindow* window = picker->windowHandle();
        // The trailing true in the calls below marks a press as auto-repeated.
        qt_handleKeyEvent(window, QEvent::KeyPress, Qt::Key_H, Qt::NoModifier, "h");
        // What a held key sends after its first press.
        for (int i = 0; i < 5; ++i) {
            qt_handleKeyEvent(window, QEvent::KeyRelease, Qt::Key_H, Qt::NoModifier, "h", true);
            qt_handleKeyEvent(window, QEvent::KeyPress, Qt::Key_H, Qt::NoModifier, "h", true);
        }
        qt_handleKeyEvent(window, QEvent::KeyRelease, Qt::Key_H, Qt::NoModifier, "h");
        // Only the first press of the held H plays.
        QCOMPARE(sound->Beeps(), QStringList{"440/30"});

        // An auto-repeated press plays nothing even when no first press of that key came before
        // it.
        qt_handleKeyEvent(window, QEvent::KeyPress, Qt::Key_J, Qt::ControlModifier, "", true);
        QCOMPARE(sound->Beeps(), QStringList{"440/30"});
        QCOMPARE(picker->GetSelectedNote(), QStringLiteral("A3"));
    }

    void inputWaitingDuringABeepComesAfterIt() {
        ShowPicker();
        QTest::mouseClick(Radio("rdbLong"), Qt::LeftButton);
        // At every beep: which keys the window shows selected, read from what was painted to
        // the window, not freshly rendered.
        QList<QStringList> onScreenAtBeep;
        // grabWindow reads the window back as painted, so each entry shows whether the lit key was
        // repainted before its beep.
        sound->duringBeep = [&] {
            const QImage shown = picker->screen()->grabWindow(picker->winId()).toImage();
            onScreenAtBeep << LitOn(shown);
        };
        // Three presses typed quickly, all waiting before the first is handled.
        for (const auto& [key, modifiers, text] :
             {std::tuple{Qt::Key_H, Qt::NoModifier, "h"},
              std::tuple{Qt::Key_J, Qt::NoModifier, "j"},
              std::tuple{Qt::Key_A, Qt::ShiftModifier, "A"}}) {
            // Posted, not sent, so all six events wait in the queue until sendPostedEvents.
            QCoreApplication::postEvent(picker->windowHandle(),
                                        new QKeyEvent(QEvent::KeyPress, key, modifiers, text));
            QCoreApplication::postEvent(picker->windowHandle(),
                                        new QKeyEvent(QEvent::KeyRelease, key, modifiers, text));
        }
        QCoreApplication::sendPostedEvents();

        // J alone is B3 (440 × 2^(2/12) ≈ 493.9, so 494), and Shift+A is C2. Each plays at the
        // long 500 ms.
        QCOMPARE(sound->Beeps(), QStringList({"440/500", "494/500", "131/500"}));
        // A depth of 1 means no waiting press was handled inside a beep; each came after the beep
        // before it.
        QCOMPARE(sound->Deepest(), 1);
        // Each key was on screen as selected when its beep sounded.
        QCOMPARE(onScreenAtBeep, QList<QStringList>({{"A3"}, {"B3"}, {"C2"}}));
        QCOMPARE(picker->GetSelectedNote(), QStringLiteral("C2"));
    }

  private:
    // How a test closes the picker. The first three ways accept.
    enum Way { OkButton, Enter, AltO, CancelButton, Esc, AltC, WindowManager };

    // Waits until the window is active, so key clicks reach it.
    void ShowPicker() {
        picker->show();
        QVERIFY(QTest::qWaitForWindowActive(picker.get()));
    }

    // Shows the picker modally, as the options dialog does, and closes it with `answer` from
    // inside its loop. Returns what exec() returned, kLeftOpen when the answer did not close it.
    int ExecAnswered(std::function<void()> answer) {
        // The timer fires inside exec()'s own event loop. If the window never becomes active, the
        // answer is skipped. A picker still open after the wait is ended with kLeftOpen, a value
        // neither Accepted (1) nor Rejected (0), so exec() cannot hang.
        QTimer::singleShot(0, picker.get(), [this, answer] {
            if (QTest::qWaitForWindowActive(picker.get())) answer();
            // A mnemonic clicks its button a moment later.
            if (!QTest::qWaitFor([this] { return !picker->isVisible(); }, kGenerousMs))
                picker->done(kLeftOpen);
        });
        return picker->exec();
    }

    // Each way reaches the picker as a user's action would. The window-manager case sends a
    // QCloseEvent straight to the window.
    void Close(Way way) {
        QWindow* window = picker->windowHandle();
        switch (way) {
        case OkButton:
            QTest::mouseClick(picker->findChild<QPushButton*>("btnOK"), Qt::LeftButton);
            break;
        case Enter:
            QTest::keyClick(window, Qt::Key_Return);
            break;
        case AltO:
            QTest::keyClick(window, Qt::Key_O, Qt::AltModifier);
            break;
        case CancelButton:
            QTest::mouseClick(picker->findChild<QPushButton*>("btnCancel"), Qt::LeftButton);
            break;
        case Esc:
            QTest::keyClick(window, Qt::Key_Escape);
            break;
        case AltC:
            QTest::keyClick(window, Qt::Key_C, Qt::AltModifier);
            break;
        case WindowManager: {
            QCloseEvent close;
            QApplication::sendEvent(window, &close);
            break;
        }
        }
    }

    // Found by object name, such as "CS4". Null when no child has that name.
    TCLabel* Key(const QString& name) const { return picker->findChild<TCLabel*>(name); }
    QRadioButton* Radio(const char* name) const { return picker->findChild<QRadioButton*>(name); }

    // The keys whose colour says "selected".
    QStringList LitKeys() const {
        // Read from each key's palette, so it reflects the state even while the window is hidden.
        QStringList lit;
        for (const KeySpec& spec : Keyboard()) {
            if (Key(spec.name)->palette().color(QPalette::Window) == kFuchsia) lit << spec.name;
        }
        return lit;
    }

    // What the picture of the window shows on the key's face.
    static QColor Painted(const QImage& image, const QString& name) {
        // The grabbed image is in device pixels, so the sample point is scaled by its ratio. An
        // unknown name gives an invalid colour.
        for (const KeySpec& spec : Keyboard()) {
            if (spec.name == name)
                return image.pixelColor(SamplePoint(spec) * image.devicePixelRatio());
        }
        return {};
    }
    // The keys whose sampled face shows fuchsia in the image.
    static QStringList LitOn(const QImage& image) {
        QStringList lit;
        for (const KeySpec& spec : Keyboard()) {
            if (Painted(image, spec.name) == kFuchsia) lit << spec.name;
        }
        return lit;
    }

    // Declared before the picker, which plays into it.
    std::unique_ptr<ProbeSound> sound;
    std::unique_ptr<T_frmBeepTone> picker;
};

// Creates a new instance of this test object for the caller to run and own.
std::unique_ptr<QObject> MakeBeepTonePickerTest() { return std::make_unique<BeepTonePickerTest>(); }

#include "BeepTonePickerTest.moc"
