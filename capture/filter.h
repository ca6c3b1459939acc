#pragma once
// What the direct-capture threads keep: the port filters of both capture variants, the
// destination filter and the duplicate window of the raw variant, and the filter settings
// the main thread keeps current for them.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>

#include "capture/packet.h"
#include "core/protocol.h"

namespace scriv {

// Copies of the settings a capture thread reads for each packet.
struct CaptureSettings {
  int channelIndex = 0;       // channel entry index: 0 = "1 CH" … 11 = "12 CH", 12 = all
  bool kumomo = false;        // UseKumomo
  bool sorano = false;        // UseSorano
  bool dupExcept = false;     // DupExcept
  bool onlyOwnInput = false;  // OnlyOwnInput
};

// The main thread writes, capture threads read a consistent copy.
class SharedCaptureSettings {
 public:
  void set(const CaptureSettings& s) {
    std::lock_guard lock(mutex_);
    settings_ = s;
  }
  CaptureSettings get() const {
    std::lock_guard lock(mutex_);
    return settings_;
  }

 private:
  mutable std::mutex mutex_;
  CaptureSettings settings_;
};

// Port filter of the raw-socket variant. Kumomo mode with all channels accepts 6767, as the
// packet-capture variant and the Kumomo listener do.
bool RawPortAccepted(const CaptureSettings& s, int port);
// Port filter of the packet-capture variant.
bool PcapPortAccepted(const CaptureSettings& s, int port);

// A datagram handed on to intake.
struct KeptDatagram {
  std::string source;  // dotted decimal
  int port = 0;        // UDP destination port
  std::string text;    // payload decoded from code page 932
};

// The raw variant's per-thread filter: port filter, destination filter (own address, the
// subnet's directed broadcast or 255.255.255.255), the window of recently seen
// (source, identification) keys and the duplicate-display avoidance of DupExcept.
// Created empty at every start.
class RawPacketFilter {
 public:
  static constexpr std::size_t kSeenKeyLimit = 1000;

  RawPacketFilter(std::uint32_t ownAddress, std::uint32_t subnetBroadcast)
      : own_(ownAddress), broadcast_(subnetBroadcast) {}

  std::optional<KeptDatagram> process(const UdpPacket& packet, const CaptureSettings& s);

 private:
  bool seenBefore(std::uint64_t key);

  std::uint32_t own_;
  std::uint32_t broadcast_;
  std::deque<std::uint64_t> seenOrder_;
  std::unordered_set<std::uint64_t> seen_;
  std::string lastPayload_;
  std::uint32_t lastDestination_ = 0;
  bool haveLast_ = false;
};

// The packet-capture variant keeps by port alone: no destination filter, no duplicate window.
std::optional<KeptDatagram> PcapFilter(const UdpPacket& packet, const CaptureSettings& s);

}  // namespace scriv
