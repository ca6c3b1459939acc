#pragma once
// IP forwarding: the mapping of source addresses in the data to the addresses sent now.
#include <QCheckBox>
#include <QPushButton>
#include <QTableWidget>

#include "ui/scriv_window.h"

class TScv_Fwd : public ScrivWindow {
  Q_OBJECT
 public:
  explicit TScv_Fwd(ScrivWindows& all);

  void EnabledFwdClick() {}
  void ListLockClick() {}
  void Button1Click() {}

  QTableWidget* FwdList;
  QCheckBox* EnabledFwd;
  QCheckBox* ListLock;
  QPushButton* Button1;
};
