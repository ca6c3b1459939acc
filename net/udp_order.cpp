// The order in which the listener set hands on what its receive passes took from its sockets.
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <numeric>
#include <utility>
#include <vector>

#include "net/udp.h"

namespace scriv {

namespace {

// Orders the batch as OrderByArrival describes and fills key with each datagram's key in the
// new order (non-decreasing). Returns whether the keys are kernel stamps (else steady-clock
// arrivals, in nanoseconds since the clock's epoch).
bool OrderWithKeys(std::vector<UdpDatagram>& batch, std::vector<std::int64_t>& key) {
  // The kernel's own stamps give the order when every datagram has one; the steady-clock
  // arrival times are converted from them with a clock offset sampled per receive call, which
  // may differ by a few microseconds between calls, so they serve only when a stamp is missing.
  const bool kernelStamps = std::all_of(batch.begin(), batch.end(),
                                        [](const UdpDatagram& d) { return d.kernelTimeNs != 0; });
  key.resize(batch.size());
  for (std::size_t i = 0; i < batch.size(); ++i)
    key[i] = kernelStamps ? batch[i].kernelTimeNs : batch[i].arrival.time_since_epoch().count();
  // From the back: a datagram stamped at the read keeps its place before its socket's later
  // datagrams (its key never exceeds theirs). A pass drains a handful of sockets, so their
  // least keys so far are kept in a short list.
  if (std::any_of(batch.begin(), batch.end(),
                  [](const UdpDatagram& d) { return d.stampedAtRead; })) {
    std::vector<std::pair<std::uint16_t, std::int64_t>> laterLeast;  // by local port
    for (std::size_t i = batch.size(); i-- > 0;) {
      auto it = std::find_if(laterLeast.begin(), laterLeast.end(),
                             [&](const auto& p) { return p.first == batch[i].localPort; });
      if (it == laterLeast.end()) {
        laterLeast.emplace_back(batch[i].localPort, key[i]);
      } else {
        if (batch[i].stampedAtRead) key[i] = std::min(key[i], it->second);
        it->second = std::min(key[i], it->second);
      }
    }
  }
  if (std::is_sorted(key.begin(), key.end())) return kernelStamps;
  std::vector<std::size_t> order(batch.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return key[a] < key[b]; });
  std::vector<UdpDatagram> sorted;
  std::vector<std::int64_t> sortedKey;
  sorted.reserve(batch.size());
  sortedKey.reserve(batch.size());
  for (std::size_t i : order) {
    sorted.push_back(std::move(batch[i]));
    sortedKey.push_back(key[i]);
  }
  batch = std::move(sorted);
  key = std::move(sortedKey);
  return kernelStamps;
}

}  // namespace

void OrderByArrival(std::vector<UdpDatagram>& batch) {
  std::vector<std::int64_t> key;
  OrderWithKeys(batch, key);
}

std::int64_t ArrivalOrder::Add(std::vector<UdpDatagram>& pass) {
  std::int64_t late = 0;
  for (const UdpDatagram& d : pass) {
    if (d.kernelTimeNs != 0 && d.kernelTimeNs < lastStampNs_ &&
        (late == 0 || d.kernelTimeNs < late))
      late = d.kernelTimeNs;
  }
  if (held_.empty()) {
    held_.swap(pass);
  } else {
    held_.insert(held_.end(), std::make_move_iterator(pass.begin()),
                 std::make_move_iterator(pass.end()));
  }
  pass.clear();
  return late;
}

void ArrivalOrder::Release(std::int64_t cutRealtimeNs,
                           std::chrono::steady_clock::time_point cutSteady,
                           std::vector<UdpDatagram>& out) {
  if (held_.empty()) return;
  std::vector<std::int64_t> key;
  const bool kernelStamps = OrderWithKeys(held_, key);
  const std::int64_t cut = kernelStamps ? cutRealtimeNs : cutSteady.time_since_epoch().count();
  const auto n = std::lower_bound(key.begin(), key.end(), cut) - key.begin();
  HandOn(held_.begin() + n, out);
}

void ArrivalOrder::ReleaseAll(std::vector<UdpDatagram>& out) {
  if (held_.empty()) return;
  OrderByArrival(held_);
  HandOn(held_.end(), out);
}

void ArrivalOrder::HandOn(std::vector<UdpDatagram>::iterator end, std::vector<UdpDatagram>& out) {
  for (auto it = held_.begin(); it != end; ++it) {
    if (it->arrival < lastArrival_) it->arrival = lastArrival_;
    lastArrival_ = it->arrival;
    lastStampNs_ = std::max(lastStampNs_, it->kernelTimeNs);
    out.push_back(std::move(*it));
  }
  held_.erase(held_.begin(), end);
}

void HoldMargin::Late(std::chrono::nanoseconds needed, std::chrono::steady_clock::time_point now) {
  value_ = std::clamp(std::max(2 * needed, value_), kMin, kMax);
  since_ = now;
}

void HoldMargin::Pass(std::chrono::steady_clock::time_point now) {
  if (value_ > kMin && now - since_ >= kCalm) {
    value_ = std::max(value_ / 2, kMin);
    since_ = now;
  }
}

}  // namespace scriv
