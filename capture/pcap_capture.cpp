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

}  // namespace

struct PcapCapture::Handle {
  pcap_t* pcap = nullptr;
  int linkType = 0;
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
  devices_ = std::move(found);
  selected_ = (remembered >= 0 && remembered < static_cast<int>(devices_.size())) ? remembered : -1;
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
  pcap_t* p = pcap_open_live(dev.name.c_str(), kSnapshotLength, promiscuous ? 1 : 0, kReadTimeoutMs,
                             errbuf);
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

  running_ = true;
  try {
    thread_ = std::thread([this] {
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

void PcapCapture::captureLoop() {
  const int selectable = handle_ ? pcap_get_selectable_fd(handle_->pcap) : -1;
  while (running_) {
    // Everything the library holds now; the stop request is looked at between packets.
    pcap_pkthdr* header = nullptr;
    const u_char* data = nullptr;
    int rc = -1;
    while (running_ && handle_ && (rc = pcap_next_ex(handle_->pcap, &header, &data)) == 1) {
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
