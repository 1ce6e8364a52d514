// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The Qt Test classes of this executable; TestMain runs each of them.
#include <QObject>
#include <memory>

// Each factory gives a new instance of one test class, defined in that class's file; TestMain
// pushes them in this order and runs them in turn, so a new class needs a line here and one there.
std::unique_ptr<QObject> MakeAnchoredChildrenTest();
std::unique_ptr<QObject> MakeBeepTonePickerTest();
std::unique_ptr<QObject> MakeColorSchemeTest();
std::unique_ptr<QObject> MakeCommandsTest();
std::unique_ptr<QObject> MakeIndicatorPainterTest();
std::unique_ptr<QObject> MakeKbdHintFormTest();
std::unique_ptr<QObject> MakeMainFormTest();
std::unique_ptr<QObject> MakeMetronomeApplicationTest();
std::unique_ptr<QObject> MakeMonitorNoteFormTest();
std::unique_ptr<QObject> MakeOptionsFormTest();
std::unique_ptr<QObject> MakePatternTempoTest();
std::unique_ptr<QObject> MakePracticeToolsTest();
std::unique_ptr<QObject> MakeWindowIdentityTest();
