#include "core/ipv4.h"

#include <cstdio>

namespace scriv {

Ipv4 Ipv4::FromNetworkOrder(std::uint32_t n) {
  const auto* b = reinterpret_cast<const std::uint8_t*>(&n);
  return FromBytes(b[0], b[1], b[2], b[3]);
}

std::uint32_t Ipv4::networkOrder() const {
  const std::array<std::uint8_t, 4> b = bytes();
  std::uint32_t n = 0;
  auto* out = reinterpret_cast<std::uint8_t*>(&n);
  for (int i = 0; i < 4; ++i) out[i] = b[static_cast<std::size_t>(i)];
  return n;
}

std::optional<Ipv4> Ipv4::Parse(std::string_view text) {
  std::uint32_t value = 0;
  std::size_t i = 0;
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (i >= text.size() || text[i] != '.') return std::nullopt;
      ++i;
    }
    const std::size_t first = i;
    unsigned n = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - first < 3) {
      n = n * 10 + static_cast<unsigned>(text[i] - '0');
      ++i;
    }
    const std::size_t digits = i - first;
    if (digits == 0 || n > 255 || (digits > 1 && text[first] == '0')) return std::nullopt;
    value = (value << 8) | n;
  }
  if (i != text.size()) return std::nullopt;
  return Ipv4(value);
}

std::string Ipv4::ToString() const {
  std::string s;
  s.reserve(15);
  for (int shift = 24; shift >= 0; shift -= 8) {
    s += std::to_string((value_ >> shift) & 0xFF);
    if (shift) s += '.';
  }
  return s;
}

int ScanDottedFields(std::string_view text, std::array<int, 4>& out) {
  const std::string z(text.substr(0, text.find('\0')));
  int f[4] = {out[0], out[1], out[2], out[3]};
  const int n = std::sscanf(z.c_str(), "%d.%d.%d.%d", &f[0], &f[1], &f[2], &f[3]);
  if (n <= 0) return 0;
  for (int i = 0; i < n; ++i) out[static_cast<std::size_t>(i)] = f[i];
  return n;
}

}  // namespace scriv
