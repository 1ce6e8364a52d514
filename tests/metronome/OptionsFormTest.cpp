#include <QTest>
#include <memory>

#include "TestSuites.h"

class OptionsFormTest : public QObject {
    Q_OBJECT
};

std::unique_ptr<QObject> MakeOptionsFormTest() { return std::make_unique<OptionsFormTest>(); }

#include "OptionsFormTest.moc"
