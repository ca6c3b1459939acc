// Windows implementation of net/udp.h, on Winsock 2.
//
// A listener binds its own unicast address and port with SO_EXCLUSIVEADDRUSE: Windows then
// delivers to it what is sent to that address, to its subnet's directed broadcast and to
// 255.255.255.255 arriving on its interface, and no other program can bind the port (nor this
// one twice). IP_PKTINFO reports each datagram's destination address.
//
// The receiver thread is event driven: every listener socket signals one shared event
// (WSAEventSelect, FD_READ), and the thread waits on it with the stop and kick events. A pass
// drains every socket until it would block. Windows gives no kernel receive stamps to UDP
// sockets here, so a datagram's arrival is the moment its pass took it (kernelTimeNs 0), which
// OrderByArrival then uses.
//
// The set's wake descriptor is a UDP socket on 127.0.0.1 that the receiver sends one byte to:
// a socket is what an event loop's socket notifier can watch on Windows. The four descriptor
// members of the set hold: epollFd_ the shared receive event, stopFd_ and kickFd_ events,
// wakeFd_ the wake socket. Windows handles and sockets fit in 32 bits (64-bit Windows keeps
// them so for interoperability), so they are stored as int and sign-extended back.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>
#include <mswsock.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

#include "core/error_report.h"
#include "core/ipv4.h"
#include "net/udp.h"

#ifndef SIO_UDP_CONNRESET
#define SIO_UDP_CONNRESET _WSAIOW(IOC_VENDOR, 12)
#endif

namespace scriv {
namespace {

constexpr int kReceiveBufferBytes = 8 * 1024 * 1024;
constexpr std::size_t kMaxDatagram = 65536;
constexpr int kMaxBatchesPerDrain = 16;
constexpr int kMaxPerSocketPass = 32 * 16;

// Winsock started once for the process, before the first socket.
bool StartWinsock() {
  static const bool started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return started;
}

SOCKET AsSocket(int fd) { return static_cast<SOCKET>(static_cast<std::intptr_t>(fd)); }
int AsInt(SOCKET s) { return static_cast<int>(static_cast<std::intptr_t>(s)); }
HANDLE AsHandle(int fd) { return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(fd)); }
int AsInt(HANDLE h) { return static_cast<int>(reinterpret_cast<std::intptr_t>(h)); }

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

// Winsock's error as the errno value the callers compare with.
int ErrnoOf(int wsa) {
  switch (wsa) {
    case WSAEADDRINUSE: return EADDRINUSE;
    case WSAEACCES: return EADDRINUSE;  // SO_EXCLUSIVEADDRUSE: another socket holds the port
    case WSAEADDRNOTAVAIL: return EADDRNOTAVAIL;
    case WSAENETUNREACH: return ENETUNREACH;
    case WSAEHOSTUNREACH: return EHOSTUNREACH;
    case WSAEMSGSIZE: return EMSGSIZE;
    case WSAENOBUFS: return ENOBUFS;
    case WSAEINVAL: return EINVAL;
    case WSAEWOULDBLOCK: return EAGAIN;
    case WSAECONNRESET: return ECONNRESET;
    case WSAENETDOWN: return ENETDOWN;
    default: return EIO;
  }
}

UdpStatus Failure(int err, const std::string& what, int wsa = 0) {
  UdpStatus s;
  s.error = err == 0 ? EIO : err;
  s.message = what + ": " + std::strerror(s.error) + " (errno " + std::to_string(s.error);
  if (wsa != 0) s.message += ", WSA " + std::to_string(wsa);
  s.message += ")";
  return s;
}

UdpStatus SocketFailure(const std::string& what) {
  const int wsa = WSAGetLastError();
  return Failure(ErrnoOf(wsa), what, wsa);
}

void SetBroadcast(SOCKET s, bool on) {
  BOOL v = on ? TRUE : FALSE;
  setsockopt(s, SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char*>(&v), sizeof v);
}

// A datagram socket that does not report an earlier send's ICMP "port unreachable" as an
// error of its next receive (Windows does so by default).
SOCKET NewUdpSocket() {
  if (!StartWinsock()) return INVALID_SOCKET;
  SOCKET s = WSASocketW(AF_INET, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
  if (s == INVALID_SOCKET) return s;
  BOOL off = FALSE;
  DWORD bytes = 0;
  WSAIoctl(s, SIO_UDP_CONNRESET, &off, sizeof off, nullptr, 0, &bytes, nullptr, nullptr);
  return s;
}

UdpStatus SendDatagram(SOCKET s, std::string_view address, std::uint16_t port,
                       std::string_view bytes) {
  const std::string what = "UDP send to " + Endpoint(address, port);
  auto dst = NetworkOrderAddress(address);
  if (!dst) return Failure(EINVAL, what + " (not an IPv4 address)");
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = *dst;
  const int n = sendto(s, bytes.data(), static_cast<int>(bytes.size()), 0,
                       reinterpret_cast<const sockaddr*>(&to), sizeof to);
  if (n == SOCKET_ERROR) return SocketFailure(what);
  if (static_cast<std::size_t>(n) != bytes.size()) return Failure(EMSGSIZE, what);
  return {};
}

LPFN_WSARECVMSG RecvMsgFunction(SOCKET s) {
  LPFN_WSARECVMSG fn = nullptr;
  GUID id = WSAID_WSARECVMSG;
  DWORD bytes = 0;
  if (WSAIoctl(s, SIO_GET_EXTENSION_FUNCTION_POINTER, &id, sizeof id, &fn, sizeof fn, &bytes,
               nullptr, nullptr) != 0)
    return nullptr;
  return fn;
}

std::string Utf8(const wchar_t* wide) {
  if (wide == nullptr) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 1) return {};
  std::string s(static_cast<std::size_t>(n - 1), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, -1, s.data(), n, nullptr, nullptr);
  return s;
}

void SignalWake(SOCKET wake) {
  sockaddr_in self{};
  int len = sizeof self;
  if (getsockname(wake, reinterpret_cast<sockaddr*>(&self), &len) != 0) return;
  const char one = 1;
  sendto(wake, &one, 1, 0, reinterpret_cast<const sockaddr*>(&self), sizeof self);
}

void DrainWake(SOCKET wake) {
  char buf[64];
  while (recv(wake, buf, sizeof buf, 0) > 0) {
  }
}

}  // namespace

// ---- address table -------------------------------------------------------------------

bool IsIpv4Address(std::string_view text) { return Ipv4::Parse(text).has_value(); }

std::vector<LocalIpv4> LocalIpv4Table() {
  std::vector<LocalIpv4> rows;
  ULONG size = 16 * 1024;
  std::vector<unsigned char> buffer;
  ULONG rc = ERROR_BUFFER_OVERFLOW;
  for (int attempt = 0; attempt < 4 && rc == ERROR_BUFFER_OVERFLOW; ++attempt) {
    buffer.resize(size);
    rc = GetAdaptersAddresses(
        AF_INET, GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER,
        nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size);
  }
  if (rc != NO_ERROR) return rows;
  for (auto* a = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()); a != nullptr;
       a = a->Next) {
    if (a->OperStatus != IfOperStatusUp) continue;
    for (auto* u = a->FirstUnicastAddress; u != nullptr; u = u->Next) {
      if (u->Address.lpSockaddr == nullptr || u->Address.lpSockaddr->sa_family != AF_INET) continue;
      const auto* sa = reinterpret_cast<const sockaddr_in*>(u->Address.lpSockaddr);
      const unsigned prefix = std::min<unsigned>(u->OnLinkPrefixLength, 32);
      const std::uint32_t maskHost = prefix == 0 ? 0 : 0xFFFFFFFFu << (32 - prefix);
      const std::uint32_t maskBe = htonl(maskHost);
      LocalIpv4 row;
      row.interfaceName = Utf8(a->FriendlyName);
      if (row.interfaceName.empty()) row.interfaceName = a->AdapterName ? a->AdapterName : "";
      row.interfaceIndex = a->IfIndex;
      row.address = Ipv4Text(sa->sin_addr.s_addr);
      row.mask = Ipv4Text(maskBe);
      row.broadcast = Ipv4Text(sa->sin_addr.s_addr | ~maskBe);
      row.loopback = a->IfType == IF_TYPE_SOFTWARE_LOOPBACK;
      rows.push_back(std::move(row));
    }
  }
  return rows;
}

// ---- UdpListener ----------------------------------------------------------------------

UdpListener::UdpListener(int fd, LocalIpv4 local, std::uint16_t port, std::uint32_t addrBe,
                         std::uint32_t bcastBe)
    : fd_(fd), local_(std::move(local)), port_(port), addrBe_(addrBe), bcastBe_(bcastBe) {}

UdpListener::~UdpListener() {
  if (fd_ != AsInt(INVALID_SOCKET)) closesocket(AsSocket(fd_));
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
  SOCKET s = NewUdpSocket();
  if (s == INVALID_SOCKET) {
    st = SocketFailure(what);
    return nullptr;
  }
  BOOL on = TRUE;
  if (setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on),
                 sizeof on) != 0) {
    st = SocketFailure(what + " (SO_EXCLUSIVEADDRUSE)");
    closesocket(s);
    return nullptr;
  }
  DWORD pktinfo = 1;
  setsockopt(s, IPPROTO_IP, IP_PKTINFO, reinterpret_cast<const char*>(&pktinfo), sizeof pktinfo);
  int size = kReceiveBufferBytes;
  setsockopt(s, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&size), sizeof size);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  sa.sin_addr.s_addr = *addr;
  if (bind(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    st = SocketFailure(what);
    closesocket(s);
    return nullptr;
  }
  int len = sizeof sa;
  getsockname(s, reinterpret_cast<sockaddr*>(&sa), &len);
  auto bcast = NetworkOrderAddress(local->broadcast).value_or(*addr);
  return std::unique_ptr<UdpListener>(
      new UdpListener(AsInt(s), std::move(*local), ntohs(sa.sin_port), *addr, bcast));
}

bool UdpListener::Accepts(std::uint32_t destinationBe, unsigned arrivalInterface) const {
  if (destinationBe == addrBe_) return true;
  if (destinationBe == bcastBe_) return true;
  if (destinationBe == INADDR_BROADCAST) return arrivalInterface == local_.interfaceIndex;
  return false;
}

std::size_t UdpListener::Drain(std::vector<UdpDatagram>& out, int tag) {
  const SOCKET s = AsSocket(fd_);
  static thread_local std::vector<char> buffer(kMaxDatagram);
  const LPFN_WSARECVMSG recvMsg = RecvMsgFunction(s);
  std::size_t appended = 0;
  for (int i = 0; i < kMaxPerSocketPass; ++i) {
    sockaddr_in from{};
    std::uint32_t dst = addrBe_;
    bool truncated = false;
    int n = 0;
    if (recvMsg != nullptr) {
      WSABUF data{static_cast<ULONG>(buffer.size()), buffer.data()};
      alignas(WSACMSGHDR) char control[WSA_CMSG_SPACE(sizeof(IN_PKTINFO)) + 64];
      WSAMSG msg{};
      msg.name = reinterpret_cast<sockaddr*>(&from);
      msg.namelen = sizeof from;
      msg.lpBuffers = &data;
      msg.dwBufferCount = 1;
      msg.Control = {sizeof control, control};
      DWORD got = 0;
      if (recvMsg(s, &msg, &got, nullptr, nullptr) != 0) {
        if (WSAGetLastError() != WSAEMSGSIZE) break;  // WSAEWOULDBLOCK: drained
        truncated = true;
      }
      n = static_cast<int>(got);
      for (WSACMSGHDR* c = WSA_CMSG_FIRSTHDR(&msg); c != nullptr; c = WSA_CMSG_NXTHDR(&msg, c)) {
        if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
          IN_PKTINFO info;
          std::memcpy(&info, WSA_CMSG_DATA(c), sizeof info);
          dst = info.ipi_addr.s_addr;
        }
      }
    } else {
      int fromLen = sizeof from;
      n = recvfrom(s, buffer.data(), static_cast<int>(buffer.size()), 0,
                   reinterpret_cast<sockaddr*>(&from), &fromLen);
      if (n == SOCKET_ERROR) {
        if (WSAGetLastError() != WSAEMSGSIZE) break;
        truncated = true;
        n = static_cast<int>(buffer.size());
      }
    }
    UdpDatagram d;
    d.senderAddress = Ipv4Text(from.sin_addr.s_addr);
    d.senderPort = ntohs(from.sin_port);
    d.localPort = port_;
    d.destinationAddress = Ipv4Text(dst);
    d.payload.assign(buffer.data(), static_cast<std::size_t>(std::max(n, 0)));
    d.truncated = truncated;
    d.arrival = std::chrono::steady_clock::now();
    d.kernelTimeNs = 0;
    d.tag = tag;
    out.push_back(std::move(d));
    ++appended;
  }
  return appended;
}

UdpStatus UdpListener::SendTo(std::string_view address, std::uint16_t port, std::string_view bytes,
                              bool broadcast) const {
  const SOCKET s = AsSocket(fd_);
  if (broadcast) SetBroadcast(s, true);
  UdpStatus st = SendDatagram(s, address, port, bytes);
  if (broadcast) SetBroadcast(s, false);
  return st;
}

// ---- UdpListenerSet -------------------------------------------------------------------

UdpListenerSet::UdpListenerSet() {
  auto fail = [this](const char* what) {
    const int err = static_cast<int>(GetLastError());
    for (int h : {epollFd_, stopFd_, kickFd_})
      if (h != -1 && h != 0) CloseHandle(AsHandle(h));
    if (wakeFd_ != -1) closesocket(AsSocket(wakeFd_));
    throw std::system_error(err, std::system_category(), what);
  };
  if (!StartWinsock()) fail("WSAStartup for the UDP listeners");
  const HANDLE receive = WSACreateEvent();  // manual reset, shared by every listener socket
  if (receive == WSA_INVALID_EVENT) fail("WSACreateEvent for the UDP listeners");
  epollFd_ = AsInt(receive);
  const HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (stop == nullptr) fail("CreateEvent for the UDP listeners");
  stopFd_ = AsInt(stop);
  const HANDLE kick = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (kick == nullptr) fail("CreateEvent for the UDP listeners");
  kickFd_ = AsInt(kick);
  SOCKET wake = NewUdpSocket();
  if (wake == INVALID_SOCKET) fail("wake socket for the UDP listeners");
  wakeFd_ = AsInt(wake);
  u_long nonBlocking = 1;
  ioctlsocket(wake, FIONBIO, &nonBlocking);
  sockaddr_in self{};
  self.sin_family = AF_INET;
  self.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(wake, reinterpret_cast<sockaddr*>(&self), sizeof self) != 0)
    fail("wake socket for the UDP listeners");
  try {
    thread_ = std::thread([this] {
      RunGuarded(
          "UDP listener thread", [this] { Run(); }, [this] { Fail("an unexpected exception"); });
    });
  } catch (const std::system_error&) {
    fail("UDP listener thread");
  }
}

void UdpListenerSet::Fail(const std::string& why) {
  {
    std::lock_guard lock(queueMutex_);
    failure_ = why;
  }
  passCv_.notify_all();
  SignalWake(AsSocket(wakeFd_));
}

std::string UdpListenerSet::failure() const {
  std::lock_guard lock(queueMutex_);
  return failure_;
}

UdpListenerSet::~UdpListenerSet() {
  SetEvent(AsHandle(stopFd_));
  if (thread_.joinable()) thread_.join();
  {
    std::lock_guard lock(listenersMutex_);
    byFd_.clear();
  }
  WSACloseEvent(AsHandle(epollFd_));
  CloseHandle(AsHandle(stopFd_));
  CloseHandle(AsHandle(kickFd_));
  closesocket(AsSocket(wakeFd_));
}

bool UdpListenerSet::Flush(std::chrono::milliseconds timeout) {
  // Two passes of the receiver, each started by a kick: the second one begins after this call
  // and so finds every datagram that was waiting in a socket when it was made.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::unique_lock lock(queueMutex_);
  for (int i = 0; i < 2; ++i) {
    const std::uint64_t target = passes_ + 1;
    SetEvent(AsHandle(kickFd_));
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
  // Also makes the socket non-blocking; data already waiting signals the event at once.
  if (WSAEventSelect(AsSocket(fd), AsHandle(epollFd_), FD_READ) != 0)
    return SocketFailure("event select for UDP " + Endpoint(localAddress, port));
  byFd_[fd] = Entry{std::move(listener), tag};
  return st;
}

bool UdpListenerSet::Remove(std::uint16_t port) {
  std::lock_guard lock(listenersMutex_);
  for (auto it = byFd_.begin(); it != byFd_.end(); ++it) {
    if (it->second.listener->localPort() == port) {
      byFd_.erase(it);  // closing the socket ends its event selection
      return true;
    }
  }
  return false;
}

void UdpListenerSet::Clear() {
  {
    std::lock_guard lock(listenersMutex_);
    byFd_.clear();
  }
  DrainWake(AsSocket(wakeFd_));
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
  DrainWake(AsSocket(wakeFd_));
  std::lock_guard lock(queueMutex_);
  std::vector<UdpDatagram> out(std::make_move_iterator(queue_.begin()),
                               std::make_move_iterator(queue_.end()));
  queue_.clear();
  return out;
}

std::vector<UdpDatagram> UdpListenerSet::Take(std::size_t max) {
  DrainWake(AsSocket(wakeFd_));
  std::lock_guard lock(queueMutex_);
  const std::size_t n = std::min(max, queue_.size());
  std::vector<UdpDatagram> out(
      std::make_move_iterator(queue_.begin()),
      std::make_move_iterator(queue_.begin() + static_cast<std::ptrdiff_t>(n)));
  queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(n));
  if (!queue_.empty()) SignalWake(AsSocket(wakeFd_));
  return out;
}

std::size_t UdpListenerSet::queued() const {
  std::lock_guard lock(queueMutex_);
  return queue_.size();
}

bool UdpListenerSet::WaitForDatagrams(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  const SOCKET wake = AsSocket(wakeFd_);
  for (;;) {
    if (queued() > 0) return true;
    auto left = std::chrono::duration_cast<std::chrono::microseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() < 0) return false;
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(wake, &readable);
    timeval tv{static_cast<long>(left.count() / 1000000),
               static_cast<long>(left.count() % 1000000)};
    const int r = select(0, &readable, nullptr, nullptr, &tv);
    if (r > 0 && queued() == 0) DrainWake(wake);  // stale signal
    if (r == 0) return queued() > 0;
    if (r < 0) return queued() > 0;
  }
}

void UdpListenerSet::Run() {
  const HANDLE events[3] = {AsHandle(stopFd_), AsHandle(kickFd_), AsHandle(epollFd_)};
  std::vector<UdpDatagram> batch;
  for (;;) {
    const DWORD which = WaitForMultipleObjects(3, events, FALSE, INFINITE);
    if (which == WAIT_OBJECT_0) return;
    if (which == WAIT_FAILED) {
      Fail("WaitForMultipleObjects: error " + std::to_string(GetLastError()));
      return;
    }
    std::uint64_t clearsAtStart = 0;
    {
      std::lock_guard lock(queueMutex_);
      clearsAtStart = clears_;
    }
    batch.clear();
    // Reset before draining: a datagram that arrives during the pass signals again. Rounds
    // repeat while the sockets keep giving, as on Linux, so that a datagram that came before
    // one already taken is in the same batch.
    for (int round = 0; round < kMaxBatchesPerDrain; ++round) {
      WSAResetEvent(AsHandle(epollFd_));
      std::size_t got = 0;
      {
        std::lock_guard lock(listenersMutex_);
        for (auto& [fd, entry] : byFd_) got += entry.listener->Drain(batch, entry.tag);
      }
      if (got == 0 || WaitForSingleObject(AsHandle(epollFd_), 0) != WAIT_OBJECT_0) break;
      if (WaitForSingleObject(AsHandle(stopFd_), 0) == WAIT_OBJECT_0) return;
    }
    if (batch.empty()) {
      EndPass();
      continue;
    }
    // Arrival times here are the receive calls' own, so nothing is held back: the order only
    // keeps them from decreasing across passes.
    std::vector<UdpDatagram> ready;
    {
      std::lock_guard lock(queueMutex_);
      if (clears_ == clearsAtStart) {
        order_.Add(batch);
        order_.ReleaseAll(ready);
        for (auto& d : ready) queue_.push_back(std::move(d));
      }
    }
    if (!ready.empty()) SignalWake(AsSocket(wakeFd_));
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
  SOCKET s = NewUdpSocket();
  if (s == INVALID_SOCKET) {
    status_ = SocketFailure("UDP client socket");
    return;
  }
  fd_ = AsInt(s);
  if (localAddress.empty()) return;
  const std::string what = "UDP client bind to " + Endpoint(localAddress, 0);
  local_ = FindLocalIpv4(localAddress);
  if (!local_) {
    status_ = Failure(EADDRNOTAVAIL, what + " (no interface has this address)");
    return;
  }
  // Bound to the local address: datagrams, 255.255.255.255 included, leave from its interface.
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = *NetworkOrderAddress(localAddress);
  if (bind(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    status_ = SocketFailure(what);
    return;
  }
  int len = sizeof sa;
  getsockname(s, reinterpret_cast<sockaddr*>(&sa), &len);
  port_ = ntohs(sa.sin_port);
}

UdpSender::~UdpSender() {
  if (fd_ != -1) closesocket(AsSocket(fd_));
}

UdpStatus UdpSender::SendTo(std::string_view address, std::uint16_t port, std::string_view bytes,
                            bool broadcast) {
  if (!status_.ok()) return status_;
  const SOCKET s = AsSocket(fd_);
  SetBroadcast(s, broadcast);
  UdpStatus st = SendDatagram(s, address, port, bytes);
  if (port_ == 0) {
    sockaddr_in sa{};
    int len = sizeof sa;
    if (getsockname(s, reinterpret_cast<sockaddr*>(&sa), &len) == 0) port_ = ntohs(sa.sin_port);
  }
  return st;
}

}  // namespace scriv
