// SPDX-License-Identifier: GPL-3.0-or-later
// The engine's settings file: which keys each operation reads and writes, in which order.
#include "engine/MetronomeCommon.h"
#include "platform/ProfileFile.h"

namespace {

constexpr const char* kStep = "Step";
constexpr const char* kSounds = "Sounds";
constexpr const char* kColor = "Color";
constexpr const char* kPractice = "Practice";
constexpr const char* kSync = "Sync";

platform::ProfileFile SettingsFile() { return platform::ProfileFile(TClickList::SettingsPath()); }

// The keys of one save go into one edit, so that the save reads the file once and replaces it
// once: a slow disk is waited for once, and a crash leaves the old values or the new, never a mix.
platform::ProfileEdit SettingsEdit() { return platform::ProfileEdit(TClickList::SettingsPath()); }

// A refused key has ended the edit there; the keys before it are in the file all the same.
void Commit(platform::ProfileEdit& edit) {
    if (!edit.Commit()) throw ESettingsWriteError(TClickList::SettingsPath());
}

void WriteStepKeys(platform::ProfileEdit& edit, std::int32_t pattern, std::int32_t speed,
                   bool silent) {
    edit.WriteInteger(kStep, "Pattern", pattern);
    edit.WriteInteger(kStep, "Speed", speed);
    edit.WriteBool(kSounds, "Silent", silent);
}

void WriteSoundKeys(platform::ProfileEdit& edit, const std::string& highWave,
                    const std::string& lowWave, bool silent, std::int32_t highFreq,
                    std::int32_t lowFreq, bool systemBeep) {
    edit.WriteString(kSounds, "High", highWave);
    edit.WriteString(kSounds, "Low", lowWave);
    edit.WriteBool(kSounds, "Silent", silent);
    edit.WriteBool(kSounds, "SystemBeep", systemBeep);
    edit.WriteInteger(kSounds, "HighFreq", highFreq);
    edit.WriteInteger(kSounds, "LowFreq", lowFreq);
}

}  // namespace

ESettingsWriteError::ESettingsWriteError(const std::string& path)
    : std::runtime_error(path + " に書き込めません") {}

std::string TClickList::SettingsPath() { return "./ZumbiraMetronome.ini"; }

void TClickList::LoadSettings() {
    LoadSoundSettings();
    LoadStepSettings();
}

void TClickList::LoadSoundSettings() {
    const platform::ProfileFile file = SettingsFile();
    HighWave = file.ReadString(kSounds, "High", "");
    LowWave = file.ReadString(kSounds, "Low", "");
    Silent = file.ReadBool(kSounds, "Silent", false);
    // The stored sounds are played whether or not sound is off or the beep is chosen: the user
    // hears what the file holds.
    SoundOutput->PlayWave(HighWave);
    SoundOutput->Wait(kLoadPauseMs);
    SoundOutput->PlayWave(LowWave);
    SoundOutput->Wait(kLoadPauseMs);
    SystemBeep = file.ReadBool(kSounds, "SystemBeep", false);
    HighFreq = file.ReadInteger(kSounds, "HighFreq", 880);
    LowFreq = file.ReadInteger(kSounds, "LowFreq", 440);
}

void TClickList::LoadStepSettings() {
    const platform::ProfileFile file = SettingsFile();
    // The field is one byte: 258 becomes 2 and -1 becomes 255.
    Pattern = std::uint8_t(file.ReadInteger(kStep, "Pattern", 2) & 0xFF);
    Speed = file.ReadInteger(kStep, "Speed", 120);
    Silent = file.ReadBool(kSounds, "Silent", false);
}

void TClickList::SaveStepSettings() {
    platform::ProfileEdit edit = SettingsEdit();
    WriteStepKeys(edit, Pattern, Speed, Silent);
    Commit(edit);
}

void TClickList::SaveSoundSettings(const std::string& highWave, const std::string& lowWave,
                                   bool silent, std::int32_t highFreq, std::int32_t lowFreq,
                                   bool systemBeep) {
    platform::ProfileEdit edit = SettingsEdit();
    WriteSoundKeys(edit, highWave, lowWave, silent, highFreq, lowFreq, systemBeep);
    Commit(edit);
}

void TClickList::SaveCurrentSoundSettings() {
    SaveSoundSettings(HighWave, LowWave, Silent, HighFreq, LowFreq, SystemBeep);
}

bool TClickList::ReadUseSystemColors() {
    return SettingsFile().ReadBool(kColor, "UseSystemColors", false);
}

void TClickList::WriteUseSystemColors(bool value) {
    platform::ProfileEdit edit = SettingsEdit();
    edit.WriteBool(kColor, "UseSystemColors", value);
    Commit(edit);
}

void TClickList::SaveAsDefaults(bool useSystemColors) {
    platform::ProfileEdit edit = SettingsEdit();
    WriteStepKeys(edit, Pattern, Speed, Silent);
    edit.WriteBool(kColor, "UseSystemColors", useSystemColors);
    WriteSoundKeys(edit, HighWave, LowWave, Silent, HighFreq, LowFreq, SystemBeep);
    // A file that never had practice keys gets none while every tool is off, so that it stays
    // as it always was.
    const bool practice = practiceInFile_ || !(Practice == TPracticeSettings{});
    if (practice) Practice.Write(edit, kPractice);
    const bool sync = syncInFile_ || LinkSync || LinkStartStop;
    if (sync) {
        edit.WriteBool(kSync, "Link", LinkSync);
        edit.WriteBool(kSync, "StartStopSync", LinkStartStop);
    }
    Commit(edit);
    if (practice) practiceInFile_ = true;
    if (sync) syncInFile_ = true;
}

void TClickList::LoadSyncSettings() {
    const platform::ProfileFile file = SettingsFile();
    syncInFile_ = file.Find(kSync, "Link") || file.Find(kSync, "StartStopSync");
    LinkSync = file.ReadBool(kSync, "Link", false);
    LinkStartStop = file.ReadBool(kSync, "StartStopSync", false);
}

void TClickList::LoadPracticeSettings() {
    const platform::ProfileFile file = SettingsFile();
    Practice = TPracticeSettings::Read(file, kPractice);
    practiceInFile_ = TPracticeSettings::Present(file, kPractice);
}
