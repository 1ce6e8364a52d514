// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up routine of the beep tool: the command line first, with no window system; the window
// only when no frequency was given. The exit code is 0 on every path.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "beeptool/MainUnit.h"
#include "beeptool/TonkitSignals.h"
#include "beeptool/TonkitStartup.h"
#include "beeptool/TonkitSystem.h"
#include "common/PMVGUICommonAboutForm.h"
#include "platform/Sound.h"

namespace {

// Qt ends the program on a fatal error (no display to open the window on); the tool's exit
// code stays 0 even then. The message still reaches standard error.
void EndQuietlyOnFatal(QtMsgType type, const QMessageLogContext&, const QString& message) {
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    if (type == QtFatalMsg) {
        std::fflush(stdout);
        std::_Exit(0);
    }
}

void RunWindow(int& argc, char** argv) {
    qInstallMessageHandler(EndQuietlyOnFatal);
    QApplication app(argc, argv);
    // No display name: Qt would append it to every window's caption, the about box's too.
    QApplication::setApplicationName(QStringLiteral("Tonkit"));

    TForm1 form(PlayBeepOnSoundDevice);
    // Created with the window and never shown: only their creation runs, which reports a
    // damaged version block at start-up.
    const T_PMVBaseCommonAboutForm baseAbout(nullptr, TAboutVariant::Simple);
    const T_PMVGUICommonAboutForm guiAbout(nullptr, TAboutVariant::Simple);
    form.show();
    app.exec();
    if (form.Beeping()) {
        // Closed while sounding: the tone fades out now instead of lasting its length, and the
        // program ends once that is heard, without waiting for the beep's thread; ending the
        // process closes the sound stream.
        platform::Sound::FadeOut();
        platform::Sound::Drain();
        std::fflush(stdout);
        std::_Exit(0);
    }
}

}  // namespace

int main(int argc, char** argv) {
    FadeOutOnTerminationSignals();
    try {
        const std::vector<std::string> arguments(argv + 1, argv + argc);
        TTonkitConsoleSystem system;
        if (RunTonkitCommandLine(arguments, system) == TTonkitMode::Window) RunWindow(argc, argv);
    } catch (const std::exception&) {
        // Nothing to report on standard output, which carries only the argument errors.
    }
    // The last beep is still on its way to the listener (it is heard one output latency after
    // its moment): closing the output now would cut it short, or silence a short one.
    platform::Sound::Drain();
    platform::Sound::Close();
    return 0;
}
