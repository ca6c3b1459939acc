// Packet-library capture on Windows: the packet driver's library (Npcap's wpcap.dll, from its
// own folder System32\Npcap, or an older WinPcap's in System32) loaded when the capture is first
// asked for, so that the program builds and runs without its SDK and without it installed.
// Without the library the device search fails as the library's own refusal does.
#include <winsock2.h>
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <span>
#include <system_error>

#include "capture/capture_privilege.h"
#include "capture/pcap_capture.h"
#include "capture/pcap_daemon.h"
#include "core/error_report.h"
#include "core/ipv4.h"

namespace scriv {
namespace {

constexpr int kSnapshotLength = 65535;
constexpr int kReadTimeoutMs = 20;
constexpr int kIdleSleepMs = 30;
constexpr int kQuietPollMs = 50;
constexpr int kReceiveErrorBase = 8448;
constexpr int kErrorBufferSize = 256;  // PCAP_ERRBUF_SIZE
// The driver's receive buffer (its default is 1 MiB): seconds of a busy LAN while the capture
// thread cannot run.
constexpr int kBufferBytes = 16 * 1024 * 1024;
// How often the library's drop counts are read while capturing (and once more at the end).
constexpr auto kDropCheckPeriod = std::chrono::seconds(1);

// The library's types, as its public header declares them (only what is read here).
struct pcap_t;
struct pcap_addr_t {
  pcap_addr_t* next;
  sockaddr* addr;
  sockaddr* netmask;
  sockaddr* broadaddr;
  sockaddr* dstaddr;
};
struct pcap_if_t {
  pcap_if_t* next;
  char* name;
  char* description;
  pcap_addr_t* addresses;
  unsigned flags;
};
struct pcap_pkthdr {
  struct {
    long tv_sec;
    long tv_usec;
  } ts;
  std::uint32_t caplen;
  std::uint32_t len;
};
struct pcap_stat {
  unsigned ps_recv;
  unsigned ps_drop;
  unsigned ps_ifdrop;
  unsigned ps_capt;  // the Windows fields, not filled by pcap_stats
  unsigned ps_sent;
  unsigned ps_netdrop;
};
constexpr int kDltEthernet = 1;  // DLT_EN10MB
constexpr int kDltRaw = 12;      // DLT_RAW
constexpr int kDltIpv4 = 228;    // DLT_IPV4

struct Library {
  HMODULE module = nullptr;
  int (*findalldevs_ex)(const char*, void*, pcap_if_t**, char*) = nullptr;
  int (*findalldevs)(pcap_if_t**, char*) = nullptr;
  void (*freealldevs)(pcap_if_t*) = nullptr;
  pcap_t* (*open_live)(const char*, int, int, int, char*) = nullptr;
  void (*close)(pcap_t*) = nullptr;
  int (*setnonblock)(pcap_t*, int, char*) = nullptr;
  int (*datalink)(pcap_t*) = nullptr;
  const char* (*datalink_val_to_name)(int) = nullptr;
  int (*next_ex)(pcap_t*, pcap_pkthdr**, const unsigned char**) = nullptr;
  HANDLE (*getevent)(pcap_t*) = nullptr;
  int (*stats)(pcap_t*, pcap_stat*) = nullptr;  // optional: drop counts
  int (*setbuff)(pcap_t*, int) = nullptr;       // optional: the driver's buffer size

  template <typename F>
  void bind(F& f, const char* name) {
    f = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
  }
  bool complete() const {
    return (findalldevs_ex || findalldevs) && freealldevs && open_live && close && setnonblock &&
           datalink && next_ex;
  }
};

// Loaded once; nullptr when neither Npcap nor WinPcap is installed.
const Library* LoadLibraryOnce() {
  static const Library* loaded = []() -> const Library* {
    auto* lib = new Library;
    wchar_t system[MAX_PATH];
    const UINT n = GetSystemDirectoryW(system, MAX_PATH);
    if (n > 0 && n < MAX_PATH) {
      const std::wstring npcap = std::wstring(system) + L"\\Npcap";
      SetDllDirectoryW(npcap.c_str());  // Npcap's wpcap.dll and its Packet.dll
      lib->module = LoadLibraryW((npcap + L"\\wpcap.dll").c_str());
      SetDllDirectoryW(nullptr);
    }
    if (lib->module == nullptr)
      lib->module = LoadLibraryExW(L"wpcap.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (lib->module == nullptr) return nullptr;
    lib->bind(lib->findalldevs_ex, "pcap_findalldevs_ex");
    lib->bind(lib->findalldevs, "pcap_findalldevs");
    lib->bind(lib->freealldevs, "pcap_freealldevs");
    lib->bind(lib->open_live, "pcap_open_live");
    lib->bind(lib->close, "pcap_close");
    lib->bind(lib->setnonblock, "pcap_setnonblock");
    lib->bind(lib->datalink, "pcap_datalink");
    lib->bind(lib->datalink_val_to_name, "pcap_datalink_val_to_name");
    lib->bind(lib->next_ex, "pcap_next_ex");
    lib->bind(lib->stats, "pcap_stats");
    lib->bind(lib->setbuff, "pcap_setbuff");
    // Wine's own wpcap.dll exports pcap_getevent as a stub that aborts the process: there the
    // thread waits on its stop signal between reads instead.
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    const bool wine = ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
    if (!wine) lib->bind(lib->getevent, "pcap_getevent");
    return lib->complete() ? lib : nullptr;
  }();
  return loaded;
}

// The library's text when it is missing, in the place of its own error text.
constexpr const char* kLibraryMissing = "wpcap.dll (Npcap) not installed";

std::optional<UdpPacket> ParseFrame(int dlt, std::span<const std::uint8_t> frame) {
  return dlt == kDltEthernet ? ParseEthernetUdp(frame) : ParseIpv4Udp(frame);
}

HANDLE AsHandle(int h) { return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(h)); }

// The library's count of dropped packets (by the capture and by the card's driver) since the
// device was opened. False when the library cannot tell.
bool DropCount(const Library* lib, pcap_t* p, std::uint64_t& count) {
  pcap_stat stats{};
  if (!lib->stats || lib->stats(p, &stats) != 0) return false;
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
  if (handle_) LoadLibraryOnce()->close(handle_->pcap);
  if (wake_ != -1) CloseHandle(AsHandle(wake_));
}

void PcapCapture::UseWinPCapEnter() {
  if (!daemonStarted_) daemonStarted_ = PrepareRemoteCaptureDaemon();
  StartPcapCapture(false);
}

int PcapCapture::searchDevices(std::vector<PcapDevice>& found) {
  status_.status("カードサーチ中・・・");
  const Library* lib = LoadLibraryOnce();
  if (lib == nullptr) {
    status_.status(std::string("カードがない(-1):") + kLibraryMissing);
    return kSearchRefused;
  }
  char errbuf[kErrorBufferSize] = {};
  pcap_if_t* all = nullptr;
  // The local adapters, or those of the remote capture daemon on this machine.
  const char* source = daemonStarted_ ? "rpcap://127.0.0.1:2002/" : "rpcap://";
  const int rc = lib->findalldevs_ex ? lib->findalldevs_ex(source, nullptr, &all, errbuf)
                                     : lib->findalldevs(&all, errbuf);
  if (rc != 0) {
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
  lib->freealldevs(all);
  status_.status("カードサーチ完了");
  return 0;
}

bool PcapCapture::StartPcapCapture(bool start) {
  if (running_) return false;
  if (thread_.joinable()) thread_.join();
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
  const Library* lib = LoadLibraryOnce();
  const PcapDevice& dev = devices_[static_cast<std::size_t>(selected_)];
  char errbuf[kErrorBufferSize] = {};
  const bool promiscuous = !settings_.get().onlyOwnInput;
  pcap_t* p = lib->open_live(dev.name.c_str(), kSnapshotLength, promiscuous ? 1 : 0, kReadTimeoutMs,
                             errbuf);
  if (!p) {
    status_.status(std::string(errbuf) + dev.name);
    prompt_.message("エラー4", "通信開始命令の受け入れをWindowsが拒否しました。",
                    PromptIcon::Error);
    return false;
  }
  if (lib->setbuff) lib->setbuff(p, bufferBytes_ > 0 ? bufferBytes_ : kBufferBytes);  // best effort
  if (lib->setnonblock(p, 1, errbuf) != 0) {
    status_.status(std::string(errbuf) + dev.name);
    lib->close(p);
    prompt_.message("エラー5", "原因不明のエラーが発生しました。", PromptIcon::Error);
    return false;
  }
  if (wake_ == -1) {
    const HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (stop != nullptr) wake_ = static_cast<int>(reinterpret_cast<std::intptr_t>(stop));
  }
  if (wake_ == -1) {
    status_.status("キャプチャー失敗2");
    lib->close(p);
    return false;
  }
  ResetEvent(AsHandle(wake_));
  const int dlt = lib->datalink(p);
  if (dlt != kDltEthernet && dlt != kDltRaw && dlt != kDltIpv4) {
    const char* name = lib->datalink_val_to_name ? lib->datalink_val_to_name(dlt) : nullptr;
    status_.status("このカードのリンク種別(" + std::string(name ? name : std::to_string(dlt)) +
                   ")には対応していません。" + dev.name);
    lib->close(p);
    return false;
  }
  handle_ = std::make_unique<Handle>(Handle{p, dlt});
  DropCount(lib, p, handle_->dropsSaid);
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
              LoadLibraryOnce()->close(handle_->pcap);
              handle_.reset();
            }
          });
    });
  } catch (const std::system_error&) {
    running_ = false;
    lib->close(handle_->pcap);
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
  if (!handle_ || !DropCount(LoadLibraryOnce(), handle_->pcap, count) ||
      count <= handle_->dropsSaid)
    return;
  status_.lost(count - handle_->dropsSaid);
  handle_->dropsSaid = count;
  status_.status(kDropNoticeStatus);
}

void PcapCapture::captureLoop() {
  const Library* lib = LoadLibraryOnce();
  const HANDLE ready = handle_ && lib->getevent ? lib->getevent(handle_->pcap) : nullptr;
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
    pcap_pkthdr* header = nullptr;
    const unsigned char* data = nullptr;
    int rc = -1;
    while (running_ && handle_ && (rc = lib->next_ex(handle_->pcap, &header, &data)) == 1) {
      if (++sinceLook % 1024 == 0 && dropCheckDue()) checkDrops();
      if (header->caplen == 0) continue;
      const auto packet =
          ParseFrame(handle_->linkType, std::span<const std::uint8_t>(data, header->caplen));
      if (!packet) continue;
      if (auto kept = PcapFilter(*packet, settings_.get()))
        sink_.onDatagram(kept->source, kept->port, kept->text);
    }
    if (!running_) break;
    if (rc == 0) {
      // Nothing waits: sleep until the driver has data or the stop request comes.
      if (ready != nullptr) {
        const HANDLE events[2] = {ready, AsHandle(wake_)};
        WaitForMultipleObjects(2, events, FALSE, kQuietPollMs);
      } else {
        waitForStop(kReadTimeoutMs);
      }
    } else {
      const unsigned code = handle_ ? static_cast<unsigned>(kReceiveErrorBase + rc) : 8197u;
      char text[80];
      std::snprintf(text, sizeof text, "パケット受信に失敗しました。ERROR=0x%8X", code);
      status_.status(text);
      waitForStop(kIdleSleepMs);
    }
  }
  checkDrops();
  status_.status("キャプチャー終わり(1)");
  if (handle_) {
    lib->close(handle_->pcap);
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
  if (wake_ != -1) SetEvent(AsHandle(wake_));
  if (thread_.joinable()) thread_.join();
  status_.status("キャプチャー終わり");
}

}  // namespace scriv
