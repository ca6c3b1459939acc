// intake_flood: sends typing updates (port x21) to one address at a fixed rate, paced by
// absolute deadlines in 1 ms slices, and prints how many it sent. For bench/intake/run.sh,
// which runs it inside a network namespace of its own; elsewhere only loopback is accepted.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "core/codec.h"
#include "core/network_namespace.h"

namespace {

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
  if (to.rfind("127.", 0) != 0 && !scriv::InOwnNetworkNamespace()) {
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

  const std::string prefix =
      scriv::EncodeCp932(from + ",本日はお集まりいただきありがとうございます");
  const long long total = static_cast<long long>(rate * seconds);
  const auto start = std::chrono::steady_clock::now();
  long long sent = 0, failed = 0;
  char tail[32];
  while (sent + failed < total) {
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const long long due = std::min(total, static_cast<long long>(elapsed * rate) + 1);
    while (sent + failed < due) {
      const int n = std::snprintf(tail, sizeof tail, "%lld", sent + failed);
      const std::string payload = prefix + std::string(tail, static_cast<std::size_t>(n));
      if (sendto(fd, payload.data(), payload.size(), 0, reinterpret_cast<sockaddr*>(&sa),
                 sizeof sa) < 0)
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
