// SPDX-License-Identifier: GPL-3.0-or-later
#include <QLabel>
#include <QTest>
#include <memory>
#include <thread>

#include "TestSuites.h"
#include "VisibilityLog.h"
#include "metronome/IndicatorPainter.h"
#include "metronome/LabelIndicator.h"
#include "platform/OfflineBackend.h"
#include "platform/Sound.h"

namespace {

constexpr platform::Moment kMs = platform::kNsPerMs;

// Reopens the sound output with the given latency for the life of the object, then goes back to
// the latency-free output the other tests use.
class OutputLatency {
  public:
    explicit OutputLatency(platform::Moment latency) { Reopen(latency); }
    ~OutputLatency() { Reopen(0); }

  private:
    static void Reopen(platform::Moment latency) {
        platform::Sound::Close();
        platform::Sound::UseBackend(
            std::make_unique<platform::OfflineBackend>(48000, latency, platform::Now()));
        platform::Sound::Open();
    }
};

// Fixture: three hidden labels a, b, c in a shown window, with their changes logged.
struct Lamps {
    Lamps() {
        for (QLabel** label : {&a, &b, &c}) {
            *label = new QLabel(QStringLiteral("●"), &window);
            (*label)->hide();
            log.Watch(*label);
        }
        a->setObjectName("a");
        b->setObjectName("b");
        c->setObjectName("c");
        window.show();
    }

    VisibilityLog log;  // outlives the window, which hides the labels as it goes
    QWidget window;
    QLabel* a = nullptr;
    QLabel* b = nullptr;
    QLabel* c = nullptr;
    TIndicatorPainter painter;  // goes before the labels it refers to
};

}  // namespace

class IndicatorPainterTest : public QObject {
    Q_OBJECT

  private slots:
    // What the engine does from the timer thread: two clicks, each changing several indicators
    // at its own moment, heard one output latency later.
    void showsChangesFromAnotherThreadWhenHeardInOrder() {
        const OutputLatency latency(200 * kMs);
        Lamps lamps;
        TLabelIndicator a(lamps.a, lamps.painter);
        TLabelIndicator b(lamps.b, lamps.painter);
        TLabelIndicator c(lamps.c, lamps.painter);
        const platform::Moment first = platform::Now();
        const platform::Moment second = first + 150 * kMs;

        std::thread clicks([&] {
            {
                platform::ScopedMoment click(first);
                a.Show();
                b.Show();
                a.Hide();
            }
            platform::ScopedMoment click(second);
            b.Hide();
            c.Show();
        });
        clicks.join();

        QTRY_COMPARE_WITH_TIMEOUT(lamps.log.Changes().size(), 5, 5000);
        QCOMPARE(lamps.log.Changes(), QStringList({"a+", "b+", "a-", "b-", "c+"}));
        const auto& entries = lamps.log.Entries();
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const platform::Moment heard = (i < 3 ? first : second) + 200 * kMs;
            QVERIFY2(entries[i].at >= heard, qPrintable(QString("change %1 shown early").arg(i)));
        }
        QVERIFY(!lamps.a->isVisible());
        QVERIFY(!lamps.b->isVisible());
        QVERIFY(lamps.c->isVisible());
    }

    // A change that is due at once but posted behind one that is not must wait for it, or a lamp
    // switched on and off would end up on.
    void dueChangeWaitsBehindAnEarlierOne() {
        Lamps lamps;
        const platform::Moment now = platform::Now();
        // Far enough ahead that no stall of a busy machine makes it due before the second post.
        lamps.painter.PostAt(lamps.a, true, now + 1000 * kMs);
        lamps.painter.PostAt(lamps.a, false, now);
        QVERIFY(lamps.log.Changes().isEmpty());

        QTRY_COMPARE_WITH_TIMEOUT(lamps.log.Changes().size(), 2, 5000);
        QCOMPARE(lamps.log.Changes(), QStringList({"a+", "a-"}));
        QVERIFY(!lamps.a->isVisible());
    }

    // The first click of a start runs on the GUI thread; without output latency its lamp is lit
    // before the start command returns.
    void dueChangeOnGuiThreadIsShownBeforeReturning() {
        Lamps lamps;
        TLabelIndicator a(lamps.a, lamps.painter);
        a.Show();
        QVERIFY(lamps.a->isVisible());
        a.Hide();
        QVERIFY(!lamps.a->isVisible());
    }
};

std::unique_ptr<QObject> MakeIndicatorPainterTest() {
    return std::make_unique<IndicatorPainterTest>();
}

#include "IndicatorPainterTest.moc"
