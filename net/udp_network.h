#pragma once
// The real network behind the participation domain: the listener set, the sending client and
// the local address table, as one object that the desktop program and scrivlog-cli share.
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/time_source.h"
#include "core/datagram_sender.h"
#include "net/net_env.h"
#include "net/udp.h"

namespace scriv {

class Participation;

class UdpNetwork : public DatagramSender, public ListenerBinder, public AddressTable {
 public:
  UdpNetwork();
  ~UdpNetwork() override;

  // DatagramSender: from a bound listener when fromListenerPort names one, else from the client.
  // Safe to call from any thread (replay sends from its own thread while the main thread
  // answers peers and may rebind): sends, rebinding and closing are serialised, so a send never
  // meets a socket being closed nor another thread's broadcast setting.
  bool sendDatagram(std::string_view bytes, const std::string& address, int port, bool broadcast,
                    int fromListenerPort) override;
  using DatagramSender::sendDatagram;

  // ListenerBinder.
  void closeAll() override;
  std::optional<std::size_t> bind(const std::string& address,
                                  const std::vector<ListenerBinding>& plan,
                                  Progress& progress) override;
  // The message of the last failed bind (errno text, address, port).
  const UdpStatus& lastBindError() const { return lastBindError_; }

  // AddressTable.
  std::vector<LocalAddress> addresses() override;
  std::optional<std::string> firstDnsServer() override;

  // The listener set: wakeFd() for an event loop, WaitForDatagrams for a plain loop.
  UdpListenerSet& listeners() { return listeners_; }

  // Hands every queued datagram to the participation handler of the port it arrived on
  // (channel ports to OnChannelDatagram, 6767 to OnKumomoDatagram, 9100 to OnSoranoDatagram).
  // Datagrams on other ports (the control port, the voice listener) go to `other` when given. At
  // most `max` datagrams are handed on per call, so that a flood never keeps the caller from its
  // other work (a stop request); when more wait, the wake descriptor stays readable. When the
  // receiver thread has ended, the status line says so once.
  using OtherHandler = std::function<void(const UdpDatagram&)>;
  static constexpr std::size_t kDispatchChunk = 256;
  std::size_t Dispatch(Participation& participation, const OtherHandler& other = {},
                       std::size_t max = kDispatchChunk);
  // While Dispatch hands a datagram on: the time it arrived at its socket.
  const std::optional<std::chrono::steady_clock::time_point>& dispatchingArrival() const {
    return dispatching_;
  }

 private:
  UdpListenerSet listeners_;
  std::mutex sendMutex_;  // guards client_, clientAddress_ and the listeners' sockets in use
  std::unique_ptr<UdpSender> client_;
  std::string clientAddress_;
  UdpStatus lastBindError_;
  bool failureReported_ = false;
  std::optional<std::chrono::steady_clock::time_point> dispatching_;
};

// The capture log's clock for a recorder fed by a UdpNetwork: a datagram is stamped with the
// time it arrived, not the time the main thread got to it (under a burst the main thread is
// behind the arrivals, and whatever queued meanwhile must keep its own times). Never earlier
// than the last reading taken outside intake, so a record never falls before the time base.
class ArrivalTimeSource : public TimeSource {
 public:
  explicit ArrivalTimeSource(const UdpNetwork& network) : network_(network) {}
  std::int64_t nowNanoseconds() const override;

 private:
  const UdpNetwork& network_;
  mutable std::int64_t floor_ = 0;
};

}  // namespace scriv
