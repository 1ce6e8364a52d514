#include <QTest>
#include <memory>

#include "TestSuites.h"

class BeepTonePickerTest : public QObject {
    Q_OBJECT
};

std::unique_ptr<QObject> MakeBeepTonePickerTest() { return std::make_unique<BeepTonePickerTest>(); }

#include "BeepTonePickerTest.moc"
