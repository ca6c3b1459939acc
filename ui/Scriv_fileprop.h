#pragma once
// The file properties of the loaded log.
#include "ui/scriv_window.h"

class TFileProp : public ScrivWindow {
  Q_OBJECT
 public:
  explicit TFileProp(ScrivWindows& all);
};
