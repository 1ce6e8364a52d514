// SPDX-License-Identifier: GPL-3.0-or-later
// The label's border and message hand-over, and the track bar's directions and range.
#include "common/PMVVCL.h"

#include <QImage>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>

#include <cstdint>
#include <vector>

namespace {

// Records what reaches the standard handling, and counts paints to tell a synchronous
// repaint from none.
class ProbeLabel : public TCLabel {
public:
    using TCLabel::TCLabel;
    // A copy of each message that reaches TCLabel's own handling, i.e. was not diverted to the
    // custom handler.
    std::vector<TMessage> standard;
    int paints = 0;

protected:
    // Records the message before passing it on, so the copy shows what arrived even if the base
    // handling changes it.
    void WndProc(TMessage& message) override {
        standard.push_back(message);
        TCLabel::WndProc(message);
    }
    // Counts every paint event; since the tests never run an event loop between writes and checks,
    // a raised count means the repaint happened synchronously.
    void paintEvent(QPaintEvent* event) override {
        ++paints;
        TCLabel::paintEvent(event);
    }
};

// What a recording handler saw: each message and the sender passed with it, in arrival order.
struct HandlerLog {
    std::vector<TMessage> received;
    std::vector<QObject*> senders;
};

// Answers with a value the standard handling never gives, so the caller can see whose answer
// came back.
constexpr std::int32_t kHandlerAnswer = 0x5A5A;

// The returned handler holds log by reference, so log must outlive every call made through the
// label. Setting Result lets the caller see that the handler, not the standard handling, answered.
TCCustomMsgProc RecordingHandler(HandlerLog& log) {
    return [&log](TMessage& message, QObject* sender) {
        log.received.push_back(message);
        log.senders.push_back(sender);
        message.Result = kHandlerAnswer;
    };
}

const QColor kBackdrop(0, 128, 0);

// Renders onto an opaque backdrop, so that a transparent label shows what it paints itself.
QImage Render(QWidget& widget) {
    // ARGB32 filled with the backdrop colour before rendering, so areas a label leaves unpainted
    // show the same backdrop in both images and can be compared.
    QImage image(widget.size(), QImage::Format_ARGB32);
    image.fill(kBackdrop);
    widget.render(&image);
    return image;
}

// Same size, text, fixed font and centred alignment for both the plain QLabel and the TCLabel, so
// their text pixels can be compared one for one.
void Configure(QLabel& label, const QSize& size, const QString& text) {
    label.resize(size);
    label.setText(text);
    label.setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
    label.setAlignment(Qt::AlignCenter);
}

// On has a handler and redirection enabled; OnWithoutHandler enables redirection with no handler
// set; OffWithHandler sets a handler but leaves redirection disabled.
enum class Redirect { On, OnWithoutHandler, OffWithHandler };

}  // namespace

class PMVVCLTest : public QObject {
    Q_OBJECT

private slots:
    void labelDefaults();

    void borderPaintsOutermostRing_data();
    void borderPaintsOutermostRing();
    void noBorderPaintsLikePlainLabel_data();
    void noBorderPaintsLikePlainLabel();
    void borderWritesRepaintOnlyOnChange();

    void messageRange_data();
    void messageRange();
    void redirectionChosenWhenLoadingEnds();
    void propertyWritesReplaceForeignWindowProc();

    void domainNameKeptAndNothingElse();

    void trackBarKeys_data();
    void trackBarKeys();
    void trackBarMinimumAtTop();
    void trackBarDefaults();
};

void PMVVCLTest::labelDefaults() {
    TCLabel label;
    QCOMPARE(label.EvokeCustomMsgProc(), false);
    QVERIFY(!label.CustomMsgProc());
    QCOMPARE(label.BorderStyle(), TCLabel::bsNone);
    QCOMPARE(label.BorderColor(), QColor(Qt::black));
    QVERIFY(label.DomainName().isEmpty());
    QCOMPARE(label.ComponentState(), TCLabel::TComponentState());
}

// Degenerate sizes are included: at 37 by 1 and 1 by 29 every pixel lies on the ring, and at 2 by
// 2 nothing is left inside. The caption of thirteen W's is wide enough to reach the label's edges,
// so the border must be drawn over the text.
void PMVVCLTest::borderPaintsOutermostRing_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QColor>("color");
    QTest::addColumn<QString>("text");
    QTest::newRow("piano key, black border") << QSize(20, 60) << QColor(Qt::black) << QString();
    QTest::newRow("black key, white border") << QSize(12, 40) << QColor(Qt::white) << QString();
    QTest::newRow("caption under the border") << QSize(60, 18) << QColor(Qt::red) << QStringLiteral("WWWWWWWWWWWWW");
    QTest::newRow("one pixel high: a horizontal line") << QSize(37, 1) << QColor(Qt::blue) << QString();
    QTest::newRow("one pixel wide: a vertical line") << QSize(1, 29) << QColor(Qt::magenta) << QString();
    QTest::newRow("two by two: all border") << QSize(2, 2) << QColor(Qt::yellow) << QString();
}

// Each pixel on the outermost ring must be exactly the border colour, and every pixel inside it
// must match the plain QLabel's render at the same place.
void PMVVCLTest::borderPaintsOutermostRing() {
    QFETCH(QSize, size);
    QFETCH(QColor, color);
    QFETCH(QString, text);

    QLabel plain;
    Configure(plain, size, text);
    TCLabel label;
    Configure(label, size, text);
    label.setBorderColor(color);
    label.setBorderStyle(TCLabel::bsSingle);

    const QImage reference = Render(plain);
    const QImage image = Render(label);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            // A pixel is on the ring when it lies in the first or last column or row; for a height
            // of 1, y is always 0, so the whole row counts.
            const bool ring = x == 0 || y == 0 || x == size.width() - 1 || y == size.height() - 1;
            const QRgb expected = ring ? color.rgb() : reference.pixel(x, y);
            // Reports the first wrong pixel with both values as eight hex digits of ARGB.
            if (image.pixel(x, y) != expected)
                QFAIL(qPrintable(QStringLiteral("pixel (%1, %2) is %3, expected %4")
                                     .arg(x).arg(y)
                                     .arg(image.pixel(x, y), 8, 16, QLatin1Char('0'))
                                     .arg(expected, 8, 16, QLatin1Char('0'))));
        }
    }
}

// With no border style the border colour must change nothing, whether the label is transparent or
// fills its background from the palette.
void PMVVCLTest::noBorderPaintsLikePlainLabel_data() {
    QTest::addColumn<QColor>("color");
    QTest::addColumn<bool>("opaque");
    QTest::newRow("default colour, transparent") << QColor(Qt::black) << false;
    QTest::newRow("red set, transparent") << QColor(Qt::red) << false;
    QTest::newRow("white set, filled background") << QColor(Qt::white) << true;
}

void PMVVCLTest::noBorderPaintsLikePlainLabel() {
    QFETCH(QColor, color);
    QFETCH(bool, opaque);

    QLabel plain;
    TCLabel label;
    // Both labels get identical settings, including a Window palette colour that only shows when
    // autoFillBackground is on.
    for (QLabel* each : {&plain, static_cast<QLabel*>(&label)}) {
        Configure(*each, QSize(50, 20), QStringLiteral("Ab"));
        each->setAutoFillBackground(opaque);
        QPalette palette = each->palette();
        palette.setColor(QPalette::Window, QColor(200, 180, 40));
        each->setPalette(palette);
    }
    label.setBorderColor(color);

    // Compares the whole images, so any pixel the border colour touched would fail the test.
    QCOMPARE(Render(label), Render(plain));
}

// The window must be exposed before paints are counted; the counter is reset afterwards so that
// only paints caused by property writes count. Writing back the current colour and style must not
// repaint.
void PMVVCLTest::borderWritesRepaintOnlyOnChange() {
    ProbeLabel label;
    label.resize(30, 20);
    label.show();
    QVERIFY(QTest::qWaitForWindowExposed(&label));

    label.paints = 0;
    label.setBorderColor(label.BorderColor());
    label.setBorderStyle(label.BorderStyle());
    QCOMPARE(label.paints, 0);

    // Without a border a new colour still paints, and at once: no event loop runs in between.
    label.setBorderColor(Qt::red);
    // Each change paints once and immediately: red colour without a border gives 1, the switch to
    // bsSingle gives 2, and writing the same values again leaves 2.
    QCOMPARE(label.paints, 1);
    label.setBorderStyle(TCLabel::bsSingle);
    QCOMPARE(label.paints, 2);
    label.setBorderStyle(TCLabel::bsSingle);
    label.setBorderColor(Qt::red);
    QCOMPARE(label.paints, 2);
}

// Messages from 0x0400 to 0x83FF count as application-defined; 0x03FF and below and 0x8400 and
// above never reach the handler. A row expects the handler only under Redirect::On, so "on,
// 0x83FF" goes to the handler while "on without handler, 0x0400" and "off with handler, 0x0400" go
// to standard handling.
void PMVVCLTest::messageRange_data() {
    QTest::addColumn<Redirect>("redirect");
    QTest::addColumn<quint32>("msg");
    QTest::addColumn<bool>("toHandler");

    struct Row {
        const char* name;
        std::uint32_t msg;
        bool applicationDefined;
    };
    const Row rows[] = {
        {"0x0000", 0x0000, false},
        {"0x03FF last system message", 0x03FF, false},
        {"0x0400 first user message", 0x0400, true},
        {"0x0401", 0x0401, true},
        {"0x8000 first application message", 0x8000, true},
        {"0x83FF last redirected", 0x83FF, true},
        {"0x8400 first beyond", 0x8400, false},
        {"0xC000 registered message", 0xC000, false},
        {"0xFFFFFFFF", 0xFFFFFFFFu, false},
    };
    const struct {
        const char* name;
        Redirect redirect;
    } configs[] = {
        {"on", Redirect::On},
        {"on without handler", Redirect::OnWithoutHandler},
        {"off with handler", Redirect::OffWithHandler},
    };
    // Every configuration is crossed with every message, giving 3 times 9, i.e. 27 rows.
    for (const auto& config : configs)
        for (const Row& row : rows)
            QTest::addRow("%s, %s", config.name, row.name)
                << config.redirect << quint32(row.msg)
                << (config.redirect == Redirect::On && row.applicationDefined);
}

// A handled message must return kHandlerAnswer, reach the handler once with its WParam 17 and
// LParam -3 unchanged and the label itself as sender, and never reach standard handling. Otherwise
// the answer is 0 and standard handling gets the message once.
void PMVVCLTest::messageRange() {
    QFETCH(Redirect, redirect);
    QFETCH(quint32, msg);
    QFETCH(bool, toHandler);

    HandlerLog log;
    ProbeLabel label;
    // Left without a handler only for OnWithoutHandler, which checks that enabled redirection with
    // no handler falls back to standard handling.
    if (redirect != Redirect::OnWithoutHandler)
        label.setCustomMsgProc(RecordingHandler(log));
    label.setEvokeCustomMsgProc(redirect != Redirect::OffWithHandler);

    const std::int32_t answer = label.Message(msg, 17, -3);

    if (toHandler) {
        QCOMPARE(answer, kHandlerAnswer);
        QCOMPARE(log.received.size(), size_t(1));
        QCOMPARE(log.received[0].Msg, msg);
        QCOMPARE(log.received[0].WParam, 17);
        QCOMPARE(log.received[0].LParam, -3);
        QCOMPARE(log.senders[0], static_cast<QObject*>(&label));
        QVERIFY(label.standard.empty());
    } else {
        QCOMPARE(answer, 0);
        QVERIFY(log.received.empty());
        QCOMPARE(label.standard.size(), size_t(1));
        QCOMPARE(label.standard[0].Msg, msg);
        QCOMPARE(label.standard[0].WParam, 17);
        QCOMPARE(label.standard[0].LParam, -3);
    }
}

// While the label is loading, enabling redirection and setting a handler do not take effect:
// 0x0400 still goes to standard handling. Only Loaded() applies them, after which the handler
// answers.
void PMVVCLTest::redirectionChosenWhenLoadingEnds() {
    HandlerLog log;
    ProbeLabel label;
    label.BeginLoading();
    label.setEvokeCustomMsgProc(true);
    label.setCustomMsgProc(RecordingHandler(log));

    label.Message(0x0400);
    QVERIFY(log.received.empty());
    QCOMPARE(label.standard.size(), size_t(1));

    label.Loaded();
    QCOMPARE(label.Message(0x0400), kHandlerAnswer);
    QCOMPARE(log.received.size(), size_t(1));

    // After loading, a write takes effect at once.
    label.setEvokeCustomMsgProc(false);
    label.Message(0x0400);
    QCOMPARE(log.received.size(), size_t(1));
    QCOMPARE(label.standard.size(), size_t(2));
}

// A window procedure installed from outside takes 0x0010 in place of the standard handling.
void PMVVCLTest::propertyWritesReplaceForeignWindowProc() {
    ProbeLabel label;
    int foreign = 0;
    label.setWindowProc([&foreign](TMessage&) { ++foreign; });
    label.Message(0x0010);
    QCOMPARE(foreign, 1);

    // Rewriting the value it already holds still re-chooses the procedure.
    label.setEvokeCustomMsgProc(false);
    label.Message(0x0010);
    QCOMPARE(foreign, 1);
    QCOMPARE(label.standard.size(), size_t(1));
}

// The domain name is stored and exposed as the Qt property "_DomainName"; setProperty returning
// true shows it is a declared property rather than a dynamic one. Text, border, redirection and
// the rendered pixels must all stay as before.
void PMVVCLTest::domainNameKeptAndNothingElse() {
    TCLabel label;
    Configure(label, QSize(40, 16), QStringLiteral("Do"));
    label.setBorderStyle(TCLabel::bsSingle);
    const QImage before = Render(label);

    label.set_DomainName(QStringLiteral("pmv.example"));
    QCOMPARE(label.DomainName(), QStringLiteral("pmv.example"));
    QCOMPARE(label.property("_DomainName").toString(), QStringLiteral("pmv.example"));
    QVERIFY(label.setProperty("_DomainName", QStringLiteral("other")));
    QCOMPARE(label.DomainName(), QStringLiteral("other"));

    QCOMPARE(label.text(), QStringLiteral("Do"));
    QCOMPARE(label.BorderStyle(), TCLabel::bsSingle);
    QCOMPARE(label.BorderColor(), QColor(Qt::black));
    QCOMPARE(label.EvokeCustomMsgProc(), false);
    QCOMPARE(Render(label), before);
}

// The table requires Up, Left and PageUp to move towards the minimum and Down, Right and PageDown
// towards the maximum. Moves stop at the range ends: PageUp from 5 would give -5 and stops at 1,
// and PageDown from 203 would give 213 and stops at 208.
void PMVVCLTest::trackBarKeys_data() {
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("expected");
    // The tempo bar's settings: 1..208, page size 10.
    QTest::newRow("Up towards the minimum") << 40 << int(Qt::Key_Up) << 39;
    QTest::newRow("Left towards the minimum") << 40 << int(Qt::Key_Left) << 39;
    QTest::newRow("Down towards the maximum") << 40 << int(Qt::Key_Down) << 41;
    QTest::newRow("Right towards the maximum") << 40 << int(Qt::Key_Right) << 41;
    QTest::newRow("PageUp a page towards the minimum") << 40 << int(Qt::Key_PageUp) << 30;
    QTest::newRow("PageDown a page towards the maximum") << 40 << int(Qt::Key_PageDown) << 50;
    QTest::newRow("Home to the minimum") << 40 << int(Qt::Key_Home) << 1;
    QTest::newRow("End to the maximum") << 40 << int(Qt::Key_End) << 208;
    QTest::newRow("Up stops at the minimum") << 1 << int(Qt::Key_Up) << 1;
    QTest::newRow("PageUp stops at the minimum") << 5 << int(Qt::Key_PageUp) << 1;
    QTest::newRow("Down stops at the maximum") << 208 << int(Qt::Key_Down) << 208;
    QTest::newRow("PageDown stops at the maximum") << 203 << int(Qt::Key_PageDown) << 208;
}

// Besides the final value, a key that cannot move the bar must emit no valueChanged, and a move
// must emit exactly once with the new value.
void PMVVCLTest::trackBarKeys() {
    QFETCH(int, start);
    QFETCH(int, key);
    QFETCH(int, expected);

    TCTrackBar bar;
    bar.setRange(1, 208);
    bar.setPageStep(10);
    bar.setValue(start);
    int changes = 0;
    int last = start;
    // The bar is the context object, so the connection ends when the bar is destroyed, before
    // changes and last go out of scope.
    connect(&bar, &QSlider::valueChanged, &bar, [&](int value) {
        ++changes;
        last = value;
    });

    QTest::keyClick(&bar, Qt::Key(key));

    QCOMPARE(bar.value(), expected);
    QCOMPARE(changes, expected == start ? 0 : 1);
    QCOMPARE(last, expected);
}

// Asks the current style where it would draw the handle for a given value; the handle at the
// minimum having the smaller y places the minimum at the top of the vertical bar.
void PMVVCLTest::trackBarMinimumAtTop() {
    // Reaches the style option the slider paints with.
    class Probe : public TCTrackBar {
    public:
        // setValue first, because the style option is filled from the slider's current state.
        QRect handleAt(int value) {
            setValue(value);
            QStyleOptionSlider option;
            initStyleOption(&option);
            return style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
        }
    };
    Probe bar;
    bar.setRange(1, 208);
    // A tall bar gives the handles for 1 and 208 clearly different positions.
    bar.resize(30, 400);
    QCOMPARE(bar.orientation(), Qt::Vertical);
    QVERIFY2(bar.handleAt(1).center().y() < bar.handleAt(208).center().y(),
             "the thumb at the minimum must be above the thumb at the maximum");
}

// A new track bar has range 0 to 10, single step 1, page step 2 and tick interval 1.
void PMVVCLTest::trackBarDefaults() {
    TCTrackBar bar;
    QCOMPARE(bar.minimum(), 0);
    QCOMPARE(bar.maximum(), 10);
    QCOMPARE(bar.value(), 0);
    QCOMPARE(bar.singleStep(), 1);
    QCOMPARE(bar.pageStep(), 2);
    QCOMPARE(bar.tickInterval(), 1);

    // Values outside the range are clamped, as the track bar does with its position.
    bar.setValue(50);
    QCOMPARE(bar.value(), 10);
    bar.setValue(-5);
    QCOMPARE(bar.value(), 0);
}

// QTEST_MAIN creates the application the widgets need and runs every private slot as a test; the
// moc include is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(PMVVCLTest)
#include "PMVVCLTest.moc"
