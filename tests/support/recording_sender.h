#pragma once
// A DatagramSender that keeps every datagram it is given, with the time of a clock (the steady
// clock unless given one); sends to the addresses in `failing` fail. Safe to send from another
// thread: read with Take() then.
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/time_source.h"
#include "core/codec.h"
#include "core/datagram_sender.h"

namespace scriv::test {

struct Datagram {
  std::string text;  // decoded: UTF-8 as sent to Voxbridge, else from code page 932
  std::string address;
  int port = 0;
  bool broadcast = false;
  int from = DatagramSender::kFromClient;
  std::int64_t at = 0;  // the clock's time of the send
  std::string bytes;    // as they went to the socket
};

class RecordingSender : public DatagramSender {
 public:
  explicit RecordingSender(const TimeSource& clock = SteadyTimeSource()) : clock_(clock) {}

  static constexpr int kVoxbridgePort = 6971;  // takes UTF-8 text

  std::vector<Datagram> sent;
  std::set<std::string> failing;

  bool sendDatagram(std::string_view bytes, const std::string& address, int port, bool broadcast,
                    int from) override {
    std::lock_guard lock(mutex_);
    if (failing.count(address)) return false;
    const bool utf8 = port == kVoxbridgePort;
    sent.push_back({utf8 ? std::string(bytes) : DecodeCp932(bytes), address, port, broadcast, from,
                    clock_.nowNanoseconds(), std::string(bytes)});
    return true;
  }
  // A copy of what was sent so far, for tests whose sends run on another thread.
  std::vector<Datagram> Take() {
    std::lock_guard lock(mutex_);
    return sent;
  }
  std::vector<int> ports() const {
    std::vector<int> p;
    for (const auto& d : sent) p.push_back(d.port);
    return p;
  }

 private:
  const TimeSource& clock_;
  std::mutex mutex_;
};

}  // namespace scriv::test
