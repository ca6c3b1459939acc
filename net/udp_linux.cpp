// Linux implementation of net/udp.h.
//
// A listener binds INADDR_ANY:port, without SO_REUSEADDR/SO_REUSEPORT so that a port another
// program holds fails to bind, and keeps only the datagrams whose destination (IP_PKTINFO) is
// its own address, its interface's directed broadcast, or 255.255.255.255 arriving on its
// interface. SO_BINDTODEVICE is not used: it would also drop what this machine sends to its
// own address, which the kernel routes through the loopback device.
#include "net/udp.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <limits>
#include <sstream>
#include <system_error>

#include "core/error_report.h"
#include "core/ipv4.h"

namespace scriv {
namespace {

// With the privilege to force it: 32 MiB (the kernel counts twice that against the datagrams'
// buffers, about 80 000 small datagrams, half a second at 150 000 a second while the receiver
// thread waits for a processor). Without it the system's ceiling (net.core.rmem_max) applies.
constexpr int kReceiveBufferBytes = 32 * 1024 * 1024;
// Under a flood the receiver's passes start at most this often: the datagrams gather in their
// sockets meanwhile and are taken in a few large calls, instead of a pass (and a wake-up of the
// consumer) for every one or two. Arrival times are the kernel's stamps, so the wait moves no
// recorded time; a lone datagram after a quiet spell is taken at once.
constexpr auto kPassSpacing = std::chrono::microseconds(1000);
// A pass hands on what was stamped at least a margin before it began (ArrivalOrder,
// HoldMargin); the rest waits for the next pass, which comes at the latest kHoldWakeMs later
// when nothing else arrives.
constexpr int kHoldWakeMs = 1;
constexpr std::size_t kBatch = 32;
constexpr std::size_t kMaxDatagram = 65536;
constexpr int kMaxBatchesPerDrain = 16;

// The address in network order (an in_addr's s_addr), nullopt when the text is not one.
std::optional<std::uint32_t> NetworkOrderAddress(std::string_view text) {
  const auto a = Ipv4::Parse(text);
  if (!a) return std::nullopt;
  return a->networkOrder();
}

std::string Ipv4Text(std::uint32_t networkOrder) {
  return Ipv4::FromNetworkOrder(networkOrder).ToString();
}

std::string Endpoint(std::string_view address, std::uint16_t port) {
  return std::string(address) + ":" + std::to_string(port);
}

UdpStatus Failure(int err, const std::string& what) {
  UdpStatus s;
  s.error = err == 0 ? EIO : err;
  s.message = what + ": " + std::strerror(s.error) + " (errno " + std::to_string(s.error) + ")";
  return s;
}

// Sends one datagram. With a local row the source address is fixed to it, and a datagram to
// a broadcast address leaves through its interface.
UdpStatus SendDatagram(int fd, const LocalIpv4* local, std::string_view address, std::uint16_t port,
                       std::string_view bytes) {
  const std::string what = "UDP send to " + Endpoint(address, port);
  auto dst = NetworkOrderAddress(address);
  if (!dst) return Failure(EINVAL, what + " (not an IPv4 address)");
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = *dst;
  iovec iov{const_cast<char*>(bytes.data()), bytes.size()};
  msghdr msg{};
  msg.msg_name = &to;
  msg.msg_namelen = sizeof to;
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
  if (local != nullptr) {
    auto src = NetworkOrderAddress(local->address);
    auto bcast = NetworkOrderAddress(local->broadcast);
    if (src) {
      msg.msg_control = control;
      msg.msg_controllen = sizeof control;
      cmsghdr* c = CMSG_FIRSTHDR(&msg);
      c->cmsg_level = IPPROTO_IP;
      c->cmsg_type = IP_PKTINFO;
      c->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
      in_pktinfo info{};
      info.ipi_spec_dst.s_addr = *src;
      if (*dst == INADDR_BROADCAST || (bcast && *dst == *bcast && *bcast != *src))
        info.ipi_ifindex = static_cast<int>(local->interfaceIndex);
      std::memcpy(CMSG_DATA(c), &info, sizeof info);
    }
  }
  ssize_t n;
  do {
    n = sendmsg(fd, &msg, MSG_NOSIGNAL);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return Failure(errno, what);
  if (static_cast<std::size_t>(n) != bytes.size()) return Failure(EMSGSIZE, what);
  return {};
}

void SetBroadcast(int fd, bool on) {
  int v = on ? 1 : 0;
  setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &v, sizeof v);
}

void DrainEventFd(int fd) {
  std::uint64_t v;
  while (read(fd, &v, sizeof v) > 0) {
  }
}

}  // namespace

// ---- address table -------------------------------------------------------------------

bool IsIpv4Address(std::string_view text) { return Ipv4::Parse(text).has_value(); }

std::vector<LocalIpv4> LocalIpv4Table() {
  std::vector<LocalIpv4> rows;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return rows;
  for (ifaddrs* i = list; i != nullptr; i = i->ifa_next) {
    if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_INET) continue;
    if ((i->ifa_flags & IFF_UP) == 0) continue;
    LocalIpv4 row;
    row.interfaceName = i->ifa_name;
    row.interfaceIndex = if_nametoindex(i->ifa_name);
    const auto* a = reinterpret_cast<const sockaddr_in*>(i->ifa_addr);
    std::uint32_t maskBe = 0;
    if (i->ifa_netmask != nullptr && i->ifa_netmask->sa_family == AF_INET)
      maskBe = reinterpret_cast<const sockaddr_in*>(i->ifa_netmask)->sin_addr.s_addr;
    row.address = Ipv4Text(a->sin_addr.s_addr);
    row.mask = Ipv4Text(maskBe);
    row.broadcast = Ipv4Text(a->sin_addr.s_addr | ~maskBe);
    row.loopback = (i->ifa_flags & IFF_LOOPBACK) != 0;
    rows.push_back(std::move(row));
  }
  freeifaddrs(list);
  return rows;
}

// ---- UdpListener ----------------------------------------------------------------------

UdpListener::UdpListener(int fd, LocalIpv4 local, std::uint16_t port, std::uint32_t addrBe,
                         std::uint32_t bcastBe)
    : fd_(fd), local_(std::move(local)), port_(port), addrBe_(addrBe), bcastBe_(bcastBe) {}

UdpListener::~UdpListener() {
  if (fd_ >= 0) close(fd_);
}

std::unique_ptr<UdpListener> UdpListener::Open(std::string_view localAddress, std::uint16_t port,
                                               UdpStatus* status) {
  UdpStatus dummy;
  UdpStatus& st = status != nullptr ? *status : dummy;
  st = {};
  const std::string what = "UDP bind to " + Endpoint(localAddress, port);
  auto addr = NetworkOrderAddress(localAddress);
  if (!addr) {
    st = Failure(EINVAL, what + " (not an IPv4 address)");
    return nullptr;
  }
  auto local = FindLocalIpv4(localAddress);
  if (!local) {
    st = Failure(EADDRNOTAVAIL, what + " (no interface has this address)");
    return nullptr;
  }
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    st = Failure(errno, what);
    return nullptr;
  }
  int on = 1;
  if (setsockopt(fd, IPPROTO_IP, IP_PKTINFO, &on, sizeof on) != 0) {
    st = Failure(errno, what + " (IP_PKTINFO)");
    close(fd);
    return nullptr;
  }
  // Kernel receive times: datagrams of different ports are handed on in the order they
  // arrived, not in the order their sockets happened to be drained.
  setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
  // A large buffer so that a burst is not dropped while the receiver thread is scheduled.
  int size = kReceiveBufferBytes;
  if (geteuid() != 0 || setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof size) != 0)
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  sa.sin_addr.s_addr = htonl(INADDR_ANY);
  if (bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    st = Failure(errno, what);
    close(fd);
    return nullptr;
  }
  socklen_t len = sizeof sa;
  getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
  auto bcast = NetworkOrderAddress(local->broadcast).value_or(*addr);
  return std::unique_ptr<UdpListener>(
      new UdpListener(fd, std::move(*local), ntohs(sa.sin_port), *addr, bcast));
}

bool UdpListener::Accepts(std::uint32_t destinationBe, unsigned arrivalInterface) const {
  if (destinationBe == addrBe_) return true;
  if (destinationBe == bcastBe_) return true;
  if (destinationBe == INADDR_BROADCAST) return arrivalInterface == local_.interfaceIndex;
  return false;
}

std::size_t UdpListener::Drain(std::vector<UdpDatagram>& out, int tag) {
  struct Slot {
    sockaddr_in from;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo)) + 64];
  };
  thread_local std::vector<char> buffers(kBatch * kMaxDatagram);
  thread_local std::vector<Slot> slots(kBatch);
  mmsghdr msgs[kBatch];
  iovec iovs[kBatch];
  std::size_t appended = 0;
  for (int round = 0; round < kMaxBatchesPerDrain; ++round) {
    for (std::size_t i = 0; i < kBatch; ++i) {
      iovs[i] = {buffers.data() + i * kMaxDatagram, kMaxDatagram};
      msgs[i] = {};
      msgs[i].msg_hdr.msg_name = &slots[i].from;
      msgs[i].msg_hdr.msg_namelen = sizeof(sockaddr_in);
      msgs[i].msg_hdr.msg_iov = &iovs[i];
      msgs[i].msg_hdr.msg_iovlen = 1;
      msgs[i].msg_hdr.msg_control = slots[i].control;
      msgs[i].msg_hdr.msg_controllen = sizeof slots[i].control;
    }
    // A stamp not before this moment was taken by the read itself (see stampedAtRead).
    timespec callStart{};
    clock_gettime(CLOCK_REALTIME, &callStart);
    const std::int64_t callStartNs =
        static_cast<std::int64_t>(callStart.tv_sec) * 1000000000LL + callStart.tv_nsec;
    int n = recvmmsg(fd_, msgs, kBatch, MSG_DONTWAIT, nullptr);
    if (n <= 0) break;  // EAGAIN: drained; other errors (ICMP reports) end this round too
    // The steady clock at the moment the real-time clock read realNow, from the tightest of a
    // few paired readings: a thread preempted between two readings would shift every arrival
    // of this call by the time it lost.
    auto now = std::chrono::steady_clock::now();
    timespec realNow{};
    auto tightest = std::chrono::steady_clock::duration::max();
    for (int k = 0; k < 4 && tightest > std::chrono::microseconds(20); ++k) {
      const auto before = std::chrono::steady_clock::now();
      timespec real{};
      clock_gettime(CLOCK_REALTIME, &real);
      const auto after = std::chrono::steady_clock::now();
      if (after - before < tightest) {
        tightest = after - before;
        now = before + (after - before) / 2;
        realNow = real;
      }
    }
    for (int i = 0; i < n; ++i) {
      const msghdr& h = msgs[i].msg_hdr;
      std::uint32_t dst = 0;
      unsigned ifindex = 0;
      bool havePktinfo = false;
      auto arrival = now;
      std::int64_t kernelNs = 0;
      for (cmsghdr* c = CMSG_FIRSTHDR(&h); c != nullptr;
           c = CMSG_NXTHDR(const_cast<msghdr*>(&h), c)) {
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS &&
            c->cmsg_len >= CMSG_LEN(sizeof(timespec))) {
          timespec ts;
          std::memcpy(&ts, CMSG_DATA(c), sizeof ts);
          kernelNs = static_cast<std::int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
          const std::int64_t ago =
              (static_cast<std::int64_t>(realNow.tv_sec) - ts.tv_sec) * 1000000000LL +
              (realNow.tv_nsec - ts.tv_nsec);
          if (ago >= 0 && ago < 10'000'000'000LL) arrival = now - std::chrono::nanoseconds(ago);
        }
        if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO &&
            c->cmsg_len >= CMSG_LEN(sizeof(in_pktinfo))) {
          in_pktinfo info;
          std::memcpy(&info, CMSG_DATA(c), sizeof info);
          dst = info.ipi_addr.s_addr;
          ifindex = static_cast<unsigned>(info.ipi_ifindex);
          havePktinfo = true;
        }
      }
      if (!havePktinfo || !Accepts(dst, ifindex)) {
        filtered_.fetch_add(1);
        continue;
      }
      UdpDatagram d;
      d.senderAddress = Ipv4Text(slots[i].from.sin_addr.s_addr);
      d.senderPort = ntohs(slots[i].from.sin_port);
      d.localPort = port_;
      d.destinationAddress = Ipv4Text(dst);
      const std::size_t len = std::min<std::size_t>(msgs[i].msg_len, kMaxDatagram);
      d.payload.assign(buffers.data() + static_cast<std::size_t>(i) * kMaxDatagram, len);
      d.truncated = (h.msg_flags & MSG_TRUNC) != 0;
      d.arrival = arrival;
      d.kernelTimeNs = kernelNs;
      // Only while stamping is being switched on can a stamp be the read's own; once one
      // stamp came before its call, a later one is a datagram that arrived during its call (a
      // receiver that lost its processor in or just before the call sees many of them).
      if (kernelNs != 0 && kernelNs < callStartNs) stampsOnArrival_ = true;
      d.stampedAtRead = !stampsOnArrival_ && kernelNs >= callStartNs;
      d.tag = tag;
      out.push_back(std::move(d));
      ++appended;
    }
    if (static_cast<std::size_t>(n) < kBatch) break;
  }
  return appended;
}

UdpStatus UdpListener::SendTo(std::string_view address, std::uint16_t port, std::string_view bytes,
                              bool broadcast) const {
  if (broadcast) SetBroadcast(fd_, true);
  UdpStatus s = SendDatagram(fd_, &local_, address, port, bytes);
  if (broadcast) SetBroadcast(fd_, false);
  return s;
}

// ---- UdpListenerSet -------------------------------------------------------------------

UdpListenerSet::UdpListenerSet() {
  auto fail = [this](const char* what) {
    const int err = errno;
    for (int fd : {epollFd_, stopFd_, wakeFd_, kickFd_})
      if (fd >= 0) close(fd);
    throw std::system_error(err, std::generic_category(), what);
  };
  epollFd_ = epoll_create1(EPOLL_CLOEXEC);
  if (epollFd_ < 0) fail("epoll_create1 for the UDP listeners");
  stopFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (stopFd_ < 0) fail("eventfd for the UDP listeners");
  wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (wakeFd_ < 0) fail("eventfd for the UDP listeners");
  kickFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (kickFd_ < 0) fail("eventfd for the UDP listeners");
  for (int fd : {stopFd_, kickFd_}) {
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = fd;
    if (epoll_ctl(epollFd_, EPOLL_CTL_ADD, fd, &ev) != 0) fail("epoll_ctl for the UDP listeners");
  }
  try {
    thread_ = std::thread([this] {
      RunGuarded(
          "UDP listener thread", [this] { Run(); }, [this] { Fail("an unexpected exception"); });
    });
  } catch (const std::system_error& e) {
    errno = e.code().value();
    fail("UDP listener thread");
  }
}

void UdpListenerSet::Fail(const std::string& why) {
  {
    std::lock_guard lock(queueMutex_);
    failure_ = why;
  }
  passCv_.notify_all();
  std::uint64_t one = 1;
  if (write(wakeFd_, &one, sizeof one) < 0) {
  }
}

std::string UdpListenerSet::failure() const {
  std::lock_guard lock(queueMutex_);
  return failure_;
}

UdpListenerSet::~UdpListenerSet() {
  std::uint64_t one = 1;
  if (write(stopFd_, &one, sizeof one) < 0) {
  }
  if (thread_.joinable()) thread_.join();
  {
    std::lock_guard lock(listenersMutex_);
    byFd_.clear();
  }
  close(epollFd_);
  close(stopFd_);
  close(wakeFd_);
  close(kickFd_);
}

bool UdpListenerSet::Flush(std::chrono::milliseconds timeout) {
  // Two passes of the receiver, each started by a kick: the second one begins after this call
  // and so finds every datagram that was waiting in a socket when it was made.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::unique_lock lock(queueMutex_);
  for (int i = 0; i < 2; ++i) {
    const std::uint64_t target = passes_ + 1;
    std::uint64_t one = 1;
    if (write(kickFd_, &one, sizeof one) < 0) {
    }
    if (!passCv_.wait_until(lock, deadline, [&] { return passes_ >= target || !failure_.empty(); }))
      return false;
  }
  return failure_.empty();
}

UdpStatus UdpListenerSet::Add(std::string_view localAddress, std::uint16_t port, int tag) {
  UdpStatus st;
  auto listener = UdpListener::Open(localAddress, port, &st);
  if (!listener) return st;
  std::lock_guard lock(listenersMutex_);
  const int fd = listener->fd();
  byFd_[fd] = Entry{std::move(listener), tag};
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.fd = fd;
  if (epoll_ctl(epollFd_, EPOLL_CTL_ADD, fd, &ev) != 0) {
    st = Failure(errno, "epoll add for UDP " + Endpoint(localAddress, port));
    byFd_.erase(fd);
  }
  return st;
}

bool UdpListenerSet::Remove(std::uint16_t port) {
  std::lock_guard lock(listenersMutex_);
  for (auto it = byFd_.begin(); it != byFd_.end(); ++it) {
    if (it->second.listener->localPort() == port) {
      epoll_ctl(epollFd_, EPOLL_CTL_DEL, it->first, nullptr);
      byFd_.erase(it);
      return true;
    }
  }
  return false;
}

void UdpListenerSet::Clear() {
  {
    std::lock_guard lock(listenersMutex_);
    for (auto& [fd, entry] : byFd_) epoll_ctl(epollFd_, EPOLL_CTL_DEL, fd, nullptr);
    byFd_.clear();
  }
  DrainEventFd(wakeFd_);
  std::lock_guard lock(queueMutex_);
  queue_.clear();
  order_.Clear();
  ++clears_;  // a pass that drained before this hands nothing on
}

std::size_t UdpListenerSet::size() const {
  std::lock_guard lock(listenersMutex_);
  return byFd_.size();
}

const UdpListener* UdpListenerSet::Find(std::uint16_t port) const {
  std::lock_guard lock(listenersMutex_);
  for (auto& [fd, entry] : byFd_)
    if (entry.listener->localPort() == port) return entry.listener.get();
  return nullptr;
}

std::vector<std::uint16_t> UdpListenerSet::Ports() const {
  std::lock_guard lock(listenersMutex_);
  std::vector<std::uint16_t> ports;
  for (auto& [fd, entry] : byFd_) ports.push_back(entry.listener->localPort());
  return ports;
}

std::vector<UdpDatagram> UdpListenerSet::TakeAll() {
  // Reset the wake signal before taking: a datagram queued after this read signals again.
  DrainEventFd(wakeFd_);
  std::lock_guard lock(queueMutex_);
  std::vector<UdpDatagram> out(std::make_move_iterator(queue_.begin()),
                               std::make_move_iterator(queue_.end()));
  queue_.clear();
  return out;
}

std::vector<UdpDatagram> UdpListenerSet::Take(std::size_t max) {
  DrainEventFd(wakeFd_);
  std::lock_guard lock(queueMutex_);
  const std::size_t n = std::min(max, queue_.size());
  std::vector<UdpDatagram> out(
      std::make_move_iterator(queue_.begin()),
      std::make_move_iterator(queue_.begin() + static_cast<std::ptrdiff_t>(n)));
  queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(n));
  if (!queue_.empty()) {
    std::uint64_t one = 1;
    if (write(wakeFd_, &one, sizeof one) < 0) {
    }
  }
  return out;
}

std::size_t UdpListenerSet::queued() const {
  std::lock_guard lock(queueMutex_);
  return queue_.size();
}

bool UdpListenerSet::WaitForDatagrams(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (queued() > 0) return true;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() < 0) return false;
    pollfd p{wakeFd_, POLLIN, 0};
    int r = poll(&p, 1, static_cast<int>(left.count()) + 1);
    if (r > 0 && queued() == 0) DrainEventFd(wakeFd_);  // stale signal
    if (r == 0) return queued() > 0;
  }
}

namespace {

struct LastTaken {
  int fd;
  std::int64_t stampNs;  // kernel stamp, 0 when it had none
  std::chrono::steady_clock::time_point arrival;
};

void NoteLastTaken(std::vector<LastTaken>& taken, int fd, const UdpDatagram& d) {
  for (LastTaken& t : taken) {
    if (t.fd == fd) {
      t = {fd, d.kernelTimeNs, d.arrival};
      return;
    }
  }
  taken.push_back({fd, d.kernelTimeNs, d.arrival});
}

}  // namespace

void UdpListenerSet::Run() {
  epoll_event events[64];
  std::vector<UdpDatagram> batch;
  std::vector<UdpDatagram> ready;
  auto lastPass = std::chrono::steady_clock::time_point{};
  HoldMargin margin;
  std::vector<LastTaken> taken;  // per socket drained in this pass, its last datagram's times
  for (;;) {
    bool holding = false;
    {
      std::lock_guard lock(queueMutex_);
      holding = order_.holding();
    }
    // Held datagrams are handed on by the next pass, also when nothing more arrives.
    int n = epoll_wait(epollFd_, events, 64, holding ? kHoldWakeMs : -1);
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail(std::string("epoll_wait: ") + std::strerror(errno));
      return;
    }
    const bool control = std::any_of(events, events + n, [this](const epoll_event& e) {
      return e.data.fd == stopFd_ || e.data.fd == kickFd_;
    });
    auto now = std::chrono::steady_clock::now();
    if (!control && n > 0 && now - lastPass < kPassSpacing) {
      std::this_thread::sleep_for(kPassSpacing - (now - lastPass));
      now = std::chrono::steady_clock::now();
    }
    lastPass = now;
    // The pass's start on both clocks: what was stamped before it (less the margin) waits in
    // its socket by now and is drained below.
    timespec realStart{};
    clock_gettime(CLOCK_REALTIME, &realStart);
    const auto steadyStart = std::chrono::steady_clock::now();
    std::uint64_t clearsAtStart = 0;
    {
      std::lock_guard lock(queueMutex_);
      clearsAtStart = clears_;
    }
    batch.clear();
    taken.clear();
    bool flush = false;
    bool oneSocket = false;
    // Drains every socket that has data, looking again until none has (or the rounds run
    // out under a flood). A datagram that came before one already taken is then in this pass
    // or, when it reached its socket only after that socket was read, held back with the
    // later one until the next pass: the queue keeps arrival order across ports, as a peer's
    // edit command and its next typing update need.
    for (int round = 0; n > 0 && round < kMaxBatchesPerDrain; ++round) {
      for (int i = 0; i < n; ++i) {
        if (events[i].data.fd == stopFd_) return;
        if (events[i].data.fd == kickFd_) {
          DrainEventFd(kickFd_);
          flush = true;
          continue;
        }
        std::lock_guard lock(listenersMutex_);
        auto it = byFd_.find(events[i].data.fd);
        if (it == byFd_.end()) continue;
        const std::size_t before = batch.size();
        it->second.listener->Drain(batch, it->second.tag);
        if (batch.size() > before) NoteLastTaken(taken, events[i].data.fd, batch.back());
      }
      n = epoll_wait(epollFd_, events, 64, 0);
    }
    // Sockets still holding data when the rounds ran out (a flood, or a receiver that got no
    // processor for a while): what waits in them was stamped after the last datagram this
    // pass took from them, and may belong before what it took from the other sockets. Only
    // what was stamped a margin before that last datagram is handed on.
    std::int64_t leftStampNs = std::numeric_limits<std::int64_t>::max();
    auto leftArrival = std::chrono::steady_clock::time_point::max();
    for (int i = 0; i < n; ++i) {
      for (const LastTaken& t : taken) {
        if (t.fd != events[i].data.fd) continue;
        if (t.stampNs != 0) leftStampNs = std::min(leftStampNs, t.stampNs);
        leftArrival = std::min(leftArrival, t.arrival);
      }
    }
    {
      std::lock_guard lock(listenersMutex_);
      oneSocket = byFd_.size() <= 1;
    }
    ready.clear();
    bool wasEmpty = false;
    {
      std::lock_guard lock(queueMutex_);
      if (clears_ == clearsAtStart) {
        const std::int64_t startNs =
            static_cast<std::int64_t>(realStart.tv_sec) * 1000000000LL + realStart.tv_nsec;
        if (const std::int64_t late = order_.Add(batch); late != 0)
          margin.Late(std::chrono::nanoseconds(startNs - late), steadyStart);
        margin.Pass(steadyStart);
        // A flush hands on everything; with one socket no order can cross between sockets.
        if (flush || oneSocket) {
          order_.ReleaseAll(ready);
        } else {
          const auto m = margin.value();
          const std::int64_t cutNs =
              std::min(startNs, leftStampNs) - static_cast<std::int64_t>(m.count());
          const auto cutSteady =
              (leftArrival < steadyStart ? leftArrival : steadyStart) -
              std::chrono::duration_cast<std::chrono::steady_clock::duration>(m);
          order_.Release(cutNs, cutSteady, ready);
        }
        wasEmpty = queue_.empty();
        for (auto& d : ready) queue_.push_back(std::move(d));
      }
    }
    // A queue that was not empty has been signalled already: Take signals again while some
    // datagrams are left behind.
    if (!ready.empty() && wasEmpty) {
      std::uint64_t one = 1;
      if (write(wakeFd_, &one, sizeof one) < 0) {
      }
    }
    EndPass();
  }
}

void UdpListenerSet::EndPass() {
  {
    std::lock_guard lock(queueMutex_);
    ++passes_;
  }
  passCv_.notify_all();
}

// ---- UdpSender ------------------------------------------------------------------------

UdpSender::UdpSender(std::string_view localAddress) {
  fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) {
    status_ = Failure(errno, "UDP client socket");
    return;
  }
  if (localAddress.empty()) return;
  const std::string what = "UDP client bind to " + Endpoint(localAddress, 0);
  local_ = FindLocalIpv4(localAddress);
  if (!local_) {
    status_ = Failure(EADDRNOTAVAIL, what + " (no interface has this address)");
    return;
  }
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = *NetworkOrderAddress(localAddress);
  if (bind(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    status_ = Failure(errno, what);
    return;
  }
  socklen_t len = sizeof sa;
  getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &len);
  port_ = ntohs(sa.sin_port);
}

UdpSender::~UdpSender() {
  if (fd_ >= 0) close(fd_);
}

UdpStatus UdpSender::SendTo(std::string_view address, std::uint16_t port, std::string_view bytes,
                            bool broadcast) {
  if (!status_.ok()) return status_;
  // The option is set only when it changes: one system call less per datagram.
  if (const int v = broadcast ? 1 : 0; broadcastOption_ != v) {
    broadcastOption_ = setsockopt(fd_, SOL_SOCKET, SO_BROADCAST, &v, sizeof v) == 0 ? v : -1;
  }
  UdpStatus s = SendDatagram(fd_, local_ ? &*local_ : nullptr, address, port, bytes);
  if (port_ == 0) {
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    if (getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &len) == 0) port_ = ntohs(sa.sin_port);
  }
  return s;
}

}  // namespace scriv
