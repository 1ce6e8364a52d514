// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The practice dialog: count-in, tempo trainer, muted bars, beat accents, the practice clock,
// and the presets that make up a set list. It edits copies only. The caller reads Settings(),
// Presets(), PresetsChanged() and ChosenPreset() only when exec() returned Accepted; a cancelled
// dialog puts its copies back as they were given besides, so nothing read later can leak an
// abandoned edit. GUI thread.
#include <QDialog>
#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/PracticePresets.h"
#include "engine/PracticeSettings.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;

class T_frmPractice : public QDialog {
    Q_OBJECT

  public:
    // Makes a preset of what the metronome plays now (pattern, tempo, sound) with the given
    // practice settings, under the given name.
    using TCapture = std::function<TPreset(const TPracticeSettings&, const std::string&)>;

    // `beatsPerBar` is how many accent buttons to show (the pattern's beats, or 4).
    T_frmPractice(QWidget* parent, const TPracticeSettings& settings, int beatsPerBar,
                  const TPresetList& presets, TCapture capture);

    // What the controls hold now, sanitized.
    TPracticeSettings Settings() const;
    // The list as edited: saved, removed and moved presets.
    const TPresetList& Presets() const { return presets_; }
    bool PresetsChanged() const;
    // Set when the user chose Load on a preset: the dialog then closed with Accepted, and the
    // caller applies that preset (an index into Presets()) and makes it the current one.
    std::optional<int> ChosenPreset() const { return chosen_; }

    void reject() override;

  protected:
    // The two questions the preset list asks; a test answers them without a modal box.
    // True: the preset called `name` may be replaced.
    virtual bool ConfirmReplace(const QString& name);
    // Tells why the preset cannot be saved.
    virtual void Warn(const QString& text);

    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QWidget* BuildTrainer();
    QWidget* BuildMutedBars();
    QWidget* BuildAccents();
    QWidget* BuildClock();
    QWidget* BuildPresets();

    void ShowSettings(const TPracticeSettings& settings);
    void ShowAccents();
    void ShowTrainerPlan();
    void CycleAccent(int beat);
    void ClearAccents();

    void FillPresetList(int select);
    void PresetRowChanged(int row);
    void SavePreset();
    void LoadPreset();
    void RemovePreset();
    void MovePreset(int by);

    const TPracticeSettings original_;
    const TPresetList originalPresets_;
    const TCapture capture_;
    TPresetList presets_;
    std::optional<int> chosen_;
    // One letter per beat, or empty for the pattern's own accents. Kept as given until the
    // first change, so that letters for a longer bar survive a dialog that left them alone.
    std::string accents_;

    QComboBox* cmbCountIn = nullptr;
    QGroupBox* grpTrainer = nullptr;
    QSpinBox* spnTrainerStart = nullptr;
    QSpinBox* spnTrainerTarget = nullptr;
    QSpinBox* spnTrainerStep = nullptr;
    QSpinBox* spnTrainerEvery = nullptr;
    QComboBox* cmbTrainerUnit = nullptr;
    QCheckBox* chkTrainerLoop = nullptr;
    QLabel* lblTrainerPlan = nullptr;
    QGroupBox* grpMutedBars = nullptr;
    QSpinBox* spnPlayBars = nullptr;
    QSpinBox* spnMuteBars = nullptr;
    QCheckBox* chkMuteLamps = nullptr;
    QSpinBox* spnRandomMute = nullptr;
    std::vector<QPushButton*> btnAccents;
    QCheckBox* chkShowClock = nullptr;
    QCheckBox* chkSessionLog = nullptr;
    QListWidget* lstPresets = nullptr;
    QLineEdit* edtPresetName = nullptr;
    QPushButton* btnPresetLoad = nullptr;
    QPushButton* btnPresetRemove = nullptr;
    QPushButton* btnPresetUp = nullptr;
    QPushButton* btnPresetDown = nullptr;
};
