#pragma once
// UDP sockets of the listener set, the sending client and the local IPv4 address table.
// One header; the platform code lives in udp_<platform>.cpp.
//
// A listener is "bound to (local address, port)" with the meaning peers on the LAN expect:
// it receives datagrams sent to that address, to the directed broadcast of its interface and
// to 255.255.255.255, and nothing sent to another address of the machine. It fails to open
// when another program holds the port.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace scriv {

// Outcome of a socket operation: error 0 means success; otherwise error is the errno value
// and message a one-line English text naming the operation, the address and the port.
struct UdpStatus {
  int error = 0;
  std::string message;
  bool ok() const { return error == 0; }
  explicit operator bool() const { return ok(); }
};

// One IPv4 address of a local interface.
struct LocalIpv4 {
  std::string interfaceName;
  unsigned interfaceIndex = 0;
  std::string address;    // dotted text
  std::string mask;       // dotted text
  std::string broadcast;  // address OR NOT mask, dotted text
  bool loopback = false;
};

// The machine's IPv4 address table (interfaces that are up), in the order the system lists it.
std::vector<LocalIpv4> LocalIpv4Table();
// The row for an address given in dotted text, if the machine has it.
std::optional<LocalIpv4> FindLocalIpv4(std::string_view address);
// True for a well-formed dotted IPv4 address.
bool IsIpv4Address(std::string_view text);
// The first IPv4 "nameserver" of a resolver configuration file; nullopt when it cannot be
// read or names none.
std::optional<std::string> FirstDnsServer(const std::string& resolvConf = "/etc/resolv.conf");

// A received datagram as the listener set delivers it.
struct UdpDatagram {
  std::string senderAddress;  // dotted text
  std::uint16_t senderPort = 0;
  std::uint16_t localPort = 0;  // the port of the listener that received it
  std::string
      destinationAddress;  // the address in the IP header: own, broadcast or 255.255.255.255
  std::string payload;     // bytes as received (code page 932 for Mojiren traffic)
  std::chrono::steady_clock::time_point arrival;
  std::int64_t kernelTimeNs = 0;  // the kernel's receive stamp (CLOCK_REALTIME), 0 when none
  int tag = 0;                    // the caller's key given when the listener was added
  bool truncated = false;         // larger than the receive buffer (never for IPv4 UDP)
  // The kernel stamped it only when it was read (it came while stamping was still being
  // switched on): its stamp says when it was read, not when it arrived.
  bool stampedAtRead = false;
};

// Puts one receive pass's datagrams (each socket's in the order its socket delivered them,
// sockets interleaved in any way) into arrival order, by the kernel's stamps (or the arrival
// times when a datagram has none). The stamps are taken as a datagram enters the machine's
// receive path, and that order is the one to keep: a socket may deliver two senders'
// datagrams the other way round when the kernel handled them on two processors, and keeping
// the socket's order would then put one sender's datagram on another port behind its later
// one. A stamp taken at the read (stampedAtRead) says nothing of the arrival: such a datagram
// keeps its place before the ones its socket delivered after it (its key is the least stamp of
// itself and of every later datagram of its socket).
void OrderByArrival(std::vector<UdpDatagram>& batch);

// Keeps the arrival order across receive passes. The kernel stamps a datagram a little before
// it reaches its socket, so a pass that drains socket A and then socket B can find on B a
// datagram stamped after one that reaches A only once A has been read: handed on at once, the
// two would leave in the wrong order (a committed line behind the typing update that followed
// it). So a pass hands on only what was stamped before the moment it began (less a margin for
// the stamp's head start) and holds the rest until the next pass, which merges it with what it
// drains. Arrival times handed on never decrease: the steady-clock arrival is converted from
// the kernel stamp with an offset sampled per receive call, and two calls' offsets may differ
// by a few microseconds.
class ArrivalOrder {
 public:
  // Adds one pass's datagrams (each socket's in the order its socket delivered them) after
  // those held from earlier passes; takes them out of pass. Returns the least kernel stamp
  // among them that lies before a stamp already handed on (those came too late to keep their
  // place: the margin was too short), or 0 when none did.
  std::int64_t Add(std::vector<UdpDatagram>& pass);
  // Orders everything held by arrival and appends to out those stamped before the cut (kernel
  // stamps in CLOCK_REALTIME nanoseconds, or steady-clock arrivals when a datagram has no
  // stamp), oldest first by OrderByArrival's keys.
  void Release(std::int64_t cutRealtimeNs, std::chrono::steady_clock::time_point cutSteady,
               std::vector<UdpDatagram>& out);
  // Appends everything held (a flush, or a set with one socket, where no order can cross).
  void ReleaseAll(std::vector<UdpDatagram>& out);
  bool holding() const { return !held_.empty(); }
  std::size_t held() const { return held_.size(); }
  void Clear() { held_.clear(); }

 private:
  void HandOn(std::vector<UdpDatagram>::iterator end, std::vector<UdpDatagram>& out);
  std::vector<UdpDatagram> held_;
  std::chrono::steady_clock::time_point lastArrival_{};
  std::int64_t lastStampNs_ = 0;  // the latest kernel stamp handed on
};

// How long before a pass began a datagram must have been stamped to be handed on by that pass.
// The kernel's head start is a few microseconds on an idle machine but grows to milliseconds
// when the machine is short of processors and the receive work waits its turn: the margin
// starts at kMin, rises when a datagram turns up that should have stood before one already
// handed on (to twice what it needed, at most kMax), and halves after every kCalm without one.
class HoldMargin {
 public:
  static constexpr std::chrono::nanoseconds kMin = std::chrono::milliseconds(1);
  static constexpr std::chrono::nanoseconds kMax = std::chrono::milliseconds(100);
  static constexpr std::chrono::nanoseconds kCalm = std::chrono::seconds(30);

  std::chrono::nanoseconds value() const { return value_; }
  // A datagram came `needed` after its stamp, too late for its place.
  void Late(std::chrono::nanoseconds needed, std::chrono::steady_clock::time_point now);
  // Called every pass: lowers the margin after a calm spell.
  void Pass(std::chrono::steady_clock::time_point now);

 private:
  std::chrono::nanoseconds value_ = kMin;
  std::chrono::steady_clock::time_point since_{};  // the last change, or the last late datagram
};

// One UDP socket bound to (local IPv4 address, port). Port 0 binds a free port.
class UdpListener {
 public:
  ~UdpListener();
  UdpListener(const UdpListener&) = delete;
  UdpListener& operator=(const UdpListener&) = delete;

  // Opens the listener. On failure returns nullptr and fills *status (errno and message):
  // EADDRINUSE when the port is held, EADDRNOTAVAIL when the machine has no such address.
  static std::unique_ptr<UdpListener> Open(std::string_view localAddress, std::uint16_t port,
                                           UdpStatus* status);

  int fd() const { return fd_; }
  const std::string& localAddress() const { return local_.address; }
  const std::string& broadcastAddress() const { return local_.broadcast; }
  unsigned interfaceIndex() const { return local_.interfaceIndex; }
  std::uint16_t localPort() const { return port_; }

  // Whether a datagram with this destination (network byte order) arriving on this interface
  // belongs to this listener.
  bool Accepts(std::uint32_t destinationBe, unsigned arrivalInterface) const;

  // Reads every datagram waiting on the socket without blocking, keeping those that belong to
  // this listener. Returns how many were appended.
  std::size_t Drain(std::vector<UdpDatagram>& out, int tag);

  // Sends from this socket, so the source port is the listener's port. With broadcast the
  // socket may send to broadcast addresses for this one send.
  UdpStatus SendTo(std::string_view address, std::uint16_t port, std::string_view bytes,
                   bool broadcast) const;

  std::uint64_t filteredCount() const { return filtered_.load(); }

 private:
  UdpListener(int fd, LocalIpv4 local, std::uint16_t port, std::uint32_t addrBe,
              std::uint32_t bcastBe);
  int fd_;
  LocalIpv4 local_;
  std::uint16_t port_;
  std::uint32_t addrBe_;
  std::uint32_t bcastBe_;
  std::atomic<std::uint64_t> filtered_{0};
  // A datagram stamped before the call that read it has been seen: the kernel stamps this
  // socket's datagrams as they arrive, and one stamped during a call came during that call.
  bool stampsOnArrival_ = false;
};

// Many listeners served by one receiver thread. The thread drains every socket as soon as
// data arrives and queues the datagrams, so nothing is lost while the consumer is busy; the
// consumer takes them in arrival order (per socket) on its own thread. wakeFd() becomes
// readable when datagrams wait (watch it with a socket notifier), WaitForDatagrams blocks.
class UdpListenerSet {
 public:
  // Throws std::system_error when the receiver's descriptors cannot be made.
  UdpListenerSet();
  ~UdpListenerSet();
  UdpListenerSet(const UdpListenerSet&) = delete;
  UdpListenerSet& operator=(const UdpListenerSet&) = delete;

  // Opens a listener and serves it. Listeners added before stay open when this one fails.
  UdpStatus Add(std::string_view localAddress, std::uint16_t port, int tag = 0);
  // Closes the listener on a port (true when there was one). Queued datagrams stay queued.
  bool Remove(std::uint16_t port);
  // Closes every listener and drops the queue.
  void Clear();

  std::size_t size() const;
  // The listener on a port, for sending from it; valid until it is removed.
  const UdpListener* Find(std::uint16_t port) const;
  std::vector<std::uint16_t> Ports() const;

  int wakeFd() const { return wakeFd_; }
  // Takes every queued datagram (and resets the wake descriptor).
  std::vector<UdpDatagram> TakeAll();
  // Takes at most `max` queued datagrams, oldest first; when more wait, the wake descriptor
  // stays readable.
  std::vector<UdpDatagram> Take(std::size_t max);
  // Blocks until datagrams wait or the timeout passes; true when some wait.
  bool WaitForDatagrams(std::chrono::milliseconds timeout);
  std::size_t queued() const;
  // Empty while the receiver thread works; otherwise why it ended (nothing more is received).
  // The wake descriptor becomes readable when it ends so.
  std::string failure() const;
  // Waits until the receiver thread has queued every datagram that waited in a socket when
  // this was called (so that a stop loses nothing that arrived before it). False when the
  // timeout passed first or the thread has ended.
  bool Flush(std::chrono::milliseconds timeout);

 private:
  struct Entry {
    std::unique_ptr<UdpListener> listener;
    int tag;
  };
  void Run();
  void Fail(const std::string& why);
  void EndPass();

  int epollFd_ = -1;
  int stopFd_ = -1;
  int wakeFd_ = -1;
  int kickFd_ = -1;  // makes the receiver thread run one more pass (Flush)
  mutable std::mutex listenersMutex_;
  std::map<int, Entry> byFd_;  // fd -> listener
  mutable std::mutex queueMutex_;
  std::deque<UdpDatagram> queue_;
  ArrivalOrder order_;        // held back by the receiver thread, guarded by queueMutex_
  std::uint64_t clears_ = 0;  // Clear calls, guarded by queueMutex_
  std::string failure_;       // guarded by queueMutex_
  std::uint64_t passes_ = 0;  // receiver passes ended, guarded by queueMutex_
  std::condition_variable passCv_;
  std::thread thread_;
};

// The sending client: an unbound socket (or one bound to a local address with port 0) that
// sends datagrams to any address and port, with or without the broadcast option.
class UdpSender {
 public:
  // With a local address the datagrams leave from that address and its interface (needed to
  // reach 255.255.255.255 on a chosen interface).
  explicit UdpSender(std::string_view localAddress = {});
  ~UdpSender();
  UdpSender(const UdpSender&) = delete;
  UdpSender& operator=(const UdpSender&) = delete;

  const UdpStatus& status() const { return status_; }
  std::uint16_t localPort() const { return port_; }
  UdpStatus SendTo(std::string_view address, std::uint16_t port, std::string_view bytes,
                   bool broadcast);

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
  std::optional<LocalIpv4> local_;
  UdpStatus status_;
  int broadcastOption_ = -1;  // the socket's SO_BROADCAST as last set (-1: not yet)
};

}  // namespace scriv
