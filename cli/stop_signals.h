#pragma once
// SIGINT and SIGTERM (on Windows the console's Ctrl+C, Ctrl+Break and close) for the commands that
// run until stopped (record, capture, replay), as a descriptor that becomes readable: the first
// asks the command to stop (and, where it records, to save). A second one ends the process at once,
// whatever it is doing (one line on stderr, exit 130 or 143, nothing saved).
#include <signal.h>

namespace scriv::cli {

class StopSignals {
 public:
  StopSignals();
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;
  // Readable once a stop signal came.
  int fd() const;
  // Waits up to ms milliseconds for a stop signal; the signal that came, or 0.
  int Wait(int ms);

 private:
#ifndef _WIN32
  struct sigaction oldInt_ {
  }, oldTerm_{};
#endif
};

}  // namespace scriv::cli
