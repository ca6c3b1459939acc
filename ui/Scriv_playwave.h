#pragma once
// Voice playback, by itself or through the sound engine.
#include <QCheckBox>

#include "ui/scriv_window.h"

class TPlayVoice : public ScrivWindow {
  Q_OBJECT
 public:
  explicit TPlayVoice(ScrivWindows& all);

  // The choice to play with the data is the recorder's to read (RecorderSession).
  void PlayWithDataClick();
  // Switching the external engine off shuts the link to it down.
  void UseDLLClick() {}
  // At the program's close: the external engine is switched off (UseDLL unticked, its
  // handler run once).
  void ReleaseExternalEngine();

  bool settingsLoaded() const { return settingsLoaded_; }
  void setSettingsLoaded(bool v) { settingsLoaded_ = v; }

  QCheckBox* PlayWithData;
  QCheckBox* UseDLL;

 private:
  bool settingsLoaded_ = false;
};
