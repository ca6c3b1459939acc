#pragma once
// The export window.
#include "ui/scriv_window.h"

class TScriv_Export : public ScrivWindow {
  Q_OBJECT
 public:
  explicit TScriv_Export(ScrivWindows& all);
};
