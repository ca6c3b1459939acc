/*
 * Builds the wake descriptor from a loopback UDP socket that sends datagrams to itself, since
 * WSAPoll() accepts nothing but sockets. Signal() queues one datagram, which makes the socket
 * readable until Drain() has taken them all.
 */
#include <winsock2.h>

#include <stdexcept>
#include <string>

#include "cli/wake_fd.h"

namespace scriv::cli {
namespace {
SOCKET AsSocket(int fd) { return static_cast<SOCKET>(static_cast<std::intptr_t>(fd)); }
}  // namespace

WakeFd::WakeFd() {
  static const bool started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  const SOCKET s =
      started ? WSASocketW(AF_INET, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT)
              : INVALID_SOCKET;
  if (s == INVALID_SOCKET)
    throw std::runtime_error("wake socket: WSA error " + std::to_string(WSAGetLastError()));
  u_long nonBlocking = 1;
  // Drain() reads until recv() fails; on a blocking socket it would hang once the queue is empty.
  ioctlsocket(s, FIONBIO, &nonBlocking);
  // The port stays 0, so the system picks a free one; Signal() asks for it with getsockname().
  sockaddr_in self{};
  self.sin_family = AF_INET;
  self.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(s, reinterpret_cast<sockaddr*>(&self), sizeof self) != 0) {
    closesocket(s);
    throw std::runtime_error("wake socket bind: WSA error " + std::to_string(WSAGetLastError()));
  }
  fd_ = static_cast<int>(static_cast<std::intptr_t>(s));
}

WakeFd::~WakeFd() { closesocket(AsSocket(fd_)); }

void WakeFd::Signal() const {
  sockaddr_in self{};
  int len = sizeof self;
  if (getsockname(AsSocket(fd_), reinterpret_cast<sockaddr*>(&self), &len) != 0) return;
  const char one = 1;
  sendto(AsSocket(fd_), &one, 1, 0, reinterpret_cast<const sockaddr*>(&self), sizeof self);
}

// Each datagram takes one recv(), so three signals count as 3.
std::uint64_t WakeFd::Drain() const {
  std::uint64_t count = 0;
  char buf[16];
  while (recv(AsSocket(fd_), buf, sizeof buf, 0) > 0) ++count;
  return count;
}

int PollFds(pollfd* fds, std::size_t count, int timeoutMs) {
  return WSAPoll(fds, static_cast<ULONG>(count), timeoutMs);
}

}  // namespace scriv::cli
