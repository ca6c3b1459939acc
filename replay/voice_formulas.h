#pragma once
// The voice player's speeds and positions. Speeds are percents as the speed bars hold them
// (s: the Replay window's, v: the voice window's); positions are whole seconds (P: the replay
// position, S0: the start position in the voice file). Everything is exact integer arithmetic:
// the ratios are hundredths, so the truncations below never lose to a rounding error.
#include <cstdint>
#include <string>

namespace scriv {

// What the voice player reads of the replay when it acts.
struct ReplayView {
  int speed = 100;       // replay speed in percent (s × 100)
  int playPos = 0;       // replay position in seconds (P)
  bool playing = false;  // the replay's playing flag
};

// The in-process player's speed in thousandths: trunc(s × v × 1000).
int PlayerSpeed(int replaySpeed, int voiceSpeed);
// The sound engine's speed ratio s × v as the shortest decimal text ("1", "0.85", "1.2").
std::string EngineSpeedText(int replaySpeed, int voiceSpeed);
// The sound engine's position in seconds of the file: trunc(P × v + S0) while replaying, else S0.
std::int64_t EnginePosition(const ReplayView& replay, int voiceSpeed, int startSeconds);
// The in-process player's position in ms: trunc((S0 + P) × 1000 × v) while replaying, else
// trunc(S0 × 1000).
std::int64_t PlayerPositionMs(const ReplayView& replay, int voiceSpeed, int startSeconds);
// "%02d:%02d:%02d" of whole seconds (negative counts as 0).
std::string VoiceTimeText(std::int64_t seconds);

}  // namespace scriv
