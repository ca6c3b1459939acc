#pragma once
// The input monitor: what each typist is typing at this moment.
#include "ui/scriv_window.h"

class TScv_Mon : public ScrivWindow {
  Q_OBJECT
 public:
  explicit TScv_Mon(ScrivWindows& all);
};
