// SPDX-License-Identifier: GPL-3.0-or-later
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <memory>
#include <stdexcept>

#include "TestSuites.h"

namespace {
// Fixture: an object whose handler of user events fails.
class FailingHandler : public QObject {
  protected:
    // Only user events throw; every other event takes the normal path, so the object can still be
    // created and destroyed.
    bool event(QEvent* event) override {
        if (event->type() == QEvent::User) throw std::runtime_error("'12x' is not a number");
        return QObject::event(event);
    }
};
}  // namespace

class MetronomeApplicationTest : public QObject {
    Q_OBJECT

  private slots:
    // The test expects a handler's exception to become a critical message box with its text, and
    // sendEvent to return false once the box is dismissed.
    void exceptionFromAHandlerIsShownAndTheProgramGoesOn() {
        QString text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        // The box is modal; this answers it from inside its own event loop.
        QTimer answer;
        // The timer fires inside the modal box's own event loop, which runs while sendEvent has
        // not returned.
        answer.setInterval(10);
        connect(&answer, &QTimer::timeout, this, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                text = box->text();
                icon = box->icon();
                box->accept();
            }
        });
        answer.start();

        FailingHandler handler;
        QEvent failing(QEvent::User);
        // By the time sendEvent returns, the timer has answered the box, so text and icon are set.
        QVERIFY(!QCoreApplication::sendEvent(&handler, &failing));
        QCOMPARE(text, QStringLiteral("'12x' is not a number"));
        QCOMPARE(icon, QMessageBox::Critical);
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
    }
};

std::unique_ptr<QObject> MakeMetronomeApplicationTest() {
    return std::make_unique<MetronomeApplicationTest>();
}

#include "MetronomeApplicationTest.moc"
