// The order in which the listener set hands on what one receive pass took from its sockets.
#include <algorithm>
#include <cstdint>
#include <map>
#include <numeric>
#include <vector>

#include "net/udp.h"

namespace scriv {

void OrderByArrival(std::vector<UdpDatagram>& batch) {
  if (batch.size() < 2) return;
  // The kernel's own stamps give the order when every datagram has one; the steady-clock
  // arrival times are converted from them with a clock offset sampled per receive call, which
  // may differ by a few microseconds between calls, so they serve only when a stamp is missing.
  const bool kernelStamps = std::all_of(batch.begin(), batch.end(),
                                        [](const UdpDatagram& d) { return d.kernelTimeNs != 0; });
  std::vector<std::int64_t> key(batch.size());
  for (std::size_t i = 0; i < batch.size(); ++i)
    key[i] = kernelStamps ? batch[i].kernelTimeNs : batch[i].arrival.time_since_epoch().count();
  // From the back: a datagram's key never exceeds the key of a later one of its socket.
  std::map<std::uint16_t, std::int64_t> laterLeast;  // by local port: one socket each
  for (std::size_t i = batch.size(); i-- > 0;) {
    auto [it, first] = laterLeast.try_emplace(batch[i].localPort, key[i]);
    if (!first) it->second = key[i] = std::min(key[i], it->second);
  }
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
