// The engine's settings file: which keys each operation reads and writes, in which order.
#include "engine/MetronomeCommon.h"
#include "platform/ProfileFile.h"

namespace {

constexpr const char* kStep = "Step";
constexpr const char* kSounds = "Sounds";
constexpr const char* kColor = "Color";

platform::ProfileFile SettingsFile() { return platform::ProfileFile(TClickList::SettingsPath()); }

// Each write must land before the next one starts, so that a refused key stops the operation
// there and the keys before it stay written.
void Check(bool written) {
    if (!written) throw ESettingsWriteError(TClickList::SettingsPath());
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
    const platform::ProfileFile file = SettingsFile();
    Check(file.WriteInteger(kStep, "Pattern", Pattern));
    Check(file.WriteInteger(kStep, "Speed", Speed));
    Check(file.WriteBool(kSounds, "Silent", Silent));
}

void TClickList::SaveSoundSettings(const std::string& highWave, const std::string& lowWave,
                                   bool silent, std::int32_t highFreq, std::int32_t lowFreq,
                                   bool systemBeep) {
    const platform::ProfileFile file = SettingsFile();
    Check(file.WriteString(kSounds, "High", highWave));
    Check(file.WriteString(kSounds, "Low", lowWave));
    Check(file.WriteBool(kSounds, "Silent", silent));
    Check(file.WriteBool(kSounds, "SystemBeep", systemBeep));
    Check(file.WriteInteger(kSounds, "HighFreq", highFreq));
    Check(file.WriteInteger(kSounds, "LowFreq", lowFreq));
}

void TClickList::SaveCurrentSoundSettings() {
    SaveSoundSettings(HighWave, LowWave, Silent, HighFreq, LowFreq, SystemBeep);
}

bool TClickList::ReadUseSystemColors() {
    return SettingsFile().ReadBool(kColor, "UseSystemColors", false);
}

void TClickList::WriteUseSystemColors(bool value) {
    Check(SettingsFile().WriteBool(kColor, "UseSystemColors", value));
}
