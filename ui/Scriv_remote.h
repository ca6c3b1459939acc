#pragma once
// The remote-start window for one-person input.
#include "ui/scriv_window.h"

class TScriv_Remo : public ScrivWindow {
  Q_OBJECT
 public:
  explicit TScriv_Remo(ScrivWindows& all);
};
