/*
 * Implements the wake descriptor with an eventfd, a counter kept by the kernel that polls as
 * readable while it is above zero.
 */
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include "cli/wake_fd.h"

namespace scriv::cli {

WakeFd::WakeFd() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (fd_ < 0) throw std::runtime_error(std::string("eventfd: ") + std::strerror(errno));
}

WakeFd::~WakeFd() { ::close(fd_); }

void WakeFd::Signal() const {
  const std::uint64_t one = 1;
  [[maybe_unused]] const auto n = ::write(fd_, &one, sizeof one);
}

// One read returns the whole count and resets it: three signals give 3, and a further call finds
// nothing and gives 0.
std::uint64_t WakeFd::Drain() const {
  std::uint64_t count = 0;
  return ::read(fd_, &count, sizeof count) == sizeof count ? count : 0;
}

int PollFds(pollfd* fds, std::size_t count, int timeoutMs) { return ::poll(fds, count, timeoutMs); }

}  // namespace scriv::cli
