#include "capture/packet.h"

namespace scriv {
namespace {

constexpr std::uint16_t kEtherTypeIpv4 = 0x0800;
constexpr std::uint16_t kEtherTypeVlan = 0x8100;
constexpr std::uint16_t kEtherTypeQinQ = 0x88A8;
constexpr std::uint8_t kProtocolUdp = 17;
constexpr int kMaxVlanTags = 2;

std::uint16_t Be16(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint16_t>((b[at] << 8) | b[at + 1]);
}

std::uint32_t Be32(std::span<const std::uint8_t> b, std::size_t at) {
  return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) |
         (std::uint32_t{b[at + 2]} << 8) | std::uint32_t{b[at + 3]};
}

// Reads past VLAN tags starting with `etherType` at `typeAt` and the payload at `typeAt + 2`.
std::optional<UdpPacket> AfterEtherType(std::span<const std::uint8_t> frame, std::size_t typeAt) {
  if (frame.size() < typeAt + 2) return std::nullopt;
  std::uint16_t type = Be16(frame, typeAt);
  std::size_t at = typeAt + 2;
  for (int tags = 0; type == kEtherTypeVlan || type == kEtherTypeQinQ; ++tags) {
    if (tags == kMaxVlanTags || frame.size() < at + 4) return std::nullopt;
    type = Be16(frame, at + 2);  // tag control information, then the inner type
    at += 4;
  }
  if (type != kEtherTypeIpv4) return std::nullopt;
  return ParseIpv4Udp(frame.subspan(at));
}

}  // namespace

std::optional<UdpPacket> ParseIpv4Udp(std::span<const std::uint8_t> p) {
  if (p.size() < 20) return std::nullopt;
  if ((p[0] >> 4) != 4) return std::nullopt;
  const std::size_t headerLength = std::size_t{p[0] & 0x0Fu} * 4;
  const std::size_t totalLength = Be16(p, 2);
  if (headerLength < 20 || totalLength < headerLength || totalLength > p.size()) {
    return std::nullopt;
  }
  if (p[9] != kProtocolUdp) return std::nullopt;
  const std::uint16_t flagsFragment = Be16(p, 6);
  if ((flagsFragment & 0x1FFF) != 0) return std::nullopt;  // a later fragment: no UDP header
  const bool moreFragments = (flagsFragment & 0x2000) != 0;

  const auto ip = p.first(totalLength);
  if (ip.size() < headerLength + 8) return std::nullopt;
  const auto udp = ip.subspan(headerLength);
  const std::size_t udpLength = Be16(udp, 4);
  if (udpLength < 8) return std::nullopt;
  std::size_t payloadEnd = udpLength;
  if (udpLength > udp.size()) {
    if (!moreFragments) return std::nullopt;  // claims more than the packet carries
    payloadEnd = udp.size();
  }

  UdpPacket out;
  out.source = Be32(ip, 12);
  out.destination = Be32(ip, 16);
  out.identification = Be16(ip, 4);
  out.destinationPort = Be16(udp, 2);
  const auto payload = udp.subspan(8, payloadEnd - 8);
  std::size_t n = 0;
  while (n < payload.size() && payload[n] != 0) ++n;
  out.payload = std::string_view(reinterpret_cast<const char*>(payload.data()), n);
  return out;
}

std::optional<UdpPacket> ParseEthernetUdp(std::span<const std::uint8_t> frame) {
  return AfterEtherType(frame, 12);
}

std::optional<UdpPacket> ParseLinuxSllUdp(std::span<const std::uint8_t> frame) {
  return AfterEtherType(frame, 14);
}

std::optional<UdpPacket> ParseLinuxSll2Udp(std::span<const std::uint8_t> frame) {
  if (frame.size() < 20) return std::nullopt;
  const std::uint16_t type = Be16(frame, 0);
  const auto packet = frame.subspan(20);
  if (type == kEtherTypeIpv4) return ParseIpv4Udp(packet);
  return ParseNetworkPacketUdp(type, packet);
}

std::optional<UdpPacket> ParseNetworkPacketUdp(std::uint16_t etherType,
                                               std::span<const std::uint8_t> packet) {
  if (etherType == kEtherTypeIpv4) return ParseIpv4Udp(packet);
  if (etherType != kEtherTypeVlan && etherType != kEtherTypeQinQ) return std::nullopt;
  // The packet starts at the tag control information; the inner type follows it.
  if (packet.size() < 2) return std::nullopt;
  return AfterEtherType(packet, 2);
}

}  // namespace scriv
