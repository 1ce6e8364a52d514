// SPDX-License-Identifier: GPL-3.0-or-later
// The beep tone picker's note texts. The input is a text (UTF-8) and, in its first four bytes,
// a frequency. One picker lives for the whole run, offscreen, with a recording sound so that
// selecting a key sounds nothing.
#include <QApplication>
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "engine/ClickSound.h"
#include "fuzz/FuzzCheck.h"
#include "metronome/SystemBeepTonePanelForm.h"

namespace {

class RecordingClickSound : public TClickSound {
  public:
    std::vector<std::pair<int, int>> beeps;

    void PlayWave(const std::string&) override {}
    void Beep(int frequency, int lengthMs) override { beeps.emplace_back(frequency, lengthMs); }
    void Wait(int) override {}
};

// The 49 key names, C2 to C6, from low to high.
QStringList KeyNames() {
    static const char* const kNames[] = {"C", "CS", "D", "DS", "E", "F",
                                         "FS", "G", "GS", "A", "AS", "B"};
    QStringList names;
    for (int octave = 2; octave <= 5; ++octave) {
        for (const char* name : kNames) names << QString::fromLatin1(name) + QString::number(octave);
    }
    names << QStringLiteral("C6");
    return names;
}

// What a text names by the picker's rules, worked out in ASCII: "cs4", "C#4" and "CS4" all
// name key CS4.
QString KeyNameOf(const QString& text) {
    QString name;
    for (QChar c : text) {
        if (c == u'#') c = u'S';
        if (c >= u'a' && c <= u'z') c = QChar(c.unicode() - 'a' + 'A');
        name += c;
    }
    return name;
}

QString NoteOf(QString keyName) { return keyName.replace(u'S', u'#'); }

QApplication* g_application = nullptr;
RecordingClickSound* g_sound = nullptr;
T_frmBeepTone* g_picker = nullptr;
QStringList g_keyNames;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The fuzzer never returns to main, so the application is torn down at exit, before the
    // leak check: only then does Qt release the font caches it keeps for its lifetime.
    g_application = new QApplication(*argc, *argv);
    g_sound = new RecordingClickSound;
    g_picker = new T_frmBeepTone(nullptr, *g_sound);
    std::atexit([] {
        delete g_picker;
        delete g_sound;
        delete g_application;
    });
    g_keyNames = KeyNames();
    // The keyboard itself: every key sounds, higher to the right, A3 at 440 Hz.
    int previous = 0;
    for (const QString& name : g_keyNames) {
        const int frequency = g_picker->NoteToFrequency(name);
        FUZZ_CHECK(frequency > previous);
        FUZZ_CHECK(g_picker->FrequencyToNote(frequency) == NoteOf(name));
        previous = frequency;
    }
    FUZZ_CHECK(g_picker->NoteToFrequency(QStringLiteral("A3")) == 440);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 64) return 0;  // longer texts take no other path
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const bool names = g_keyNames.contains(KeyNameOf(text));

    const int frequency = g_picker->NoteToFrequency(text);
    FUZZ_CHECK((frequency != 0) == names);
    if (names) FUZZ_CHECK(g_picker->FrequencyToNote(frequency) == NoteOf(KeyNameOf(text)));

    std::int32_t number = 0;
    std::memcpy(&number, data, std::min(size, sizeof number));
    const QString note = g_picker->FrequencyToNote(number);
    FUZZ_CHECK(note.isEmpty() || g_picker->NoteToFrequency(note) == number);
    FUZZ_CHECK(note.isEmpty() || g_keyNames.contains(KeyNameOf(note)));

    g_sound->beeps.clear();
    g_picker->SelectNote(text);
    FUZZ_CHECK(g_picker->GetSelectedNote() == NoteOf(KeyNameOf(text)));
    if (names) {
        FUZZ_CHECK(g_sound->beeps.size() == 1);
        FUZZ_CHECK(g_sound->beeps.front() == std::make_pair(frequency, g_picker->Duration()));
    } else {
        FUZZ_CHECK(g_sound->beeps.empty());
    }
    return 0;
}
