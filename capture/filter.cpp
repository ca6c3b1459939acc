#include "capture/filter.h"
#include "core/ipv4.h"

#include "core/codec.h"

namespace scriv {
namespace {

constexpr std::uint32_t kLimitedBroadcast = 0xFFFFFFFFu;

}  // namespace

bool RawPortAccepted(const CaptureSettings& s, int port) {
  if (s.kumomo && s.sorano) return false;
  if (s.kumomo) {
    if (s.channelIndex == kAllChannels) return port == kKumomoPort;
    return s.channelIndex >= 0 && s.channelIndex < kAllChannels &&
           port == kKumomoPort + s.channelIndex;
  }
  if (s.sorano) return port == kSoranoPort;
  return PortOnChannel(s.channelIndex, port);
}

bool PcapPortAccepted(const CaptureSettings& s, int port) {
  if (s.kumomo && s.sorano) return false;
  if (s.kumomo) return port == kKumomoPort;
  if (s.sorano) return port == kSoranoPort;
  return PortOnChannel(s.channelIndex, port);
}

bool RawPacketFilter::seenBefore(std::uint64_t key) {
  if (seen_.count(key)) return true;
  seen_.insert(key);
  seenOrder_.push_back(key);
  return false;
}

std::optional<KeptDatagram> RawPacketFilter::process(const UdpPacket& p, const CaptureSettings& s) {
  if (!RawPortAccepted(s, p.destinationPort)) return std::nullopt;
  if (p.destination != own_ && p.destination != broadcast_ && p.destination != kLimitedBroadcast) {
    return std::nullopt;
  }
  const std::uint64_t key = (std::uint64_t{p.source} << 16) | p.identification;
  std::optional<KeptDatagram> out;
  if (!seenBefore(key)) {
    std::string text = DecodeCp932(p.payload);
    if (s.dupExcept && haveLast_ && text == lastPayload_ && p.destination == lastDestination_) {
      // The second of two identical datagrams: dropped, and the next one passes again.
      lastPayload_.clear();
      haveLast_ = false;
    } else {
      if (s.dupExcept) {
        lastPayload_ = text;
        lastDestination_ = p.destination;
        haveLast_ = true;
      }
      out = KeptDatagram{Ipv4(p.source).ToString(), p.destinationPort, std::move(text)};
    }
  }
  while (seenOrder_.size() > kSeenKeyLimit) {
    seen_.erase(seenOrder_.front());
    seenOrder_.pop_front();
  }
  return out;
}

std::optional<KeptDatagram> PcapFilter(const UdpPacket& p, const CaptureSettings& s) {
  if (!PcapPortAccepted(s, p.destinationPort)) return std::nullopt;
  return KeptDatagram{Ipv4(p.source).ToString(), p.destinationPort, DecodeCp932(p.payload)};
}

}  // namespace scriv
