#include "replay/voice_control.h"

#include "replay/voice_protocol.h"

namespace scriv {

void VoiceControl::SendToEngines(const std::string& datagram) {
  if (!send_) return;  // a failed send is ignored: the ready check repeats
  if (remotePlay)
    send_(datagram, kSoundEngineBroadcastAddress, true);
  else
    send_(datagram, kSoundEngineLocalAddress, false);
}

void VoiceControl::SendToLocalEngine(const std::string& datagram) {
  if (send_) send_(datagram, kSoundEngineLocalAddress, false);
}

void VoiceControl::Preview(const ReplayView& replay) {
  enginePlaying_ = true;
  if (useEngine) {
    SendToEngines(EnginePitchCommand(EngineSpeedText(100, voiceSpeed)));
    SendToEngines(EngineSetPosCommand(startSeconds));
    SendToEngines(EnginePlayCommand(handle));
  } else if (player_) {
    player_->SetSpeed(PlayerSpeed(replay.speed, voiceSpeed));
    player_->SeekMs(static_cast<std::int64_t>(startSeconds) * 1000);
    player_->Play();
  }
}

void VoiceControl::PlayWithData(const ReplayView& replay) {
  enginePlaying_ = true;
  if (useEngine) {
    SendToEngines(EnginePitchCommand(EngineSpeedText(replay.speed, voiceSpeed)));
    SendToEngines(EngineSetPosCommand(EnginePosition(replay, voiceSpeed, startSeconds)));
    SendToEngines(EnginePlayCommand(handle));
    SendToEngines(EngineGetStartPosCommand());
  } else if (player_) {
    player_->SeekMs(PlayerPositionMs(replay, voiceSpeed, startSeconds));
    player_->SetSpeed(PlayerSpeed(replay.speed, voiceSpeed));
    player_->Play();
  }
}

void VoiceControl::Stop(const ReplayView& replay) {
  enginePlaying_ = false;
  if (useEngine) {
    SendToEngines(EngineStopCommand());
    SendToEngines(EngineSetPosCommand(EnginePosition(replay, voiceSpeed, startSeconds)));
  } else if (player_) {
    player_->Stop();
    player_->SetSpeed(PlayerSpeed(replay.speed, voiceSpeed));
    player_->SeekMs(PlayerPositionMs(replay, voiceSpeed, startSeconds));
  }
}

void VoiceControl::ApplyStartPosition(const ReplayView& replay) {
  if (useEngine)
    SendToEngines(EngineSetPosCommand(EnginePosition(replay, voiceSpeed, startSeconds)));
  else if (player_)
    player_->SeekMs(PlayerPositionMs(replay, voiceSpeed, startSeconds));
}

void VoiceControl::ApplySpeed(const ReplayView& replay) {
  if (useEngine)
    SendToEngines(EnginePitchCommand(EngineSpeedText(replay.speed, voiceSpeed)));
  else if (player_)
    player_->SetSpeed(PlayerSpeed(replay.speed, voiceSpeed));
}

void VoiceControl::OpenInEngine(const std::string& path) {
  SendToEngines(EngineOpenCommand(path));
  SendToEngines(EngineGetLenCommand());
}

void VoiceControl::SendReadyCheck() { SendToEngines(EngineReadyCommand()); }

void VoiceControl::Close() {
  enginePlaying_ = false;
  if (useEngine)
    SendToLocalEngine(EngineCloseCommand());
  else if (player_)
    player_->Close();
}

void VoiceControl::SendQuit() { SendToLocalEngine(EngineQuitCommand()); }

}  // namespace scriv
