// intake_flood: sends typing updates (port x21) to one address at a fixed rate, paced by
// absolute deadlines in 1 ms slices, and prints how many it sent. For bench/intake/run.sh,
// which runs it inside a network namespace of its own; elsewhere only loopback is accepted.
#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "core/codec.h"

namespace {

// True when this process runs in a named network namespace (one `ip netns add` made, listed
// in /run/netns) that is not the one of process 1.
bool InOwnNamespace() {
  struct stat self {}, other {};
  if (stat("/proc/self/ns/net", &self) != 0) return false;
  if (stat("/proc/1/ns/net", &other) == 0 && self.st_ino == other.st_ino && self.st_dev == other.st_dev)
    return false;
  DIR* dir = opendir("/run/netns");
  if (dir == nullptr) return false;
  bool named = false;
  while (dirent* e = readdir(dir)) {
    const std::string path = std::string("/run/netns/") + e->d_name;
    if (e->d_name[0] != '.' && stat(path.c_str(), &other) == 0 && self.st_ino == other.st_ino &&
        self.st_dev == other.st_dev)
      named = true;
  }
  closedir(dir);
  return named;
}

[[noreturn]] void Usage() {
  std::fprintf(stderr, "usage: intake_flood FROM TO PORT RATE SECONDS\n");
  std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) Usage();
  const std::string from = argv[1], to = argv[2];
  const int port = std::atoi(argv[3]);
  const double rate = std::atof(argv[4]), seconds = std::atof(argv[5]);
  if (port <= 0 || port > 65535 || rate <= 0 || seconds <= 0) Usage();
  in_addr dst{};
  if (inet_pton(AF_INET, to.c_str(), &dst) != 1) Usage();
  if (to.rfind("127.", 0) != 0 && !InOwnNamespace()) {
    std::fprintf(stderr, "intake_flood: outside a network namespace only loopback is used\n");
    return 2;
  }
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  int buf = 4 << 20;
  setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &buf, sizeof buf);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<std::uint16_t>(port));
  sa.sin_addr = dst;

  const std::string prefix = scriv::EncodeCp932(from + ",本日はお集まりいただきありがとうございます");
  const long long total = static_cast<long long>(rate * seconds);
  const auto start = std::chrono::steady_clock::now();
  long long sent = 0, failed = 0;
  char tail[32];
  while (sent + failed < total) {
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const long long due = std::min(total, static_cast<long long>(elapsed * rate) + 1);
    while (sent + failed < due) {
      const int n = std::snprintf(tail, sizeof tail, "%lld", sent + failed);
      const std::string payload = prefix + std::string(tail, static_cast<std::size_t>(n));
      if (sendto(fd, payload.data(), payload.size(), 0, reinterpret_cast<sockaddr*>(&sa), sizeof sa) < 0)
        ++failed;
      else
        ++sent;
    }
    std::this_thread::sleep_until(start + std::chrono::microseconds(static_cast<long long>(
                                              (static_cast<double>(due) / rate) * 1e6)));
  }
  std::printf("%lld %lld\n", sent, failed);
  close(fd);
  return 0;
}
