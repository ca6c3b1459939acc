// Stop requests on Windows: the console's Ctrl+C (as SIGINT), Ctrl+Break and closing the
// console (as SIGTERM), taken by a console control handler. The first makes the descriptor
// readable; a second ends the process at once, as on Linux.
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <signal.h>

#include "cli/stop_signals.h"
#include "cli/wake_fd.h"
#include "core/atomic_file.h"

namespace scriv::cli {

namespace {
std::unique_ptr<WakeFd> g_wake;
std::atomic<int> g_stopSignals{0};
std::atomic<int> g_lastSignal{0};

BOOL WINAPI OnConsoleControl(DWORD type) {
  const int sig = type == CTRL_C_EVENT ? SIGINT : SIGTERM;
  if (g_stopSignals.fetch_add(1) >= 1) {
    std::fputs("scrivlog-cli: stopped again: ended without saving\n", stderr);
    RemoveUnfinishedTemporaryFiles();
    ExitProcess(static_cast<UINT>(128 + sig));
  }
  g_lastSignal = sig;
  if (g_wake) g_wake->Signal();
  // Closing the console ends the process when the handler returns: give the command time to
  // stop and save first.
  if (type == CTRL_CLOSE_EVENT) Sleep(5000);
  return TRUE;
}
}  // namespace

StopSignals::StopSignals() {
  g_wake = std::make_unique<WakeFd>();
  g_stopSignals = 0;
  g_lastSignal = 0;
  SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

StopSignals::~StopSignals() {
  SetConsoleCtrlHandler(OnConsoleControl, FALSE);
  g_wake.reset();
}

int StopSignals::fd() const { return g_wake->fd(); }

int StopSignals::Wait(int ms) {
  pollfd p = Readable(fd());
  if (PollFds(&p, 1, ms) <= 0 || !(p.revents & POLLIN)) return 0;
  return g_wake->Drain() > 0 ? g_lastSignal.load() : 0;
}

}  // namespace scriv::cli
