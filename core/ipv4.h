#pragma once
// One IPv4 address: read from and written as dotted decimal text, held as a host-order value.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace scriv {

class Ipv4 {
 public:
  constexpr Ipv4() = default;
  // From a host-order value (192.168.0.5 is 0xC0A80005).
  constexpr explicit Ipv4(std::uint32_t hostOrder) : value_(hostOrder) {}
  static constexpr Ipv4 FromBytes(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
    return Ipv4((std::uint32_t{a} << 24) | (std::uint32_t{b} << 16) | (std::uint32_t{c} << 8) | d);
  }
  // From the four bytes as they stand in a packet or an in_addr (network order).
  static Ipv4 FromNetworkOrder(std::uint32_t networkOrder);

  // Exactly four decimal numbers 0..255 joined by "."; each of one to three digits with no
  // leading zero ("0" itself is allowed). Nothing before or after. nullopt otherwise.
  static std::optional<Ipv4> Parse(std::string_view text);

  // Dotted decimal: "192.168.0.5".
  std::string ToString() const;

  constexpr std::uint32_t value() const { return value_; }
  // The value to store in an in_addr's s_addr (network byte order in memory).
  std::uint32_t networkOrder() const;
  // The four bytes, most significant first (network order).
  constexpr std::array<std::uint8_t, 4> bytes() const {
    return {static_cast<std::uint8_t>(value_ >> 24), static_cast<std::uint8_t>(value_ >> 16),
            static_cast<std::uint8_t>(value_ >> 8), static_cast<std::uint8_t>(value_)};
  }

  // The directed broadcast of a subnet: address OR NOT mask.
  static constexpr Ipv4 Broadcast(Ipv4 address, Ipv4 mask) {
    return Ipv4(address.value_ | ~mask.value_);
  }

  friend constexpr bool operator==(Ipv4, Ipv4) = default;

 private:
  std::uint32_t value_ = 0;
};

// Reads the address editor's text as sscanf "%d.%d.%d.%d" does (numbers out of 0..255 and text
// after the fourth number are taken as they come). Fields that were read go to out, the
// others are left as they are; returns how many were read (0..4).
int ScanDottedFields(std::string_view text, std::array<int, 4>& out);

}  // namespace scriv
