#pragma once
// The timeline view of the replay log.
#include "ui/scriv_window.h"

class TViewData : public ScrivWindow {
  Q_OBJECT
 public:
  explicit TViewData(ScrivWindows& all);
};
