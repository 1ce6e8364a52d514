// SPDX-License-Identifier: GPL-3.0-or-later
#include "metronome/MetronomeApplication.h"

#include <QMessageBox>
#include <QWindow>
#include <exception>

TMetronomeApplication::TMetronomeApplication(int& argc, char** argv) : QApplication(argc, argv) {
    setWindowIcon(ApplicationIcon());
    setDesktopFileName(kDesktopId);
    NameWindowClass();
}

QIcon TMetronomeApplication::ApplicationIcon() {
    // The resource lives in a static library, whose unreferenced parts the linker drops.
    Q_INIT_RESOURCE(MetronomeIcon);
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        icon.addFile(QStringLiteral(":/icons/zumbira-metronome-%1.png").arg(size),
                     QSize(size, size));
    }
    return icon;
}

void TMetronomeApplication::NameWindowClass() {
    // Qt's xcb plugin writes WM_CLASS as the resource name (-name, RESOURCE_NAME or the program's
    // file name) and the application name, worked out when the first window is made and kept for
    // every later one. The application name is also the caption of the error boxes, and of any
    // window without a title of its own, so it is the desktop id only while a first window,
    // never shown, is made.
    if (platformName() != QLatin1String("xcb")) return;
    const QString caption = applicationName();
    setApplicationName(kDesktopId);
    {
        QWindow first;
        first.create();
    }
    setApplicationName(caption);
}

bool TMetronomeApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        ShowException(error.what());
        return false;
    }
}

void TMetronomeApplication::ShowException(const char* message) {
    QMessageBox::critical(activeWindow(), applicationDisplayName(), QString::fromUtf8(message));
}
