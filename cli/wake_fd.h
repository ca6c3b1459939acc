#pragma once
// What the command line's event loop waits on: descriptors that become readable. On Linux an
// eventfd and poll(); on Windows a UDP socket on 127.0.0.1 that is sent a byte, and WSAPoll(),
// which waits on sockets only (the listener set's wake descriptor is such a socket too).
#include <cstddef>
#include <cstdint>

#ifdef _WIN32
#include <winsock2.h>
#else
#include <poll.h>
#endif

namespace scriv::cli {

class WakeFd {
 public:
  // Throws std::runtime_error when the descriptor cannot be made.
  WakeFd();
  ~WakeFd();
  WakeFd(const WakeFd&) = delete;
  WakeFd& operator=(const WakeFd&) = delete;
  int fd() const { return fd_; }
  // Makes the descriptor readable; safe from any thread.
  void Signal() const;
  // Makes it unreadable again; how many signals came (at least 1 when any).
  std::uint64_t Drain() const;

 private:
  int fd_ = -1;
};

// An entry that waits for the descriptor to become readable.
inline pollfd Readable(int fd) {
  pollfd p{};
#ifdef _WIN32
  p.fd = static_cast<SOCKET>(static_cast<std::intptr_t>(fd));
#else
  p.fd = fd;
#endif
  p.events = POLLIN;
  return p;
}

// poll() over the entries; the number that are ready, 0 on time-out, < 0 on error.
int PollFds(pollfd* fds, std::size_t count, int timeoutMs);

}  // namespace scriv::cli
