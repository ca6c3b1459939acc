#pragma once
// The about box.
#include "ui/scriv_window.h"

class TForm2 : public ScrivWindow {
  Q_OBJECT
 public:
  explicit TForm2(ScrivWindows& all);
};
