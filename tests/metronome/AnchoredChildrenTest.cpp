// SPDX-License-Identifier: GPL-3.0-or-later
#include <QTest>
#include <QWidget>
#include <memory>

#include "TestSuites.h"
#include "metronome/AnchoredChildren.h"

namespace {
// Fixture: a 200 × 100 design with one 50 × 30 child at 20, 10.
constexpr QSize kDesign(200, 100);
// Its right edge at 70 and bottom at 40 leave gaps of 130 and 60 to the design's right and bottom
// edges, which anchored edges keep.
constexpr QRect kChild(20, 10, 50, 30);
}  // namespace

class AnchoredChildrenTest : public QObject {
    Q_OBJECT

  private slots:
    // Edges travel as int. Example, bottom and right in 300 × 160: x = 300 − 130 − 50 = 120 and y
    // = 160 − 60 − 30 = 70. Shrunk to 150 × 80, the same gaps give −30 and −10. With all four
    // edges in 100 × 50, the width 100 − 20 − 130 = −50 stops at 0.
    void keepsDistancesToAnchoredEdges_data() {
        QTest::addColumn<int>("edges");
        QTest::addColumn<QSize>("parentSize");
        QTest::addColumn<QRect>("expected");

        const int left = Qt::LeftEdge, right = Qt::RightEdge;
        const int top = Qt::TopEdge, bottom = Qt::BottomEdge;
        const QSize wider(300, 160);
        const QSize smaller(150, 80);
        QTest::newRow("top left, grown") << (top | left) << wider << QRect(20, 10, 50, 30);
        QTest::newRow("top right, grown") << (top | right) << wider << QRect(120, 10, 50, 30);
        QTest::newRow("bottom left, grown") << (bottom | left) << wider << QRect(20, 70, 50, 30);
        QTest::newRow("bottom right, grown") << (bottom | right) << wider << QRect(120, 70, 50, 30);
        QTest::newRow("bottom right, shrunk")
            << (bottom | right) << smaller << QRect(-30, -10, 50, 30);
        QTest::newRow("left and right stretch")
            << (top | left | right) << wider << QRect(20, 10, 150, 30);
        QTest::newRow("all four stretch")
            << (top | bottom | left | right) << wider << QRect(20, 10, 150, 90);
        QTest::newRow("all four, shrunk past nothing")
            << (top | bottom | left | right) << QSize(100, 50) << QRect(20, 10, 0, 0);
        // Centre 45, 25 of 200 × 100 lies at 67.5, 40 of 300 × 160.
        QTest::newRow("no anchor keeps its centre in proportion")
            << 0 << wider << QRect(43, 25, 50, 30);
    }

    // Each row builds its own window and anchors, so no geometry carries over between rows.
    void keepsDistancesToAnchoredEdges() {
        QFETCH(int, edges);
        QFETCH(QSize, parentSize);
        QFETCH(QRect, expected);

        // The parent is a child of a shown window, so its resizes are delivered at once.
        QWidget window;
        auto* parent = new QWidget(&window);
        parent->setGeometry(QRect(QPoint(0, 0), kDesign));
        auto* child = new QWidget(parent);
        child->setGeometry(kChild);
        // The recorded gaps are measured against this design size, which here equals the parent's
        // starting size.
        auto* anchors = new TAnchoredChildren(parent, kDesign);
        anchors->Anchor(child, Qt::Edges(edges));
        window.resize(400, 300);
        window.show();

        parent->resize(parentSize);
        QCOMPARE(child->geometry(), expected);
        // Back to the design size, back to the design geometry: nothing accumulates.
        parent->resize(kDesign);
        QCOMPARE(child->geometry(), kChild);
    }

    // A child deleted after being anchored must be skipped on the next resize, and the other child
    // must still follow.
    void toleratesADeletedChild() {
        QWidget window;
        auto* parent = new QWidget(&window);
        parent->setGeometry(QRect(QPoint(0, 0), kDesign));
        auto* gone = new QWidget(parent);
        auto* kept = new QWidget(parent);
        kept->setGeometry(kChild);
        auto* anchors = new TAnchoredChildren(parent, kDesign);
        anchors->Anchor(gone, Qt::RightEdge);
        anchors->Anchor(kept, Qt::RightEdge);
        window.show();

        delete gone;
        parent->resize(300, 100);
        // The kept child keeps its 130-pixel right gap: 300 − 130 − 50 = 120.
        QCOMPARE(kept->geometry(), QRect(120, 10, 50, 30));
    }
};

// Creates a new instance of this test object for the caller to run and own.
std::unique_ptr<QObject> MakeAnchoredChildrenTest() {
    return std::make_unique<AnchoredChildrenTest>();
}

#include "AnchoredChildrenTest.moc"
