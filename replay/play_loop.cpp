#include "replay/play_loop.h"

#include <algorithm>

#include "core/capture_log.h"
#include "replay/replay_engine.h"

namespace scriv {

void RunPlayLoop(ReplayEngine& engine, const std::atomic<bool>* stop,
                 std::function<void(std::int64_t)> sleepUntil, std::int64_t pollNs) {
  if (!sleepUntil) sleepUntil = SleepUntilSteady;
  while (engine.playing()) {
    if (stop && stop->load()) {
      engine.VStopClick();
      break;
    }
    const auto deadline = engine.NextDeadline();
    if (!deadline) break;
    const std::int64_t now = engine.clock().nowNanoseconds();
    // Never sleep past a poll of the stop request; a deadline already passed runs at once.
    if (*deadline > now) sleepUntil(stop ? std::min(*deadline, now + pollNs) : *deadline);
    engine.RunDue();
  }
}

}  // namespace scriv
