#pragma once
#include <QDialog>
class T_frmOptions : public QDialog {
    Q_OBJECT
  public:
    explicit T_frmOptions(QWidget* owner);
};
