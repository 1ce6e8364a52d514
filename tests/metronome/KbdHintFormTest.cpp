#include <QTest>
#include <memory>

#include "TestSuites.h"

class KbdHintFormTest : public QObject {
    Q_OBJECT
};

std::unique_ptr<QObject> MakeKbdHintFormTest() { return std::make_unique<KbdHintFormTest>(); }

#include "KbdHintFormTest.moc"
