// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/WinUtils.h"

#include <cstddef>

TWinUtility::TWinUtility(QObject* iOwner) : QObject(iOwner) {}

const QString& TWinUtility::Text(int iIndex) const {
    // A negative index casts to a huge size_t, so at() rejects it like any index past the last
    // text.
    return texts_.at(static_cast<std::size_t>(iIndex));
}

void TWinUtility::setText(int iIndex, const QString& value) {
    texts_.at(static_cast<std::size_t>(iIndex)) = value;
}
