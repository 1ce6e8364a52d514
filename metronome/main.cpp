// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up and shut-down of the metronome.
#include <QScreen>
#include <memory>

#include "engine/MetronomeCommon.h"
#include "metronome/MainForm.h"
#include "metronome/MetronomeApplication.h"
#include "platform/Sound.h"

int main(int argc, char** argv) {
    // The engine exists before any window, as the window reads its settings when created.
    InitializeMetronomeCommon();
    // Opening the output takes a moment; done now, it does not delay the first click.
    platform::Sound::Open();

    TMetronomeApplication app(argc, argv);
    const QString title = QStringLiteral("Pelmora 全画面メトロノーム");
    // Only the name: a display name would be appended to every other window's caption.
    TMetronomeApplication::setApplicationName(title);

    int result = 0;
    {
        auto form = std::make_unique<T_frmMain>();
        // Covers the screen also where no window manager carries out the full-screen request.
        form->setGeometry(form->screen()->geometry());
        form->showFullScreen();
        result = app.exec();
    }
    FinalizeMetronomeCommon();
    platform::Sound::Close();
    return result;
}
