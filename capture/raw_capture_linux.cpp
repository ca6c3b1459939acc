// Raw capture on Linux: an AF_PACKET socket in datagram mode (link header removed, so every
// card type yields IPv4 packets), bound to the card, promiscuous, seeing outgoing packets too.
//
// The socket is read through a TPACKET_V3 receive ring: the kernel writes packets into blocks
// of a memory area shared with this process and hands over a block when it is full or when the
// block timeout has passed since its first packet, so one wake-up serves hundreds of packets
// under load and a lone packet on a quiet link waits at most the timeout. Where the ring cannot
// be set up (an old kernel, no memory), each packet is read by its own receive call.
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <system_error>
#include <cerrno>
#include <cstring>
#include <span>
#include <thread>

#include "capture/capture_privilege.h"
#include "capture/raw_capture.h"
#include "core/ipv4.h"
#include "core/error_report.h"

namespace scriv {
namespace {

constexpr int kSocketBufferBytes = 8 * 1024 * 1024;

// The receive ring: blocks of 128 KiB (each holds the largest IPv4 packet whole), 512 of them
// (64 MiB; fewer when the kernel cannot give that much). A block is handed over at the latest
// 5 ms after its first packet, which bounds the delay of a datagram on a quiet link (a shorter
// timeout wakes the thread more often: at 100 000 datagrams a second 2 ms cost a third more
// CPU than 5 ms). While the capture thread cannot run (a machine starved of CPU), the kernel
// fills one block per 5 ms at any steady rate, or 128 KiB per block at high rates: the ring lasts
// 2.5 s of traffic at any rate up to 25 MB/s before the kernel has to drop (128 blocks lasted
// 640 ms, which a busy machine exceeded).
constexpr unsigned kRingBlockBytes = 1u << 17;
constexpr unsigned kRingBlocks = 512;
constexpr unsigned kRingFewestBlocks = 16;
constexpr unsigned kRingFrameBytes = 2048;  // nominal: packets are packed into the blocks
constexpr unsigned kRingBlockTimeoutMs = 5;
// The longest sleep while no block is ready (the stop request and the kernel wake it at once).
constexpr int kQuietPollMs = 100;
// How often the kernel's drop count is read while capturing (and once more at the stop).
constexpr auto kDropCheckPeriod = std::chrono::seconds(1);

// Protocol 0: the socket takes no packet until it is bound to a card with a protocol, so nothing
// from another card slips in first (and the card list's trial socket takes none at all).
int OpenPacketSocket() { return ::socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC, 0); }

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
  // The receive ring mapped from the socket; null when packets are read one per call.
  std::uint8_t* ring = nullptr;
  std::size_t ringBytes = 0;
  unsigned ringBlocks = 0;
  unsigned wantedBlocks = kRingBlocks;

  // Packets the kernel dropped on this socket since the last call (the kernel's counters start
  // again from zero on every read); frozen is set when the ring was full at some time.
  std::uint64_t takeDrops(bool& frozen) const {
    tpacket_stats_v3 stats{};  // the one-per-call socket fills the leading tpacket_stats part
    socklen_t length = sizeof stats;
    frozen = false;
    if (socket < 0 || ::getsockopt(socket, SOL_PACKET, PACKET_STATISTICS, &stats, &length) != 0)
      return 0;
    frozen = ring && length >= sizeof stats && stats.tp_freeze_q_cnt > 0;
    return stats.tp_drops;
  }

  // Sets up and maps the receive ring on the (not yet bound) socket. 0 or errno; on failure
  // the socket is left for reading one packet per call.
  int setUpRing() {
    int version = TPACKET_V3;
    if (::setsockopt(socket, SOL_PACKET, PACKET_VERSION, &version, sizeof version) != 0) {
      return errno;
    }
    int err = 0;
    for (unsigned blocks = wantedBlocks; blocks >= std::min(wantedBlocks, kRingFewestBlocks);
         blocks /= 2) {
      tpacket_req3 req{};
      req.tp_block_size = kRingBlockBytes;
      req.tp_block_nr = blocks;
      req.tp_frame_size = kRingFrameBytes;
      req.tp_frame_nr = kRingBlockBytes / kRingFrameBytes * blocks;
      req.tp_retire_blk_tov = kRingBlockTimeoutMs;
      if (::setsockopt(socket, SOL_PACKET, PACKET_RX_RING, &req, sizeof req) != 0) {
        err = errno;
        if (err == ENOMEM) continue;
        return err;
      }
      const std::size_t bytes = std::size_t{kRingBlockBytes} * blocks;
      void* mapped = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, socket, 0);
      if (mapped == MAP_FAILED) {
        err = errno;
        tpacket_req3 none{};
        ::setsockopt(socket, SOL_PACKET, PACKET_RX_RING, &none, sizeof none);
        if (err == ENOMEM) continue;
        return err;
      }
      ring = static_cast<std::uint8_t*>(mapped);
      ringBytes = bytes;
      ringBlocks = blocks;
      return 0;
    }
    if (err == 0) err = ENOMEM;
    return err;
  }

  void closeSocket() {
    if (ring) ::munmap(ring, ringBytes);
    ring = nullptr;
    ringBytes = 0;
    ringBlocks = 0;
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

  receiveRingInUse_ = false;
  p.socket = OpenPacketSocket();  // takes nothing before the ring is set up and it is bound
  if (p.socket < 0) return fail(kRawErrorCreate, errno);

  std::vector<CaptureCard> current;
  if (const int err = QueryCards(current); err != 0) return fail(kRawErrorAddressQuery, err);
  if (selected_ < 0 || selected_ >= static_cast<int>(current.size())) {
    return fail(kRawErrorCardIndex, 0);
  }
  const CaptureCard card = current[static_cast<std::size_t>(selected_)];

  const unsigned ifindex = ::if_nametoindex(card.interfaceName.c_str());
  if (ifindex == 0) return fail(kRawErrorBind, errno);
  p.wantedBlocks = ringBlocks_ > 0 ? ringBlocks_ : kRingBlocks;
  const int ringError = useReceiveRing_ ? p.setUpRing() : 0;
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
  if (!p.ring) {
    // A larger queue rides out bursts while the main thread is busy (best effort).
    const int bytes = kSocketBufferBytes;
    if (::setsockopt(p.socket, SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof bytes) != 0) {
      ::setsockopt(p.socket, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
    }
  }
  receiveRingInUse_ = p.ring != nullptr;

  own_ = card.address;
  broadcast_ = card.address | ~card.netmask;
  if (useReceiveRing_ && !p.ring) {
    status_.status("◆受信リングを使えないため、1パケットずつ受信します。(" +
                   std::to_string(ringError) + ")");
  }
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
      RaiseCaptureThreadPriority();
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
  // What the kernel dropped is said when the count grows, while capturing and at the end.
  auto nextDropCheck = std::chrono::steady_clock::now() + kDropCheckPeriod;
  const auto checkDrops = [&](bool now) {
    const auto t = std::chrono::steady_clock::now();
    if (!now && t < nextDropCheck) return;
    nextDropCheck = t + kDropCheckPeriod;
    bool frozen = false;
    const std::uint64_t dropped = p.takeDrops(frozen);
    if (dropped == 0 && !frozen) return;
    if (dropped > 0) status_.lost(dropped);
    status_.status(kDropNoticeStatus);
  };
  receivePackets(checkDrops);
  checkDrops(true);
}

void RawCapture::receivePackets(const std::function<void(bool)>& checkDrops) {
  Platform& p = *platform_;
  RawPacketFilter filter(own_, broadcast_);
  const auto handle = [&](std::uint16_t etherType, std::span<const std::uint8_t> bytes,
                          const CaptureSettings& settings) {
    const auto packet = ParseNetworkPacketUdp(etherType, bytes);
    if (!packet) return;
    if (auto kept = filter.process(*packet, settings)) {
      sink_.onDatagram(kept->source, kept->port, kept->text);
    }
  };
  pollfd fds[2] = {{p.socket, POLLIN, 0}, {p.wake, POLLIN, 0}};
  bool pollFailed = false;
  // False when the loop should wait (after a failure the wait is short and bounded).
  const auto waitForPackets = [&](int timeoutMs) {
    const int ready = ::poll(fds, 2, timeoutMs);
    if (p.stopRequested) return false;
    if (ready < 0) {
      if (errno == EINTR) return false;
      // Said once; then retried at a slow pace (the wait cannot use poll, which just failed).
      if (!pollFailed) status_.status(kDropNoticeStatus);
      pollFailed = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      return false;
    }
    pollFailed = false;
    return ready > 0;
  };
  const auto failedReceive = [&] {
    if (!p.stopRequested) status_.status(kDropNoticeStatus);
    pollfd wake{p.wake, POLLIN, 0};
    ::poll(&wake, 1, 10);  // a failing card must not flood the status bar
  };

  if (p.ring) {
    // Blocks are handed over in ring order; each is read whole (the stop request is looked at
    // between packets) and given back.
    constexpr std::size_t kPacketHeader = TPACKET_ALIGN(sizeof(tpacket3_hdr));
    unsigned current = 0;
    while (!p.stopRequested) {
      std::uint8_t* const base = p.ring + std::size_t{current} * kRingBlockBytes;
      auto* block = reinterpret_cast<tpacket_block_desc*>(base);
      checkDrops(false);
      if ((__atomic_load_n(&block->hdr.bh1.block_status, __ATOMIC_ACQUIRE) & TP_STATUS_USER) == 0) {
        if (!waitForPackets(kQuietPollMs)) continue;
        if (fds[0].revents & POLLERR) {
          // The card went away or failed: the error is taken (and so cleared) and said.
          int err = 0;
          socklen_t length = sizeof err;
          ::getsockopt(p.socket, SOL_SOCKET, SO_ERROR, &err, &length);
          if (err != 0) failedReceive();
        }
        continue;
      }
      const CaptureSettings settings = settings_.get();
      const std::uint32_t count = block->hdr.bh1.num_pkts;
      std::size_t offset = block->hdr.bh1.offset_to_first_pkt;
      for (std::uint32_t i = 0; i < count && !p.stopRequested; ++i) {
        if (offset + kPacketHeader + sizeof(sockaddr_ll) > kRingBlockBytes) break;
        const auto* header = reinterpret_cast<const tpacket3_hdr*>(base + offset);
        const auto* link = reinterpret_cast<const sockaddr_ll*>(base + offset + kPacketHeader);
        const std::size_t at = offset + header->tp_net;
        if (at + header->tp_snaplen > kRingBlockBytes) break;
        handle(ntohs(link->sll_protocol),
               std::span<const std::uint8_t>(base + at, header->tp_snaplen), settings);
        offset += header->tp_next_offset;
      }
      __atomic_store_n(&block->hdr.bh1.block_status, TP_STATUS_KERNEL, __ATOMIC_RELEASE);
      current = (current + 1) % p.ringBlocks;
    }
    return;
  }

  std::vector<std::uint8_t> buffer(65536);
  while (!p.stopRequested) {
    checkDrops(false);
    if (!waitForPackets(kQuietPollMs)) continue;
    if (!(fds[0].revents & (POLLIN | POLLERR))) continue;
    sockaddr_ll from{};
    socklen_t fromLength = sizeof from;
    const ssize_t n = ::recvfrom(p.socket, buffer.data(), buffer.size(), MSG_DONTWAIT,
                                 reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (n < 0) {
      if (errno == EAGAIN || errno == EINTR) continue;
      failedReceive();
      continue;
    }
    handle(ntohs(from.sll_protocol),
           std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(n)),
           settings_.get());
  }
}

}  // namespace scriv
