#pragma once
// The file properties of the loaded log: one row per header record.
#include <QPushButton>
#include <QTableWidget>

#include "ui/scriv_window.h"

namespace scriv {
class KeyValueList;
}

class TFileProp : public ScrivWindow {
  Q_OBJECT
 public:
  explicit TFileProp(ScrivWindows& all);

  // Fills PropList from the replay loader's list (after every load).
  void ShowProperties(const scriv::KeyValueList& props);
  void OKClick();

  QTableWidget* PropList;
  QPushButton* OK;
};
