#pragma once
#include <QWidget>
class T_frmKbdHint : public QWidget {
    Q_OBJECT
  public:
    explicit T_frmKbdHint(QWidget* owner);
};
