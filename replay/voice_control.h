#pragma once
// The voice player's operations, apart from its window: preview, playback with the data, stop,
// start position and speed, in both modes (the in-process player, or the sound engine driven
// by datagrams), and the handling of the engine's replies. The window holds the controls and
// hands their values in; the player and the datagram sender are injected.
#include <cstdint>
#include <functional>
#include <string>

#include "replay/voice_formulas.h"

namespace scriv {

// The in-process player (where the system's media control interface stood). Positions in ms,
// speeds in thousandths (1000 = normal).
class VoicePlayer {
 public:
  virtual ~VoicePlayer() = default;
  // Opens a file for playing; false (and the reason in *error) when it cannot be played.
  virtual bool Open(const std::string& path, std::string* error) = 0;
  virtual void Close() = 0;
  virtual bool IsOpen() const = 0;
  virtual std::int64_t LengthMs() const = 0;  // 0 when unknown
  virtual void SetSpeed(int thousandths) = 0;
  virtual void SeekMs(std::int64_t ms) = 0;
  virtual void Play() = 0;
  virtual void Stop() = 0;
};

// One datagram to the sound engine's command port: the address and the broadcast option.
using EngineSendFn =
    std::function<void(const std::string& datagram, const std::string& address, bool broadcast)>;

class VoiceControl {
 public:
  VoiceControl(VoicePlayer& player, EngineSendFn send) : player_(&player), send_(std::move(send)) {}
  // Without a player until setPlayer: the player's steps are skipped.
  explicit VoiceControl(EngineSendFn send) : send_(std::move(send)) {}
  // Plays through another player from now on.
  void setPlayer(VoicePlayer& player) { player_ = &player; }

  // ---- State the window's controls set ----
  bool useEngine = false;   // UseDLL
  bool remotePlay = false;  // RemotePlay
  int voiceSpeed = 100;     // PlaySpeed (percent)
  int startSeconds = 0;     // SelLen (S0)
  int handle = 0;           // what the play command carries: where positions are reported
  bool enginePlaying() const { return enginePlaying_; }
  void clearEnginePlaying() { enginePlaying_ = false; }

  // ---- Operations ----
  // Preview (PlayClick): at v alone (engine) or s × v (player), from S0.
  void Preview(const ReplayView& replay);
  // Playback with the data (Play2Click).
  void PlayWithData(const ReplayView& replay);
  // Stop (StopClick): stops and sets the position where playback with the data would start.
  void Stop(const ReplayView& replay);
  // The start position changed (SelLenChange): the position command or the seek of Stop.
  void ApplyStartPosition(const ReplayView& replay);
  // The speed changed (PlaySpeedChange).
  void ApplySpeed(const ReplayView& replay);
  // Opening a file: the open command and the length request to the engine (both modes).
  void OpenInEngine(const std::string& path);
  // The ready check (Timer1).
  void SendReadyCheck();
  // Closing the file: engine-playing cleared; the player closes, or the engine gets the close
  // command (to the local engine).
  void Close();
  // The quit command, always to the local engine.
  void SendQuit();

  // To the local engine, or with RemotePlay by broadcast to every engine on the segment.
  void SendToEngines(const std::string& datagram);
  void SendToLocalEngine(const std::string& datagram);

 private:
  VoicePlayer* player_ = nullptr;
  EngineSendFn send_;
  bool enginePlaying_ = false;
};

}  // namespace scriv
