#include "metronome/MetronomeApplication.h"

#include <QMessageBox>
#include <exception>

TMetronomeApplication::TMetronomeApplication(int& argc, char** argv) : QApplication(argc, argv) {}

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
