// SPDX-License-Identifier: GPL-3.0-or-later
#include "metronome/AnchoredChildren.h"

#include <QEvent>
#include <algorithm>
#include <cmath>

namespace {

struct Span {
    int start;
    int length;
};

// Places one axis of a child. With design start 10, length 20, design parent 100 and parent 200:
// both edges give start 10, length 120; the near edge alone keeps 10 and 20; the far edge alone
// gives 110 and 20; neither scales the centre from 20 to 40, so start 30.
Span Place(Span design, int designParent, int parent, bool nearEdge, bool farEdge) {
    const int growth = parent - designParent;
    if (nearEdge && farEdge) return {design.start, std::max(0, design.length + growth)};
    if (nearEdge) return design;
    if (farEdge) return {design.start + growth, design.length};
    // A zero design size would divide by zero, so the child keeps its design span.
    if (designParent <= 0) return design;
    const double centre = (design.start + design.length / 2.0) * parent / designParent;
    return {int(std::lround(centre - design.length / 2.0)), design.length};
}

}  // namespace

TAnchoredChildren::TAnchoredChildren(QWidget* parent, QSize designSize)
    : QObject(parent), parent_(parent), designSize_(designSize) {
    parent_->installEventFilter(this);
}

void TAnchoredChildren::Anchor(QWidget* child, Qt::Edges edges) {
    // The geometry is read now, so anchor each child while the parent still has its design size.
    entries_.push_back({child, edges, child->geometry()});
}

void TAnchoredChildren::Apply() {
    const QSize size = parent_->size();
    for (const Entry& entry : entries_) {
        // The QPointer turns null once the child is deleted, and its entry is then skipped.
        if (entry.child == nullptr) continue;
        const Span x =
            Place({entry.design.x(), entry.design.width()}, designSize_.width(), size.width(),
                  entry.edges.testFlag(Qt::LeftEdge), entry.edges.testFlag(Qt::RightEdge));
        const Span y =
            Place({entry.design.y(), entry.design.height()}, designSize_.height(), size.height(),
                  entry.edges.testFlag(Qt::TopEdge), entry.edges.testFlag(Qt::BottomEdge));
        entry.child->setGeometry(x.start, y.start, x.length, y.length);
    }
}

bool TAnchoredChildren::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parent_ && event->type() == QEvent::Resize) Apply();
    return QObject::eventFilter(watched, event);
}
