#pragma once
// Recording fakes of the capture sinks (they are called on capture threads).
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "capture/sink.h"

namespace scriv::test {

struct Datagram {
  std::string source;
  int port;
  std::string text;
  bool operator==(const Datagram&) const = default;
};

class CollectingSink : public DatagramSink {
 public:
  void onDatagram(const std::string& s, int p, const std::string& t) override {
    std::lock_guard lock(mutex_);
    got_.push_back({s, p, t});
  }
  std::vector<Datagram> got() const {
    std::lock_guard lock(mutex_);
    return got_;
  }
  // Waits until at least n datagrams arrived or the time is up.
  std::vector<Datagram> waitFor(std::size_t n, std::chrono::milliseconds limit) const {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (got().size() < n && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return got();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Datagram> got_;
};

class RecordingStatus : public StatusSink {
 public:
  void status(const std::string& t) override {
    std::lock_guard lock(mutex_);
    lines_.push_back(t);
  }
  void lost(std::uint64_t packets) override {
    std::lock_guard lock(mutex_);
    losses_.push_back({lines_.size(), packets});
  }
  struct Loss {
    std::size_t beforeLine;  // the index the next status line got
    std::uint64_t packets;
  };
  std::vector<Loss> losses() const {
    std::lock_guard lock(mutex_);
    return losses_;
  }
  std::uint64_t lostTotal() const {
    std::uint64_t n = 0;
    for (const Loss& l : losses()) n += l.packets;
    return n;
  }
  std::vector<std::string> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  bool saw(const std::string& t) const {
    for (const auto& l : lines()) {
      if (l == t) return true;
    }
    return false;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
  std::vector<Loss> losses_;
};

}  // namespace scriv::test
