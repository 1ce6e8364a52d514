// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Test fixture: a named child of a window, or the end of the test program with that name (a
// renamed control is a broken test, not a null pointer to crash on later).
#include <QObject>
#include <QString>
#include <QtGlobal>

template <typename T>
T* FindChild(const QObject* parent, const QString& name) {
    T* child = parent->findChild<T*>(name);
    if (child == nullptr) qFatal("no %s in %s", qPrintable(name), parent->metaObject()->className());
    return child;
}
