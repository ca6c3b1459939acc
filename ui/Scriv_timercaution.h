#pragma once
// The timer caution: shown, not modal, whenever an elapsed time comes out negative.
#include <QPlainTextEdit>

#include "ui/scriv_window.h"

class TScriv_Cautoin : public ScrivWindow {
  Q_OBJECT
 public:
  explicit TScriv_Cautoin(ScrivWindows& all);
  static QStringList Texts();
  void ShowCaution() { ShowRestore(); }

  QPlainTextEdit* Memo1;
};
