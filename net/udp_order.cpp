// The order in which the listener set hands on what one receive pass took from its sockets.
#include <algorithm>
#include <cstdint>
#include <numeric>
#include <utility>
#include <vector>

#include "net/udp.h"

namespace scriv {

void OrderByArrival(std::vector<UdpDatagram>& batch) {
  if (batch.size() < 2) return;
  // One socket's datagrams keep their order whatever their stamps (below): a pass that took
  // from one socket only, the usual case under a flood, is in order already.
  const std::uint16_t firstPort = batch.front().localPort;
  if (std::all_of(batch.begin(), batch.end(),
                  [firstPort](const UdpDatagram& d) { return d.localPort == firstPort; })) {
    return;
  }
  // The kernel's own stamps give the order when every datagram has one; the steady-clock
  // arrival times are converted from them with a clock offset sampled per receive call, which
  // may differ by a few microseconds between calls, so they serve only when a stamp is missing.
  const bool kernelStamps = std::all_of(batch.begin(), batch.end(),
                                        [](const UdpDatagram& d) { return d.kernelTimeNs != 0; });
  std::vector<std::int64_t> key(batch.size());
  for (std::size_t i = 0; i < batch.size(); ++i)
    key[i] = kernelStamps ? batch[i].kernelTimeNs : batch[i].arrival.time_since_epoch().count();
  // From the back: a datagram's key never exceeds the key of a later one of its socket. A pass
  // drains a handful of sockets, so their least keys so far are kept in a short list.
  std::vector<std::pair<std::uint16_t, std::int64_t>> laterLeast;  // by local port: one socket each
  for (std::size_t i = batch.size(); i-- > 0;) {
    auto it = std::find_if(laterLeast.begin(), laterLeast.end(),
                           [&](const auto& p) { return p.first == batch[i].localPort; });
    if (it == laterLeast.end()) {
      laterLeast.emplace_back(batch[i].localPort, key[i]);
    } else {
      it->second = key[i] = std::min(key[i], it->second);
    }
  }
  if (std::is_sorted(key.begin(), key.end())) return;  // the sockets' turns did not overlap
  std::vector<std::size_t> order(batch.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return key[a] < key[b]; });
  std::vector<UdpDatagram> sorted;
  sorted.reserve(batch.size());
  for (std::size_t i : order) sorted.push_back(std::move(batch[i]));
  batch = std::move(sorted);
}

}  // namespace scriv
