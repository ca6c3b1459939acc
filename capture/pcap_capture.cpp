#include "capture/pcap_capture.h"
#include "core/ipv4.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pcap/pcap.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <span>
#include <system_error>

#include "capture/capture_privilege.h"
#include "capture/pcap_daemon.h"
#include "core/error_report.h"

namespace scriv {
namespace {

constexpr int kSnapshotLength = 65535;
constexpr int kReadTimeoutMs = 20;
constexpr int kIdleSleepMs = 30;
// The longest sleep between two looks at the card when nothing wakes the thread (a card on
// which no packet arrives at all never becomes readable; the stop request wakes it at once).
constexpr int kQuietPollMs = 50;
constexpr int kReceiveErrorBase = 8448;
// The library's receive buffer. On Linux it is a ring of 256 KiB blocks, each handed over at the
// latest one read time-out (20 ms) after its first packet: 64 MiB hold 256 blocks, 5 s of traffic
// at any steady rate up to 12 MB/s while the capture thread cannot run (the library's default of
// 2 MiB, 8 blocks, held 160 ms, which a machine starved of CPU exceeded).
constexpr int kBufferBytes = 64 * 1024 * 1024;
// How often the library's drop counts are read while capturing (and once more at the end).
constexpr auto kDropCheckPeriod = std::chrono::seconds(1);

#ifndef DLT_LINUX_SLL2
#define DLT_LINUX_SLL2 276
#endif
#ifndef DLT_IPV4
#define DLT_IPV4 228
#endif

bool SupportedLinkType(int dlt) {
  return dlt == DLT_EN10MB || dlt == DLT_LINUX_SLL || dlt == DLT_LINUX_SLL2 || dlt == DLT_RAW ||
         dlt == DLT_IPV4;
}

std::optional<UdpPacket> ParseFrame(int dlt, std::span<const std::uint8_t> frame) {
  switch (dlt) {
    case DLT_EN10MB: return ParseEthernetUdp(frame);
    case DLT_LINUX_SLL: return ParseLinuxSllUdp(frame);
    case DLT_LINUX_SLL2: return ParseLinuxSll2Udp(frame);
    default: return ParseIpv4Udp(frame);  // DLT_RAW, DLT_IPV4
  }
}

// pcap_open_live with a receive buffer of `bufferBytes` (0: the library's default): the same
// steps and the same error texts in errbuf.
pcap_t* OpenLive(const char* device, int snaplen, int promisc, int timeoutMs, int bufferBytes,
                 char* errbuf) {
  pcap_t* p = pcap_create(device, errbuf);
  if (!p) return nullptr;
  int status = pcap_set_snaplen(p, snaplen);
  if (status >= 0) status = pcap_set_promisc(p, promisc);
  if (status >= 0) status = pcap_set_timeout(p, timeoutMs);
  if (status >= 0 && bufferBytes > 0) status = pcap_set_buffer_size(p, bufferBytes);
  if (status >= 0) status = pcap_activate(p);
  if (status >= 0) return p;
  if (status == PCAP_ERROR) {
    std::snprintf(errbuf, PCAP_ERRBUF_SIZE, "%s: %.*s", device, PCAP_ERRBUF_SIZE - 3,
                  pcap_geterr(p));
  } else if (status == PCAP_ERROR_NO_SUCH_DEVICE || status == PCAP_ERROR_PERM_DENIED ||
             status == PCAP_ERROR_PROMISC_PERM_DENIED) {
    std::snprintf(errbuf, PCAP_ERRBUF_SIZE, "%s: %s (%.*s)", device, pcap_statustostr(status),
                  PCAP_ERRBUF_SIZE - 6, pcap_geterr(p));
  } else {
    std::snprintf(errbuf, PCAP_ERRBUF_SIZE, "%s: %s", device, pcap_statustostr(status));
  }
  pcap_close(p);
  return nullptr;
}

// The library's count of dropped packets: by the capture (its buffer was full) and by the
// card's driver, both since the device was opened. False when the library cannot tell.
bool DropCount(pcap_t* p, std::uint64_t& count) {
  pcap_stat stats{};
  if (pcap_stats(p, &stats) != 0) return false;
  count = std::uint64_t{stats.ps_drop} + stats.ps_ifdrop;
  return true;
}

}  // namespace

struct PcapCapture::Handle {
  pcap_t* pcap = nullptr;
  int linkType = 0;
  std::uint64_t dropsSaid = 0;  // the drop count when the capture started or it was last said
};

PcapCapture::PcapCapture(SharedCaptureSettings& settings, DatagramSink& sink, StatusSink& status,
                         Prompt& prompt)
    : settings_(settings), sink_(sink), status_(status), prompt_(prompt) {}

PcapCapture::~PcapCapture() {
  StopPcapCapture();
  if (handle_) pcap_close(handle_->pcap);
  if (wake_ >= 0) ::close(wake_);
}

void PcapCapture::UseWinPCapEnter() {
  if (!daemonStarted_) daemonStarted_ = PrepareRemoteCaptureDaemon();
  StartPcapCapture(false);
}

int PcapCapture::searchDevices(std::vector<PcapDevice>& found) {
  status_.status("カードサーチ中・・・");
  char errbuf[PCAP_ERRBUF_SIZE] = {};
  pcap_if_t* all = nullptr;
  if (pcap_findalldevs(&all, errbuf) != 0) {
    status_.status(std::string("カードがない(-1):") + errbuf);
    return kSearchRefused;
  }
  if (!all) {
    status_.status(std::string("カードがない(-2):") + errbuf);
    return -2;
  }
  for (pcap_if_t* d = all; d && found.size() < kMaxDevices; d = d->next) {
    if (!d->addresses) continue;
    PcapDevice dev;
    dev.name = d->name;
    dev.description = (d->description && *d->description) ? d->description : d->name;
    for (pcap_addr_t* a = d->addresses; a; a = a->next) {
      if (a->addr && a->addr->sa_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(a->addr);
        dev.firstAddress = Ipv4::FromNetworkOrder(in->sin_addr.s_addr).ToString();
        break;
      }
    }
    found.push_back(std::move(dev));
  }
  pcap_freealldevs(all);
  status_.status("カードサーチ完了");
  return 0;
}

bool PcapCapture::StartPcapCapture(bool start) {
  if (running_) return false;
  if (thread_.joinable()) thread_.join();  // a thread that ended on a failure
  std::vector<PcapDevice> found;
  if (const int code = searchDevices(found); code != 0) {
    if (code == kSearchRefused) {
      prompt_.message("エラー1", "通信開始命令の受け入れをWindowsが拒否しました。",
                      PromptIcon::Error);
    } else {
      prompt_.message("エラー2", "原因不明のエラーが発生しました。", PromptIcon::Error);
    }
    return false;
  }
  const int remembered = selected_;
  // The library may list the devices in another order than last time (libpcap puts the cards
  // that are running first, so a card that has just come up moves): the chosen device is
  // followed by its name, and only a device that is gone leaves the index as it was.
  const std::string rememberedName =
      remembered >= 0 && remembered < static_cast<int>(devices_.size())
          ? devices_[static_cast<std::size_t>(remembered)].name
          : std::string();
  devices_ = std::move(found);
  selected_ = (remembered >= 0 && remembered < static_cast<int>(devices_.size())) ? remembered : -1;
  for (std::size_t i = 0; i < devices_.size() && !rememberedName.empty(); ++i)
    if (devices_[i].name == rememberedName) selected_ = static_cast<int>(i);
  if (selected_ < 0) {
    status_.status("キャプチャーカードを選択してください。(1)");
    return false;
  }
  if (!start) return false;

  if (handle_) {
    status_.status("開始できない WP busy");
    prompt_.message("エラー3", "WinPCapを使用中です。", PromptIcon::Error);
    return false;
  }
  const PcapDevice& dev = devices_[static_cast<std::size_t>(selected_)];
  char errbuf[PCAP_ERRBUF_SIZE] = {};
  const bool promiscuous = !settings_.get().onlyOwnInput;
  pcap_t* p = OpenLive(dev.name.c_str(), kSnapshotLength, promiscuous ? 1 : 0, kReadTimeoutMs,
                       bufferBytes_ > 0 ? bufferBytes_ : kBufferBytes, errbuf);
  if (!p) {
    status_.status(std::string(errbuf) + dev.name);
    prompt_.message("エラー4", "通信開始命令の受け入れをWindowsが拒否しました。",
                    PromptIcon::Error);
    return false;
  }
  // Read without blocking: the thread sleeps in its own poll, which the stop request wakes.
  if (pcap_setnonblock(p, 1, errbuf) != 0) {
    status_.status(std::string(errbuf) + dev.name);
    pcap_close(p);
    return false;
  }
  if (wake_ < 0) wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake_ < 0) {
    status_.status("キャプチャー失敗2");
    pcap_close(p);
    return false;
  }
  const int dlt = pcap_datalink(p);
  if (!SupportedLinkType(dlt)) {
    const char* dltName = pcap_datalink_val_to_name(dlt);
    status_.status("このカードのリンク種別(" +
                   std::string(dltName ? dltName : std::to_string(dlt)) +
                   ")には対応していません。" + dev.name);
    pcap_close(p);
    return false;
  }
  handle_ = std::make_unique<Handle>(Handle{p, dlt});
  // The driver's count runs since the card came up: only what grows from now on is said.
  DropCount(p, handle_->dropsSaid);

  running_ = true;
  try {
    thread_ = std::thread([this] {
      RaiseCaptureThreadPriority();
      RunGuarded(
          "packet-library capture thread", [this] { captureLoop(); },
          [this] {
            status_.status(kCaptureFailedStatus);
            running_ = false;
            if (handle_) {
              pcap_close(handle_->pcap);
              handle_.reset();
            }
          });
    });
  } catch (const std::system_error&) {
    running_ = false;
    pcap_close(handle_->pcap);
    handle_.reset();
    status_.status("キャプチャー失敗2");
    return false;
  }
  status_.status("キャプチャー開始");
  return true;
}

bool PcapCapture::waitForStop(int milliseconds) {
  std::unique_lock lock(stopMutex_);
  return stopSignal_.wait_for(lock, std::chrono::milliseconds(milliseconds),
                              [this] { return !running_; });
}

void PcapCapture::checkDrops() {
  std::uint64_t count = 0;
  if (!handle_ || !DropCount(handle_->pcap, count) || count <= handle_->dropsSaid) return;
  status_.lost(count - handle_->dropsSaid);
  handle_->dropsSaid = count;
  status_.status(kDropNoticeStatus);
}

void PcapCapture::captureLoop() {
  const int selectable = handle_ ? pcap_get_selectable_fd(handle_->pcap) : -1;
  auto nextDropCheck = std::chrono::steady_clock::now() + kDropCheckPeriod;
  const auto dropCheckDue = [&nextDropCheck] {
    const auto now = std::chrono::steady_clock::now();
    if (now < nextDropCheck) return false;
    nextDropCheck = now + kDropCheckPeriod;
    return true;
  };
  unsigned sinceLook = 0;
  while (running_) {
    if (dropCheckDue()) checkDrops();
    // Everything the library holds now; the stop request is looked at between packets.
    pcap_pkthdr* header = nullptr;
    const u_char* data = nullptr;
    int rc = -1;
    while (running_ && handle_ && (rc = pcap_next_ex(handle_->pcap, &header, &data)) == 1) {
      // Under a flood that never lets the buffer empty, the count is still looked at.
      if (++sinceLook % 1024 == 0 && dropCheckDue()) checkDrops();
      if (header->caplen == 0) continue;
      const auto packet =
          ParseFrame(handle_->linkType, std::span<const std::uint8_t>(data, header->caplen));
      if (!packet) continue;
      if (auto kept = PcapFilter(*packet, settings_.get())) {
        sink_.onDatagram(kept->source, kept->port, kept->text);
      }
    }
    if (!running_) break;
    if (rc == 0) {
      // Nothing waits: sleep until the card has data or the stop request comes.
      if (selectable >= 0) {
        pollfd fds[2] = {{selectable, POLLIN, 0}, {wake_, POLLIN, 0}};
        ::poll(fds, 2, kQuietPollMs);
      } else {
        waitForStop(kReadTimeoutMs);
      }
    } else {
      const unsigned code = handle_ ? static_cast<unsigned>(kReceiveErrorBase + rc) : 8197u;
      char text[80];
      std::snprintf(text, sizeof text, "パケット受信に失敗しました。ERROR=0x%8X", code);
      status_.status(text);
      waitForStop(kIdleSleepMs);  // a failing device must not flood the status bar
    }
  }
  checkDrops();
  status_.status("キャプチャー終わり(1)");
  if (handle_) {
    pcap_close(handle_->pcap);
    handle_.reset();
    status_.status("通信終了");
  } else {
    status_.status("既にWinPCapシステムはクローズされています。");
  }
}

void PcapCapture::StopPcapCapture() {
  if (!running_ && !thread_.joinable()) return;
  {
    std::lock_guard lock(stopMutex_);
    running_ = false;
  }
  stopSignal_.notify_all();
  if (wake_ >= 0) {
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto n = ::write(wake_, &one, sizeof one);
  }
  if (thread_.joinable()) thread_.join();
  if (wake_ >= 0) {
    std::uint64_t drained = 0;
    [[maybe_unused]] const auto n = ::read(wake_, &drained, sizeof drained);
  }
  status_.status("キャプチャー終わり");
}

}  // namespace scriv
