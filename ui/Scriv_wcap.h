#pragma once
// The display window capture: freeze the screen and draw on it.
#include "ui/scriv_window.h"

class TScrivW : public ScrivWindow {
  Q_OBJECT
 public:
  explicit TScrivW(ScrivWindows& all);
};
