#pragma once
// Voice playback, by itself (Qt Multimedia) or through the sound engine (Scriv_sound), in step
// with the replay and the recording. The operations are replay/voice_control.h's; the window
// holds the controls, the engine's link and the player.
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <memory>
#include <string>

#include "replay/voice_control.h"
#include "ui/scriv_window.h"

namespace scriv {
class DatagramSender;
class SoundEngineLink;
}  // namespace scriv

class TPlayVoice : public ScrivWindow {
  Q_OBJECT
 public:
  explicit TPlayVoice(ScrivWindows& all);
  ~TPlayVoice() override;  // FormDestroy

  // ---- Wiring ----
  // The socket the engine's commands go through (the main window's UDP client).
  void SetSender(scriv::DatagramSender* sender) { sender_ = sender; }
  // Plays through this player instead of Qt Multimedia (tests).
  void UsePlayer(std::unique_ptr<scriv::VoicePlayer> player);
  // The engine's link (created on first use): its program, arguments and position socket.
  scriv::SoundEngineLink& EngineLink();

  // ---- Handlers ----
  // withSender: the user clicked (file dialog); without: the file name is already set
  // (the loader, the Lua function OpenSoundFile).
  void LoadFileClick(bool withSender = true);
  void PlayClick();
  void Play2Click();
  void StopClick();
  void SelLenChange();
  void PlaySpeedChange();
  void Button4Click();
  void Button5Click();
  void Button7Click();
  void PlayWithDataClick();
  void UseDLLClick();
  void RemotePlayClick();
  void Timer1Timer();
  // A datagram of the engine on the reply port (the listener set's LinkageWavelet).
  void LinkageWaveletUDPRead(const std::string& bytes);
  // A position report of the engine (hundredths of a second).
  void EnginePositionReported(std::int64_t hundredths);

  // ---- Operations for the loader and the scripting host ----
  // Opens this file (the loader's header record, OpenSoundFile).
  void OpenSoundFile(const std::string& path);
  // Closes the file (CloseSoundFile): engine mode restarts the engine.
  void CloseSoundFile();
  // At the program's close: the external engine is switched off (UseDLL unticked, its
  // handler run once).
  void ReleaseExternalEngine();

  // ---- State ----
  // The open file's name as ViewFileName shows it.
  std::string FileName() const;
  bool EnginePlaying() const { return control_.enginePlaying(); }
  std::int64_t EnginePosition() const { return enginePosition_; }
  bool settingsLoaded() const { return settingsLoaded_; }
  void setSettingsLoaded(bool v) { settingsLoaded_ = v; }

  // ---- Controls ----
  QPushButton* LoadFile;
  QLabel* ViewFileName;
  QPushButton* Play;
  QPushButton* Stop;
  QPushButton* Play2;  // hidden: the replay and the recording start it
  QCheckBox* PlayWithData;
  QCheckBox* UseDLL;
  QCheckBox* RemotePlay;
  QSlider* SelLen;
  QLabel* PlayTime;
  QSlider* PlaySpeed;
  QLabel* SpeedPercent;
  QPushButton* Button4;
  QPushButton* Button5;
  QPushButton* Button7;
  QLabel* PlayPosStr;
  QLabel* PlayPosLabel;
  QLabel* Status;  // what went wrong with the last file or playback
  QTimer* Timer1;

 private:
  scriv::ReplayView Replay() const;
  scriv::VoicePlayer& Player();
  // The operations' state from the controls.
  void SyncControl();
  void SendToEngine(const std::string& datagram, const std::string& address, bool broadcast);
  void ShowFileName(const std::string& name);
  // Opens path in the player; false when it cannot be played (Status says why).
  bool OpenInPlayer(const std::string& path);
  // The engine start of UseDLLClick (steps 1 to 3).
  void StartEngine();

  scriv::DatagramSender* sender_ = nullptr;
  std::unique_ptr<scriv::VoicePlayer> player_;
  std::unique_ptr<scriv::SoundEngineLink> link_;
  scriv::VoiceControl control_;
  std::string dialogFileName_;  // OpenDialog1's file name
  std::int64_t enginePosition_ = 0;
  bool settingsLoaded_ = false;
};
