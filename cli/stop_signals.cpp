/*
 * Turns SIGINT and SIGTERM into bytes in a pipe that a loop can poll while a StopSignals object
 * lives. Pipe and counter are global because a handler is given no object, so one StopSignals may
 * exist at a time.
 */
#include "cli/stop_signals.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include "core/atomic_file.h"

namespace scriv::cli {

namespace {
// Self-pipe: the handler only writes one byte, the number of the signal; the loop sees the
// read end become readable.
int g_signalPipe[2] = {-1, -1};
std::atomic<int> g_stopSignals{0};

extern "C" void OnStopSignal(int sig) {
  // fetch_add() returns the count before this signal: 0 for the first, 1 or more for a repeat,
  // which exits with 128 + 2 = 130 on SIGINT.
  if (g_stopSignals.fetch_add(1) >= 1) {
    static const char kText[] = "scrivlog-cli: stopped again: ended without saving\n";
    [[maybe_unused]] const ssize_t w = ::write(STDERR_FILENO, kText, sizeof kText - 1);
    RemoveUnfinishedTemporaryFiles();
    ::_exit(128 + sig);
  }
  // The interrupted code may be about to read errno, which write() can change.
  const int saved = errno;
  const char byte = static_cast<char>(sig);
  [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &byte, 1);
  errno = saved;
}
}  // namespace

StopSignals::StopSignals() {
  if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
    throw std::runtime_error(std::string("cannot create the signal pipe: ") + std::strerror(errno));
  g_stopSignals = 0;
  struct sigaction sa {};
  sa.sa_handler = OnStopSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  ::sigaction(SIGINT, &sa, &oldInt_);
  ::sigaction(SIGTERM, &sa, &oldTerm_);
}

// The old actions return before the pipe closes, so no later signal writes to a closed descriptor.
StopSignals::~StopSignals() {
  ::sigaction(SIGINT, &oldInt_, nullptr);
  ::sigaction(SIGTERM, &oldTerm_, nullptr);
  ::close(g_signalPipe[0]);
  ::close(g_signalPipe[1]);
  g_signalPipe[0] = g_signalPipe[1] = -1;
}

int StopSignals::fd() const { return g_signalPipe[0]; }

int StopSignals::Wait(int ms) {
  pollfd p{fd(), POLLIN, 0};
  if (::poll(&p, 1, ms) <= 0 || !(p.revents & POLLIN)) return 0;
  char byte = 0;
  return ::read(fd(), &byte, 1) == 1 ? static_cast<unsigned char>(byte) : 0;
}

}  // namespace scriv::cli
