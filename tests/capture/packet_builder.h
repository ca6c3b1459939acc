#pragma once
// Builds IPv4/UDP packets and link-layer frames byte by byte for the capture tests.
#include <cstdint>
#include <string>
#include <vector>

namespace scriv::test {

using Bytes = std::vector<std::uint8_t>;

inline std::uint32_t Ip(int a, int b, int c, int d) {
  return (std::uint32_t(a) << 24) | (std::uint32_t(b) << 16) | (std::uint32_t(c) << 8) |
         std::uint32_t(d);
}

struct PacketSpec {
  std::uint32_t source = Ip(192, 168, 0, 5);
  std::uint32_t destination = Ip(192, 168, 0, 255);
  std::uint16_t identification = 1;
  std::uint16_t port = 6718;
  std::string payload = "hello";
  std::uint8_t protocol = 17;
  int optionWords = 0;         // IPv4 options, 4 bytes each
  std::uint16_t fragment = 0;  // flags and fragment offset field
};

inline void Put16(Bytes& b, std::size_t at, std::uint16_t v) {
  b[at] = std::uint8_t(v >> 8);
  b[at + 1] = std::uint8_t(v);
}

inline void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
  Put16(b, at, std::uint16_t(v >> 16));
  Put16(b, at + 2, std::uint16_t(v));
}

inline Bytes BuildIpv4(const PacketSpec& s) {
  const std::size_t ihl = 20 + 4 * std::size_t(s.optionWords);
  const std::size_t udpLength = 8 + s.payload.size();
  Bytes b(ihl + udpLength, 0);
  b[0] = std::uint8_t(0x40 | (ihl / 4));
  Put16(b, 2, std::uint16_t(b.size()));
  Put16(b, 4, s.identification);
  Put16(b, 6, s.fragment);
  b[8] = 64;
  b[9] = s.protocol;
  Put32(b, 12, s.source);
  Put32(b, 16, s.destination);
  for (std::size_t i = 20; i < ihl; ++i) b[i] = 1;  // NOP options
  Put16(b, ihl, 40000);
  Put16(b, ihl + 2, s.port);
  Put16(b, ihl + 4, std::uint16_t(udpLength));
  for (std::size_t i = 0; i < s.payload.size(); ++i) b[ihl + 8 + i] = std::uint8_t(s.payload[i]);
  return b;
}

// Ethernet II around an IPv4 packet, with optional VLAN tags (outer first).
inline Bytes BuildEthernet(const Bytes& ip, const std::vector<std::uint16_t>& tagTypes = {},
                           std::uint16_t etherType = 0x0800) {
  Bytes b(12, 0xAA);
  for (auto t : tagTypes) {
    b.push_back(std::uint8_t(t >> 8));
    b.push_back(std::uint8_t(t));
    b.push_back(0x00);  // tag control information: VLAN 10
    b.push_back(0x0A);
  }
  b.push_back(std::uint8_t(etherType >> 8));
  b.push_back(std::uint8_t(etherType));
  b.insert(b.end(), ip.begin(), ip.end());
  return b;
}

}  // namespace scriv::test
