#include "replay/voice_formulas.h"

#include <cstdio>

namespace scriv {

int PlayerSpeed(int replaySpeed, int voiceSpeed) {
  // s × v × 1000 = replaySpeed × voiceSpeed / 10.
  return static_cast<int>(static_cast<std::int64_t>(replaySpeed) * voiceSpeed / 10);
}

std::string EngineSpeedText(int replaySpeed, int voiceSpeed) {
  // s × v in ten-thousandths, written as a decimal without trailing zeros.
  std::int64_t n = static_cast<std::int64_t>(replaySpeed) * voiceSpeed;
  const bool negative = n < 0;
  if (negative) n = -n;
  std::string text = std::to_string(n / 10000);
  std::int64_t frac = n % 10000;
  if (frac != 0) {
    std::string digits = std::to_string(frac);
    digits.insert(0, 4 - digits.size(), '0');
    while (!digits.empty() && digits.back() == '0') digits.pop_back();
    text += "." + digits;
  }
  return negative ? "-" + text : text;
}

std::int64_t EnginePosition(const ReplayView& replay, int voiceSpeed, int startSeconds) {
  if (!replay.playing) return startSeconds;
  // trunc(P × v + S0) with P, S0 whole: trunc(P × voiceSpeed / 100) + S0.
  const std::int64_t scaled = static_cast<std::int64_t>(replay.playPos) * voiceSpeed;
  return scaled / 100 + startSeconds;  // both are never negative
}

std::int64_t PlayerPositionMs(const ReplayView& replay, int voiceSpeed, int startSeconds) {
  if (!replay.playing) return static_cast<std::int64_t>(startSeconds) * 1000;
  // (S0 + P) × 1000 × voiceSpeed / 100, exact.
  return (static_cast<std::int64_t>(startSeconds) + replay.playPos) * 10 * voiceSpeed;
}

std::string VoiceTimeText(std::int64_t seconds) {
  if (seconds < 0) seconds = 0;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
  return buf;
}

}  // namespace scriv
