#include "net/udp_network.h"

#include <algorithm>

#include "net/participation.h"

namespace scriv {

namespace {
constexpr const char* kReceiveFailedStatus =
    "※受信処理が異常終了しました。記録を保存し、プログラムを起動しなおしてください。";

// Tags that tell the dispatcher which handler a listener feeds.
enum ListenerTag { kTagChannel = 1, kTagKumomo, kTagSorano, kTagOther };

int TagFor(const ListenerBinding& b) {
  if (b.designPort == kKumomoPort) return kTagKumomo;
  if (b.designPort == kSoranoPort) return kTagSorano;
  if (IsChannelPort(b.designPort)) return kTagChannel;
  return kTagOther;
}
}  // namespace

UdpNetwork::UdpNetwork() = default;
UdpNetwork::~UdpNetwork() = default;

bool UdpNetwork::sendDatagram(std::string_view bytes, const std::string& address, int port,
                              bool broadcast, int fromListenerPort) {
  if (port <= 0 || port > 65535 || address.empty()) return false;
  std::lock_guard lock(sendMutex_);
  if (fromListenerPort != kFromClient) {
    if (const UdpListener* l = listeners_.Find(static_cast<std::uint16_t>(fromListenerPort)))
      return l->SendTo(address, static_cast<std::uint16_t>(port), bytes, broadcast).ok();
  }
  // The client leaves from the address the listeners are bound to, so that broadcasts go out
  // on the chosen interface.
  if (!client_) client_ = std::make_unique<UdpSender>(clientAddress_);
  return client_->SendTo(address, static_cast<std::uint16_t>(port), bytes, broadcast).ok();
}

void UdpNetwork::closeAll() {
  std::lock_guard lock(sendMutex_);
  listeners_.Clear();
}

std::optional<std::size_t> UdpNetwork::bind(const std::string& address,
                                            const std::vector<ListenerBinding>& plan,
                                            Progress& progress) {
  lastBindError_ = {};
  {
    std::lock_guard lock(sendMutex_);
    if (clientAddress_ != address) {
      clientAddress_ = address;
      client_.reset();
    }
  }
  for (std::size_t i = 0; i < plan.size(); ++i) {
    const ListenerBinding& b = plan[i];
    progress.beforeBind(b);
    // The lock is taken per port, so sends from other threads go on between the binds.
    std::unique_lock lock(sendMutex_);
    listeners_.Remove(static_cast<std::uint16_t>(b.port));
    // The voice window's reply listener (anyAddress) is bound on the selected address as well:
    // the sound engine answers to the address it was addressed from.
    UdpStatus st = listeners_.Add(address, static_cast<std::uint16_t>(b.port), TagFor(b));
    lock.unlock();
    if (!st.ok()) {
      lastBindError_ = st;
      return i;
    }
  }
  return std::nullopt;
}

std::vector<LocalAddress> UdpNetwork::addresses() {
  std::vector<LocalAddress> out;
  for (const LocalIpv4& row : LocalIpv4Table()) out.push_back({row.address, row.mask});
  return out;
}

std::optional<std::string> UdpNetwork::firstDnsServer() { return FirstDnsServer(); }

std::size_t UdpNetwork::Dispatch(Participation& participation, const OtherHandler& other,
                                 std::size_t max) {
  std::vector<UdpDatagram> batch = listeners_.Take(max);
  if (!failureReported_ && batch.empty() && !listeners_.failure().empty()) {
    failureReported_ = true;
    participation.sink().setStatus(kReceiveFailedStatus);
  }
  struct Reset {
    std::optional<std::chrono::steady_clock::time_point>& v;
    ~Reset() { v.reset(); }
  } reset{dispatching_};
  for (const UdpDatagram& d : batch) {
    dispatching_ = d.arrival;
    switch (d.tag) {
      case kTagChannel:
        participation.OnChannelDatagram(d.payload, d.senderAddress, d.localPort);
        break;
      case kTagKumomo: participation.OnKumomoDatagram(d.payload, d.senderAddress); break;
      case kTagSorano: participation.OnSoranoDatagram(d.payload, d.senderAddress); break;
      default:
        if (other) other(d);
        break;
    }
  }
  return batch.size();
}

std::int64_t ArrivalTimeSource::nowNanoseconds() const {
  const std::int64_t now = SteadyTimeSource().nowNanoseconds();
  const auto& arrival = network_.dispatchingArrival();
  if (!arrival) {
    floor_ = now;
    return now;
  }
  const std::int64_t at =
      std::chrono::duration_cast<std::chrono::nanoseconds>(arrival->time_since_epoch()).count();
  return std::min(now, std::max(at, floor_));
}

}  // namespace scriv
