#pragma once
// Test doubles for the replay domain: a settable clock, a sender that records every datagram,
// and a prompt that records every box.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/capture_log.h"
#include "core/codec.h"
#include "core/prompt.h"
#include "replay/replay_engine.h"

namespace scriv::test {

class FakeClock : public TimeSource {
 public:
  std::int64_t now = 1'000'000'000'000;
  std::int64_t nowNanoseconds() const override { return now; }
  void advanceSeconds(double s) { now += static_cast<std::int64_t>(s * 1e9); }
};

struct Datagram {
  std::string address;
  int port;
  bool broadcast;
  std::string text;  // decoded: UTF-8 as sent to Voxbridge, else from code page 932
  std::int64_t at;
  std::string bytes;  // as they went to the socket
};

class RecordingSender : public DatagramSender {
 public:
  explicit RecordingSender(const TimeSource& clock) : clock_(clock) {}
  std::vector<Datagram> sent;
  std::set<std::string> failing;  // addresses whose sends fail
  bool sendDatagram(std::string_view bytes, const std::string& address, int port, bool broadcast,
                    int /*fromListenerPort*/) override {
    if (failing.count(address)) return false;
    const bool utf8 = port == 6971;
    sent.push_back({address, port, broadcast, utf8 ? std::string(bytes) : DecodeCp932(bytes), clock_.nowNanoseconds(),
                    std::string(bytes)});
    return true;
  }
  std::vector<int> ports() const {
    std::vector<int> p;
    for (const auto& d : sent) p.push_back(d.port);
    return p;
  }

 private:
  const TimeSource& clock_;
};

class RecordingPrompt : public DecliningPrompt {
 public:
  struct Box {
    std::string caption, text;
  };
  std::vector<Box> boxes;
  bool askYesNo(const std::string& c, const std::string& t, PromptIcon, bool) override {
    boxes.push_back({c, t});
    return false;
  }
  void message(const std::string& c, const std::string& t, PromptIcon) override { boxes.push_back({c, t}); }
};

}  // namespace scriv::test
