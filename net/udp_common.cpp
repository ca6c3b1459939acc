// The parts of the UDP layer that are the same on every platform.
#include <fstream>
#include <sstream>

#include "core/ipv4.h"
#include "net/udp.h"

namespace scriv {

std::optional<LocalIpv4> FindLocalIpv4(std::string_view address) {
  for (auto& row : LocalIpv4Table())
    if (row.address == address) return row;
  return std::nullopt;
}

std::optional<std::string> FirstDnsServer(const std::string& resolvConf) {
  std::ifstream in(resolvConf);
  if (!in) return std::nullopt;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string key, value;
    if (!(words >> key) || key != "nameserver") continue;
    if ((words >> value) && IsIpv4Address(value)) return value;
  }
  return std::nullopt;
}

}  // namespace scriv
