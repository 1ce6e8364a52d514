#pragma once
// The application object of the metronome. An exception that escapes an event handler ends
// only the command that raised it: its message is shown in an error box and the program goes on.
#include <QApplication>

class TMetronomeApplication : public QApplication {
    Q_OBJECT

  public:
    TMetronomeApplication(int& argc, char** argv);

    // GUI thread.
    bool notify(QObject* receiver, QEvent* event) override;

    // Shows the error box for an exception's message. GUI thread.
    static void ShowException(const char* message);
};
