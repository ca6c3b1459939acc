#pragma once
// Voice playback, by itself or through the sound engine.
#include <QCheckBox>

#include "ui/scriv_window.h"

class TPlayVoice : public ScrivWindow {
  Q_OBJECT
 public:
  explicit TPlayVoice(ScrivWindows& all);

  void PlayWithDataClick() {}
  // Switching the external engine off shuts the link to it down.
  void UseDLLClick() {}

  bool settingsLoaded() const { return settingsLoaded_; }
  void setSettingsLoaded(bool v) { settingsLoaded_ = v; }

  QCheckBox* PlayWithData;
  QCheckBox* UseDLL;

 private:
  bool settingsLoaded_ = false;
};
