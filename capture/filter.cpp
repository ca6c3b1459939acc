#include "capture/filter.h"

#include "core/codec.h"

namespace scriv {
namespace {

constexpr int kKumomoPort = 6767;
constexpr int kSoranoPort = 9100;
constexpr std::uint32_t kLimitedBroadcast = 0xFFFFFFFFu;

// The channel ranges shared by both variants (neither Kumomo nor Sorano mode).
bool ChannelPortAccepted(int channelIndex, int port) {
  if (channelIndex == kAllChannelsIndex) return port >= 6700 && port <= 7899;
  if (channelIndex < 0 || channelIndex > kAllChannelsIndex) return false;
  return port / 100 == 67 + channelIndex;
}

}  // namespace

bool RawPortAccepted(const CaptureSettings& s, int port) {
  if (s.kumomo && s.sorano) return false;
  if (s.kumomo) {
    if (s.channelIndex == kAllChannelsIndex) return port == kKumomoPort;
    return s.channelIndex >= 0 && s.channelIndex < kAllChannelsIndex &&
           port == kKumomoPort + s.channelIndex;
  }
  if (s.sorano) return port == kSoranoPort;
  return ChannelPortAccepted(s.channelIndex, port);
}

bool PcapPortAccepted(const CaptureSettings& s, int port) {
  if (s.kumomo && s.sorano) return false;
  if (s.kumomo) return port == kKumomoPort;
  if (s.sorano) return port == kSoranoPort;
  return ChannelPortAccepted(s.channelIndex, port);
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
      out = KeptDatagram{DottedAddress(p.source), p.destinationPort, std::move(text)};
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
  return KeptDatagram{DottedAddress(p.source), p.destinationPort, DecodeCp932(p.payload)};
}

}  // namespace scriv
