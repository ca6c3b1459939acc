// Raw capture on Linux: an AF_PACKET socket in datagram mode (link header removed, so every
// card type yields IPv4 packets), bound to the card, promiscuous, seeing outgoing packets too.
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <system_error>
#include <cerrno>
#include <cstring>
#include <span>
#include <thread>

#include "capture/raw_capture.h"
#include "core/ipv4.h"
#include "core/error_report.h"

namespace scriv {
namespace {

constexpr int kSocketBufferBytes = 8 * 1024 * 1024;

int OpenPacketSocket() { return ::socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC, htons(ETH_P_ALL)); }

// The IPv4 addresses of the cards that are up, loopback excepted, in the system's order.
// Returns 0 or errno.
int QueryCards(std::vector<CaptureCard>& out) {
  out.clear();
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return errno;
  for (ifaddrs* i = list; i; i = i->ifa_next) {
    if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
    if (!(i->ifa_flags & IFF_UP) || (i->ifa_flags & IFF_LOOPBACK)) continue;
    CaptureCard card;
    card.interfaceName = i->ifa_name;
    card.address = ntohl(reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr);
    if (i->ifa_netmask) {
      card.netmask = ntohl(reinterpret_cast<const sockaddr_in*>(i->ifa_netmask)->sin_addr.s_addr);
    }
    out.push_back(std::move(card));
  }
  ::freeifaddrs(list);
  return 0;
}

}  // namespace

struct RawCapture::Platform {
  int socket = -1;
  int wake = -1;
  std::thread thread;
  std::atomic<bool> stopRequested{false};

  void closeSocket() {
    if (socket >= 0) ::close(socket);
    socket = -1;
  }
  ~Platform() {
    closeSocket();
    if (wake >= 0) ::close(wake);
  }
};

RawCapture::RawCapture(SharedCaptureSettings& settings, DatagramSink& sink, StatusSink& status)
    : settings_(settings), sink_(sink), status_(status), platform_(std::make_unique<Platform>()) {}

RawCapture::~RawCapture() { stop(); }

std::vector<std::string> RawCapture::cardEntries() const {
  std::vector<std::string> entries;
  for (std::size_t i = 0; i < cards_.size(); ++i) {
    entries.push_back(std::to_string(i) + ". ( " + Ipv4(cards_[i].address).ToString() + " )");
  }
  return entries;
}

int RawCapture::ListCaptureCards() {
  cards_.clear();
  selected_ = -1;
  status_.status("◆カード情報を取得できません。");
  const int fd = OpenPacketSocket();
  if (fd < 0) {
    status_.status("取得エラー1：" + std::to_string(errno));
    return -1;
  }
  std::vector<CaptureCard> found;
  const int err = QueryCards(found);
  ::close(fd);
  if (err != 0) return -2;
  cards_ = std::move(found);
  selected_ = cards_.empty() ? -1 : 0;
  status_.status("◆カード情報を取得しました。");
  return 0;
}

int RawCapture::OpenRawSocket() {
  Platform& p = *platform_;
  status_.status("◆カードを初期化できません。");
  if (p.thread.joinable()) return kRawErrorCreate + EBUSY;
  p.closeSocket();
  auto fail = [&p](int base, int err) {
    p.closeSocket();
    return base + err;
  };

  p.socket = OpenPacketSocket();
  if (p.socket < 0) return fail(kRawErrorCreate, errno);

  std::vector<CaptureCard> current;
  if (const int err = QueryCards(current); err != 0) return fail(kRawErrorAddressQuery, err);
  if (selected_ < 0 || selected_ >= static_cast<int>(current.size())) {
    return fail(kRawErrorCardIndex, 0);
  }
  const CaptureCard card = current[static_cast<std::size_t>(selected_)];

  const unsigned ifindex = ::if_nametoindex(card.interfaceName.c_str());
  if (ifindex == 0) return fail(kRawErrorBind, errno);
  sockaddr_ll addr{};
  addr.sll_family = AF_PACKET;
  addr.sll_protocol = htons(ETH_P_ALL);
  addr.sll_ifindex = static_cast<int>(ifindex);
  if (::bind(p.socket, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    return fail(kRawErrorBind, errno);
  }

  packet_mreq mreq{};
  mreq.mr_ifindex = static_cast<int>(ifindex);
  mreq.mr_type = PACKET_MR_PROMISC;
  if (::setsockopt(p.socket, SOL_PACKET, PACKET_ADD_MEMBERSHIP, &mreq, sizeof mreq) != 0) {
    return fail(kRawErrorReceiveAll, errno);
  }
  // A larger queue rides out bursts while the main thread is busy (best effort).
  const int bytes = kSocketBufferBytes;
  if (::setsockopt(p.socket, SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof bytes) != 0) {
    ::setsockopt(p.socket, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
  }

  own_ = card.address;
  broadcast_ = card.address | ~card.netmask;
  status_.status("◆カードを初期化しました。");
  return 0;
}

bool RawCapture::running() const { return platform_->thread.joinable(); }

bool RawCapture::start() {
  Platform& p = *platform_;
  if (p.thread.joinable() || p.socket < 0) return false;
  if (p.wake < 0) {
    p.wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (p.wake < 0) return false;
  }
  p.stopRequested = false;
  try {
    p.thread = std::thread([this] {
      RunGuarded(
          "raw capture thread", [this] { receiveLoop(); },
          [this] { status_.status(kCaptureFailedStatus); });
    });
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

void RawCapture::stop() {
  Platform& p = *platform_;
  if (p.thread.joinable()) {
    p.stopRequested = true;
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto n = ::write(p.wake, &one, sizeof one);
    p.thread.join();
    std::uint64_t drained = 0;
    [[maybe_unused]] const auto m = ::read(p.wake, &drained, sizeof drained);
  }
  p.closeSocket();
}

void RawCapture::receiveLoop() {
  Platform& p = *platform_;
  RawPacketFilter filter(own_, broadcast_);
  std::vector<std::uint8_t> buffer(65536);
  pollfd fds[2] = {{p.socket, POLLIN, 0}, {p.wake, POLLIN, 0}};
  bool pollFailed = false;
  while (!p.stopRequested) {
    const int ready = ::poll(fds, 2, -1);
    if (p.stopRequested) break;
    if (ready < 0) {
      if (errno == EINTR) continue;
      // Said once; then retried at a slow pace (the wait cannot use poll, which just failed).
      if (!pollFailed) status_.status("※データの取りこぼしが発生しました。");
      pollFailed = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    pollFailed = false;
    if (!(fds[0].revents & (POLLIN | POLLERR))) continue;
    sockaddr_ll from{};
    socklen_t fromLength = sizeof from;
    const ssize_t n = ::recvfrom(p.socket, buffer.data(), buffer.size(), MSG_DONTWAIT,
                                 reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (n < 0) {
      if (errno == EAGAIN || errno == EINTR) continue;
      if (!p.stopRequested) status_.status("※データの取りこぼしが発生しました。");
      pollfd wake{p.wake, POLLIN, 0};
      ::poll(&wake, 1, 10);  // a failing card must not flood the status bar
      continue;
    }
    const auto packet = ParseNetworkPacketUdp(
        ntohs(from.sll_protocol),
        std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(n)));
    if (!packet) continue;
    if (auto kept = filter.process(*packet, settings_.get())) {
      sink_.onDatagram(kept->source, kept->port, kept->text);
    }
  }
}

}  // namespace scriv
