#pragma once
// The recording options: marks and the comment list of new recordings.
#include "ui/scriv_window.h"

class TRecOp : public ScrivWindow {
  Q_OBJECT
 public:
  explicit TRecOp(ScrivWindows& all);
};
