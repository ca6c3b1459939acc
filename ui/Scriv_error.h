#pragma once
// The error list: error and activity lines from any part of the program.
#include <QListWidget>
#include <string>

#include "ui/scriv_window.h"

class TScriv_ErrWnd : public ScrivWindow {
  Q_OBJECT
 public:
  explicit TScriv_ErrWnd(ScrivWindows& all);

  void AddLine(const std::string& line);
  QStringList Lines() const;

  void ErrListClick();     // all lines, joined by CR LF, to the clipboard
  void ErrListDblClick();  // empties the list

  QListWidget* ErrList;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};
