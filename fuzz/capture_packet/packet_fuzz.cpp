// Feeds arbitrary bytes to every packet and frame parser; the first byte picks the form.
#include <cstddef>
#include <cstdint>
#include <span>

#include "capture/packet.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::span<const std::uint8_t> bytes(data + 1, size - 1);
  std::optional<scriv::UdpPacket> p;
  switch (data[0] % 6) {
    case 0: p = scriv::ParseIpv4Udp(bytes); break;
    case 1: p = scriv::ParseEthernetUdp(bytes); break;
    case 2: p = scriv::ParseLinuxSllUdp(bytes); break;
    case 3: p = scriv::ParseLinuxSll2Udp(bytes); break;
    case 4: p = scriv::ParseNetworkPacketUdp(0x8100, bytes); break;
    default: p = scriv::ParseNetworkPacketUdp(0x0800, bytes); break;
  }
  if (p) {
    // The payload must lie inside the input and hold no zero byte.
    const auto* begin = reinterpret_cast<const char*>(bytes.data());
    if (p->payload.data() < begin || p->payload.data() + p->payload.size() > begin + bytes.size()) {
      __builtin_trap();
    }
    for (char c : p->payload) {
      if (c == 0) __builtin_trap();
    }
  }
  return 0;
}
