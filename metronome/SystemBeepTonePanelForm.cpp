// SPDX-License-Identifier: GPL-3.0-or-later
#include "metronome/SystemBeepTonePanelForm.h"

#include <QFont>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPalette>
#include <QShowEvent>
#include <algorithm>
#include <array>

#include "common/Colors.h"
#include "common/GothicFont.h"
#include "common/PMVVCL.h"
#include "engine/ClickSound.h"
#include "ui_SystemBeepTonePanelForm.h"

namespace {

// Entry i is the note the i-th letter of kTypingLetters plays.
const std::array<const char*, 12> kNoteNames = {"C",  "C#", "D",  "D#", "E",  "F",
                                                "F#", "G",  "G#", "A",  "A#", "B"};
const QString kTypingLetters = QStringLiteral("AWSEDFTGYHUJ");

// The layout tells white keys from black ones by height only.
constexpr int kWhiteKeyHeight = 85;

// A key's frequency in Hz: the layout stores it with the key; decorations have none (0).
int Tag(const QObject* label) { return label->property("tag").toInt(); }

TColor BaseColor(const TCLabel* key) {
    return key->height() == kWhiteKeyHeight ? clWhite : clBlack;
}

void SetColor(QWidget* widget, QPalette::ColorRole role, TColor color) {
    const QColor wanted = ColorToQColor(color);
    QPalette palette = widget->palette();
    if (palette.color(role) == wanted) return;
    palette.setColor(role, wanted);
    widget->setPalette(palette);
}

// ASCII only: Unicode case mapping turns other letters into key letters ("ſ" into "S"), and
// "cſ4" names no key.
QString AsciiUpper(QString text) {
    for (QChar& c : text) {
        if (c >= u'a' && c <= u'z') c = QChar(c.unicode() - u'a' + u'A');
    }
    return text;
}

// No note letter is S, so the two conversions undo each other: "CS4" <-> "C#4".
QString KeyNameToNote(const QString& text) { return AsciiUpper(text).replace('S', '#'); }
QString NoteToKeyName(const QString& text) { return AsciiUpper(QString(text).replace('#', 'S')); }

// The letters of a US keyboard by key position: the X keycodes (the Linux input code + 8) that
// Qt's xcb and Wayland back-ends report as a key's native scan code.
struct PositionLetter {
    quint32 scanCode;
    char letter;
};
constexpr PositionLetter kUsLetterKeys[] = {
    {24, 'Q'}, {25, 'W'}, {26, 'E'}, {27, 'R'}, {28, 'T'}, {29, 'Y'}, {30, 'U'},
    {31, 'I'}, {32, 'O'}, {33, 'P'}, {38, 'A'}, {39, 'S'}, {40, 'D'}, {41, 'F'},
    {42, 'G'}, {43, 'H'}, {44, 'J'}, {45, 'K'}, {46, 'L'}, {52, 'Z'}, {53, 'X'},
    {54, 'C'}, {55, 'V'}, {56, 'B'}, {57, 'N'}, {58, 'M'}};

// The Latin capital a key press types by, or a null character. Letters come by Qt's key code
// (function keys and keypad digits never do); a key that types a letter of another script, as
// under a Russian or Greek layout, counts as the letter a US keyboard has in its place, so the
// picker's keys stay where they are whatever the layout.
QChar TypingLetter(const QKeyEvent& event) {
    const int code = event.key();
    if (code >= Qt::Key_A && code <= Qt::Key_Z) return QChar{char16_t(code)};  // the capitals
    if (!QChar::isLetter(char32_t(code))) return {};
    for (const PositionLetter& key : kUsLetterKeys) {
        if (key.scanCode == event.nativeScanCode()) return QLatin1Char(key.letter);
    }
    return {};
}

// The octave a typing letter plays with these modifiers held, or 0 when the combination plays
// nothing.
int OctaveOf(Qt::KeyboardModifiers modifiers) {
    switch (modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier |
                         Qt::MetaModifier)) {
    case Qt::NoModifier:
        return 3;
    case Qt::ShiftModifier:
        return 2;
    case Qt::ControlModifier:
        return 4;
    case Qt::ShiftModifier | Qt::AltModifier:
        return 5;
    default:
        return 0;
    }
}

}  // namespace

T_frmBeepTone::T_frmBeepTone(QWidget* owner, TClickSound& sound)
    : QDialog(owner), ui(std::make_unique<Ui::T_frmBeepTone>()), sound_(sound) {
    ui->setupUi(this);
    // No system menu and no close box; the window manager may still close it, which is Cancel.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(506, 265);
    setFont(TahomaFont(12));
    for (QLabel* label : {ui->Label1, ui->lblSelectedNoteDesc, ui->Label2, ui->Label3,
                          ui->Label4, ui->Label5, ui->Label6, ui->Label7}) {
        label->adjustSize();
    }
    // Where the desktop lacks Tahoma, a wider face may reach past the selection's place.
    QLabel* selection = ui->lblSelectedNoteDesc;
    selection->move(std::max(selection->x(), ui->Label1->geometry().right() + 1), selection->y());
    for (TCLabel* bar : {ui->CLabel2, ui->CLabel3, ui->CLabel4, ui->CLabel5})
        SetColor(bar, QPalette::Window, clBlack);
    // The line lies on the keys so that their top edge is black throughout; clicks go through
    // it to the key below.
    ui->lblTopLine->setAttribute(Qt::WA_TransparentForMouseEvents);

    connect(ui->rdbLong, &QRadioButton::toggled, this, [this](bool checked) {
        if (checked) rdbLongClick();
    });
    connect(ui->rdbShort, &QRadioButton::toggled, this, [this](bool checked) {
        if (checked) rdbShortClick();
    });
    connect(ui->btnOK, &QPushButton::clicked, this, &T_frmBeepTone::btnOKClick);
    connect(ui->btnCancel, &QPushButton::clicked, this, &T_frmBeepTone::btnCancelClick);

    installEventFilter(this);
    for (QWidget* child : findChildren<QWidget*>()) child->installEventFilter(this);

    FormCreate();
}

T_frmBeepTone::~T_frmBeepTone() = default;

void T_frmBeepTone::FormCreate() {
    FDuration = 30;
    ui->rdbShort->setChecked(true);
    // The keys in the order they were created, which is the layout's order: the labels that
    // carry a frequency.
    for (TCLabel* label : findChildren<TCLabel*>(Qt::FindDirectChildrenOnly)) {
        if (Tag(label) > 0) FKeyList.push_back(label);
    }
    for (TCLabel* key : FKeyList)
        SetColor(key, QPalette::WindowText, BaseColor(key) == clWhite ? clBlack : clWhite);
    FindKey(QString());
    FAccepted = false;
    // The first control that takes the Tab key; an unchecked radio button does not.
    ui->rdbShort->setFocus();
}

QString T_frmBeepTone::FrequencyToNote(int frequency) const {
    for (const TCLabel* key : FKeyList) {
        if (Tag(key) == frequency) return KeyNameToNote(key->objectName());
    }
    return {};
}

int T_frmBeepTone::NoteToFrequency(const QString& note) {
    const TCLabel* key = FindKey(NoteToKeyName(note));
    return key != nullptr ? Tag(key) : 0;
}

void T_frmBeepTone::SelectNote(const QString& note) {
    ui->lblSelectedNoteDesc->setText(KeyNameToNote(note));
    ui->lblSelectedNoteDesc->adjustSize();
    const TCLabel* key = FindKey(NoteToKeyName(note));
    if (key == nullptr) return;
    // The beep blocks this thread, so the new key and text are painted first. By repaint(),
    // not by processing events: input waiting in the queue would start another selection, and
    // its beep, inside this one.
    repaint();
    sound_.Beep(Tag(key), FDuration);
}

QString T_frmBeepTone::GetSelectedNote() const { return ui->lblSelectedNoteDesc->text(); }

TCLabel* T_frmBeepTone::FindKey(const QString& keyName) {
    // Every key is painted again, so the key selected before loses its highlight.
    TCLabel* found = nullptr;
    for (TCLabel* key : FKeyList) {
        const bool match = key->objectName().toUpper() == keyName;
        if (match) found = key;
        SetColor(key, QPalette::Window, match ? clFuchsia : BaseColor(key));
    }
    return found;
}

bool T_frmBeepTone::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
        if (auto* widget = qobject_cast<QWidget*>(watched);
            widget != nullptr && !PassedOnFromChild(widget, event)) {
            FormKeyDown(*static_cast<QKeyEvent*>(event));
        }
        break;
    case QEvent::KeyRelease:
        previewedKey_ = nullptr;
        break;
    case QEvent::MouseButtonRelease: {
        // A click: the release of the left button over the key that got the press (Qt sends
        // the release to the widget that got the press).
        auto* key = qobject_cast<TCLabel*>(watched);
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (key != nullptr && std::ranges::find(FKeyList, key) != FKeyList.end() &&
            mouse->button() == Qt::LeftButton &&
            key->rect().contains(mouse->position().toPoint())) {
            lblKeyClick(key);
        }
        break;
    }
    default:
        break;
    }
    // Never consumed: the key goes on to the focused control as usual.
    return QDialog::eventFilter(watched, event);
}

bool T_frmBeepTone::PassedOnFromChild(QWidget* widget, const QEvent* event) {
    // Qt offers a key press that a control leaves alone to the control's parent next, as the
    // same event one level up; the preview has seen it already at the control.
    const bool passedOn = event == previewedKey_ && previewedAt_ != nullptr &&
                          widget == previewedAt_->parentWidget();
    previewedKey_ = event;
    previewedAt_ = widget;
    return passedOn;
}

void T_frmBeepTone::showEvent(QShowEvent* event) {
    // Only an OK of this show counts: Esc, the window manager's close or a hide by the owner
    // end the show without passing the Cancel button.
    FAccepted = false;
    QDialog::showEvent(event);
}

void T_frmBeepTone::FormKeyDown(const QKeyEvent& event) {
    // A held key repeats; its repeats would queue beeps that go on sounding after the release.
    if (event.isAutoRepeat()) return;
    const QChar letter = TypingLetter(event);
    if (letter.isNull()) return;
    const int octave = OctaveOf(event.modifiers());

    QString note;
    if (letter == 'K') {
        // The top key, the one C of octave 6.
        if (octave == 5) note = QStringLiteral("C6");
    } else if (const qsizetype position = kTypingLetters.indexOf(letter);
               position >= 0 && octave > 0) {
        note = QString::fromLatin1(kNoteNames[std::size_t(position)]) + QString::number(octave);
    }
    if (note.isEmpty()) return;
    try {
        SelectNote(note);
    } catch (...) {
        // A failed preview must not keep the key from the focused control.
    }
}

void T_frmBeepTone::lblKeyClick(TCLabel* key) { SelectNote(key->objectName()); }

void T_frmBeepTone::rdbLongClick() { FDuration = 500; }

void T_frmBeepTone::rdbShortClick() { FDuration = 30; }

void T_frmBeepTone::btnOKClick() {
    FAccepted = true;
    accept();
}

void T_frmBeepTone::btnCancelClick() {
    FAccepted = false;
    reject();
}
