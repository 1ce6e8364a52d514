// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// TWinUtility: the library's window-utility component. It keeps a number, seven texts and a
// flag for the windows that use it; nothing in these programs reads or writes them yet, so
// they stay as construction leaves them (0, empty, false). GUI thread, like any QObject
// living there.
#include <QObject>
#include <QString>
#include <array>

class TWinUtility : public QObject {
    Q_OBJECT

public:
    static constexpr int kTextCount = 7;

    explicit TWinUtility(QObject* iOwner = nullptr);

    int Number() const { return number_; }
    void setNumber(int value) { number_ = value; }
    // iIndex 0..kTextCount-1; std::out_of_range otherwise.
    const QString& Text(int iIndex) const;
    void setText(int iIndex, const QString& value);
    bool Flag() const { return flag_; }
    void setFlag(bool value) { flag_ = value; }

private:
    int number_ = 0;
    std::array<QString, kTextCount> texts_;
    bool flag_ = false;
};
