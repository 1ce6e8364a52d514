// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Anchors for absolutely placed children: each child keeps the distances to the parent's edges
// it is anchored to that it had when the parent had its design size. Qt's layouts cover docked
// panels, not this.
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>
#include <vector>

class TAnchoredChildren : public QObject {
    Q_OBJECT

  public:
    // `designSize` is the parent size for which the children's current geometry was laid out.
    // The helper belongs to the parent and places the children whenever it is resized. GUI
    // thread, as everything here.
    TAnchoredChildren(QWidget* parent, QSize designSize);

    // Takes the child's current geometry as its design geometry. On each axis: anchored to both
    // edges it stretches, to one edge it keeps that distance, to none it keeps its centre at the
    // same fraction of the parent.
    void Anchor(QWidget* child, Qt::Edges edges);
    // Places every child for the parent's current size.
    void Apply();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    struct Entry {
        QPointer<QWidget> child;
        Qt::Edges edges;
        QRect design;
    };

    QWidget* parent_;
    QSize designSize_;
    std::vector<Entry> entries_;
};
