// intake_flood: sends typing updates (port x21) to one address at a fixed rate, paced by
// absolute deadlines in 1 ms slices (each slice's datagrams in sendmmsg calls, so that the
// sender's own system calls do not cap the rate), and prints how many it sent and how many
// sends failed. For bench/intake/run.sh and bench/capture/run.sh, which run it inside a network
// namespace of their own; elsewhere only loopback is accepted.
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
#include <vector>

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
  // One slot per datagram of a sendmmsg call: the payload (prefix and sequence number).
  constexpr std::size_t kBatch = 256;
  constexpr std::size_t kSlot = 256;
  if (prefix.size() + 24 > kSlot) Usage();
  std::vector<char> slots(kBatch * kSlot);
  std::vector<iovec> iovs(kBatch);
  std::vector<mmsghdr> msgs(kBatch);
  for (std::size_t i = 0; i < kBatch; ++i)
    std::memcpy(&slots[i * kSlot], prefix.data(), prefix.size());
  const auto start = std::chrono::steady_clock::now();
  long long sent = 0, failed = 0;
  while (sent + failed < total) {
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const long long due = std::min(total, static_cast<long long>(elapsed * rate) + 1);
    while (sent + failed < due) {
      const std::size_t n =
          static_cast<std::size_t>(std::min<long long>(kBatch, due - sent - failed));
      for (std::size_t i = 0; i < n; ++i) {
        char* slot = &slots[i * kSlot];
        const int digits = std::snprintf(slot + prefix.size(), kSlot - prefix.size(), "%lld",
                                         sent + failed + static_cast<long long>(i));
        iovs[i] = {slot, prefix.size() + static_cast<std::size_t>(digits)};
        msgs[i] = {};
        msgs[i].msg_hdr.msg_name = &sa;
        msgs[i].msg_hdr.msg_namelen = sizeof sa;
        msgs[i].msg_hdr.msg_iov = &iovs[i];
        msgs[i].msg_hdr.msg_iovlen = 1;
      }
      // The call stops at the first failing datagram: that one counts as failed (its number
      // is used up) and the rest go again in the next call.
      const int done = sendmmsg(fd, msgs.data(), static_cast<unsigned>(n), 0);
      if (done < 0) {
        ++failed;
      } else {
        sent += done;
      }
    }
    std::this_thread::sleep_until(start + std::chrono::microseconds(static_cast<long long>(
                                              (static_cast<double>(due) / rate) * 1e6)));
  }
  std::printf("%lld %lld\n", sent, failed);
  close(fd);
  return 0;
}
