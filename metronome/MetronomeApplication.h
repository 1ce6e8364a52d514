// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The application object of the metronome. An exception that escapes an event handler ends
// only the command that raised it: its message is shown in an error box and the program goes on.
// It also gives the program its identity on the desktop: the icon of every window (and of the
// about box), and the desktop entry's id as the Wayland application id and the X11 window class,
// so that docks and task bars group the window with its launcher.
#include <QApplication>
#include <QIcon>
#include <QString>

class TMetronomeApplication : public QApplication {
    Q_OBJECT

  public:
    // The id of the desktop entry that launches the metronome.
    static inline const QString kDesktopId = QStringLiteral("example.pelmora.ZumbiraMetronome");

    TMetronomeApplication(int& argc, char** argv);

    // GUI thread.
    bool notify(QObject* receiver, QEvent* event) override;

    // Shows the error box for an exception's message. GUI thread.
    static void ShowException(const char* message);

  private:
    // The icon the desktop entry installs, built into the program, at 16 to 256 pixels.
    static QIcon ApplicationIcon();
    void NameWindowClass();
};
