// SPDX-License-Identifier: GPL-3.0-or-later
#include <QByteArray>
#include <QDir>
#include <QMetaMethod>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <vector>

#include "TestSuites.h"
#include "engine/MetronomeCommon.h"
#include "metronome/MetronomeApplication.h"
#include "platform/OfflineBackend.h"
#include "platform/Sound.h"

namespace {

bool HasTestFunction(const QObject& test, QByteArray argument) {
    const qsizetype tag = argument.indexOf(':');
    if (tag >= 0) argument.truncate(tag);
    const QMetaObject* meta = test.metaObject();
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
        if (meta->method(i).name() == argument) return true;
    }
    return false;
}

// Qt Test takes test function names on the command line, but one class fails on names that
// belong to another. Each class gets the names that are its own and the other arguments; a class
// none of the named functions belongs to is left out.
int Run(const std::vector<std::unique_ptr<QObject>>& tests, int argc, char** argv) {
    int failures = 0;
    for (const auto& test : tests) {
        std::vector<char*> args = {argv[0]};
        bool named = false;
        bool mine = false;
        for (int i = 1; i < argc; ++i) {
            bool other = false;
            for (const auto& candidate : tests) {
                if (HasTestFunction(*candidate, argv[i])) {
                    named = true;
                    other = other || candidate != test;
                }
            }
            if (HasTestFunction(*test, argv[i])) {
                mine = true;
            } else if (other) {
                continue;
            }
            args.push_back(argv[i]);
        }
        if (named && !mine) continue;
        failures += QTest::qExec(test.get(), int(args.size()), args.data());
    }
    return failures;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The window reads and writes its settings file, and looks for the tone tool, in the current
    // directory: a fresh empty one, so that nothing of the machine or an earlier run leaks in.
    QTemporaryDir workDir;
    if (!workDir.isValid() || !QDir::setCurrent(workDir.path())) qFatal("no working directory");
    // The volume control command must not open a real mixer on the developer's desktop.
    qputenv("ZUMBIRA_VOLUME_CONTROL", "zumbira-test-no-such-mixer");
    // An output without hardware and without latency, whatever sound server the machine runs:
    // indicator changes then fall due the moment their click runs.
    platform::Sound::UseBackend(
        std::make_unique<platform::OfflineBackend>(48000, 0, platform::Now()));
    platform::Sound::Open();
    InitializeMetronomeCommon();

    int failures = 0;
    {
        TMetronomeApplication app(argc, argv);
        std::vector<std::unique_ptr<QObject>> tests;
        tests.push_back(MakeAnchoredChildrenTest());
        tests.push_back(MakeBeepTonePickerTest());
        tests.push_back(MakeColorSchemeTest());
        tests.push_back(MakeCommandsTest());
        tests.push_back(MakeIndicatorPainterTest());
        tests.push_back(MakeKbdHintFormTest());
        tests.push_back(MakeMainFormTest());
        tests.push_back(MakeMetronomeApplicationTest());
        tests.push_back(MakeMonitorNoteFormTest());
        tests.push_back(MakeOptionsFormTest());
        tests.push_back(MakePatternTempoTest());
        tests.push_back(MakePracticeToolsTest());
        tests.push_back(MakeWindowIdentityTest());
        failures = Run(tests, argc, argv);
    }

    FinalizeMetronomeCommon();
    platform::Sound::Close();
    return failures == 0 ? 0 : 1;
}
