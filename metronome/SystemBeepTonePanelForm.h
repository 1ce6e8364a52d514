// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The beep tone picker: a piano keyboard of 49 keys, C2 to C6, on which the musician picks the
// frequency of a hardware-beep click. Octave numbers follow the keyboard's own labelling: A3 is
// 440 Hz. It is also the table that turns a frequency into note text ("C#4") and back. GUI
// thread.
#include <QDialog>
#include <QPointer>
#include <QString>
#include <memory>
#include <vector>

class QEvent;
class QKeyEvent;
class QShowEvent;
class TCLabel;
class TClickSound;

namespace Ui {
class T_frmBeepTone;
}

class T_frmBeepTone : public QDialog {
    Q_OBJECT

  public:
    // Previews sound through `sound`.
    T_frmBeepTone(QWidget* owner, TClickSound& sound);
    ~T_frmBeepTone() override;

    // The note text of the key sounding `frequency` Hz, or "" when no key does. Paints nothing.
    QString FrequencyToNote(int frequency) const;
    // The frequency of the key named by `note` (note text or key name, its ASCII letters in
    // either case), or 0.
    // Repaints the keyboard with that key selected.
    int NoteToFrequency(const QString& note);
    // Selects `note` as a click on its key would: shows it, paints its key and sounds it for
    // the current preview length. A text that names no key still becomes the selection text.
    void SelectNote(const QString& note);
    QString GetSelectedNote() const;
    // True when the last show ended with OK; every other way of closing is Cancel.
    bool Accepted() const { return FAccepted; }
    // The preview length in ms: 30, or 500 with "Long" chosen.
    int Duration() const { return FDuration; }

  protected:
    // Key preview: sees every key press of the window before the focused control does.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void FormKeyDown(const QKeyEvent& event);
    void lblKeyClick(TCLabel* key);
    void rdbLongClick();
    void rdbShortClick();
    void btnOKClick();
    void btnCancelClick();

    void FormCreate();
    TCLabel* FindKey(const QString& keyName);
    bool PassedOnFromChild(QWidget* widget, const QEvent* event);

    std::unique_ptr<Ui::T_frmBeepTone> ui;
    TClickSound& sound_;
    int FDuration = 30;
    bool FAccepted = false;
    std::vector<TCLabel*> FKeyList;
    // The key press the preview saw last and the widget it was at, to tell a fresh press from
    // one that Qt passes on to the parent of a control that left it alone.
    const QEvent* previewedKey_ = nullptr;
    QPointer<QWidget> previewedAt_;
};
