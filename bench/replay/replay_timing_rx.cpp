// Receiver of the replay timing benchmark: counts datagrams "seq,<n>" on one UDP port and
// writes "<n> <arrival steady-clock ns>" per datagram. The arrival time is the kernel's receive
// stamp (SO_TIMESTAMPNS, wall clock) moved to the steady clock with the offset between the two
// clocks read right after the datagram is taken, so the receiver's own wake-up delay is not
// counted as lateness of the sender. Ends when `expected` datagrams have come
// or nothing has come for `idle` seconds after the first one.
// usage: replay_timing_rx PORT EXPECTED IDLE_SECONDS OUT_FILE
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s PORT EXPECTED IDLE_SECONDS OUT_FILE\n", argv[0]);
    return 2;
  }
  const int port = std::atoi(argv[1]);
  const long expected = std::atol(argv[2]);
  const int idle = std::atoi(argv[3]);
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  int buf = 8 << 20;
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &buf, sizeof buf);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<uint16_t>(port));
  sa.sin_addr.s_addr = htonl(INADDR_ANY);
  if (bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    std::perror("bind");
    return 1;
  }
  setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
  std::fprintf(stderr, "ready\n");
  std::vector<std::pair<long, long long>> got;
  got.reserve(static_cast<std::size_t>(expected));
  timeval first{3600, 0}, later{idle, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &first, sizeof first);
  char data[2048];
  while (static_cast<long>(got.size()) < expected) {
    iovec iov{data, sizeof data - 1};
    alignas(cmsghdr) char control[256];
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    ssize_t n = recvmsg(fd, &msg, 0);
    if (n < 0) break;  // idle timeout
    timespec mono, wall;
    clock_gettime(CLOCK_MONOTONIC, &mono);
    clock_gettime(CLOCK_REALTIME, &wall);
    long long at = mono.tv_sec * 1'000'000'000LL + mono.tv_nsec;
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
      if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
        timespec k;
        std::memcpy(&k, CMSG_DATA(c), sizeof k);
        const long long wallNs = wall.tv_sec * 1'000'000'000LL + wall.tv_nsec;
        const long long kNs = k.tv_sec * 1'000'000'000LL + k.tv_nsec;
        at -= wallNs - kNs;  // how long ago the kernel stamped it
      }
    }
    data[n] = 0;
    if (got.empty()) setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &later, sizeof later);
    if (std::strncmp(data, "seq,", 4) != 0) continue;
    got.emplace_back(std::atol(data + 4), at);
  }
  FILE* out = std::fopen(argv[4], "w");
  if (!out) return 1;
  for (auto& [seq, at] : got) std::fprintf(out, "%ld %lld\n", seq, at);
  std::fclose(out);
  std::fprintf(stderr, "received %zu\n", got.size());
  return 0;
}
