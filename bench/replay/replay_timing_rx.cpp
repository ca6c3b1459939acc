// Receiver of the replay timing benchmark: counts datagrams "seq,<n>" on one UDP port and
// writes "<n> <arrival steady-clock ns>" per datagram. Ends when `expected` datagrams have come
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
  std::fprintf(stderr, "ready\n");
  std::vector<std::pair<long, long long>> got;
  got.reserve(static_cast<std::size_t>(expected));
  timeval first{3600, 0}, later{idle, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &first, sizeof first);
  char data[2048];
  while (static_cast<long>(got.size()) < expected) {
    ssize_t n = recv(fd, data, sizeof data - 1, 0);
    if (n < 0) break;  // idle timeout
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    data[n] = 0;
    if (got.empty()) setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &later, sizeof later);
    if (std::strncmp(data, "seq,", 4) != 0) continue;
    got.emplace_back(std::atol(data + 4), ts.tv_sec * 1'000'000'000LL + ts.tv_nsec);
  }
  FILE* out = std::fopen(argv[4], "w");
  if (!out) return 1;
  for (auto& [seq, at] : got) std::fprintf(out, "%ld %lld\n", seq, at);
  std::fclose(out);
  std::fprintf(stderr, "received %zu\n", got.size());
  return 0;
}
