// Raw capture on Windows: a raw IPv4 socket bound to the card's address in receive-all mode
// (SIO_RCVALL), which hands over every IPv4 packet of the card, the ones this PC sends
// included. Creating the socket and receive-all mode need administrator rights.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>
#include <mstcpip.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <span>
#include <system_error>
#include <thread>

#include "capture/capture_privilege.h"
#include "capture/raw_capture.h"
#include "core/error_report.h"
#include "core/ipv4.h"

namespace scriv {
namespace {

constexpr int kSocketBufferBytes = 8 * 1024 * 1024;
constexpr std::uint16_t kEtherTypeIpv4 = 0x0800;

bool StartWinsock() {
  static const bool started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return started;
}

SOCKET OpenRaw() {
  if (!StartWinsock()) return INVALID_SOCKET;
  return WSASocketW(AF_INET, SOCK_RAW, IPPROTO_IP, nullptr, 0,
                    WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
}

// The card addresses the socket's address-list query gives, each with its mask from the IP
// address table. Returns 0 or the socket error number.
int QueryCards(SOCKET s, std::vector<CaptureCard>& out) {
  out.clear();
  alignas(SOCKET_ADDRESS_LIST) char buffer[4096];
  DWORD bytes = 0;
  if (WSAIoctl(s, SIO_ADDRESS_LIST_QUERY, nullptr, 0, buffer, sizeof buffer, &bytes, nullptr,
               nullptr) != 0)
    return WSAGetLastError();
  const auto* list = reinterpret_cast<const SOCKET_ADDRESS_LIST*>(buffer);
  ULONG size = 0;
  std::vector<unsigned char> table;
  if (GetIpAddrTable(nullptr, &size, FALSE) == ERROR_INSUFFICIENT_BUFFER) {
    table.resize(size);
    if (GetIpAddrTable(reinterpret_cast<MIB_IPADDRTABLE*>(table.data()), &size, FALSE) != NO_ERROR)
      table.clear();
  }
  for (INT i = 0; i < list->iAddressCount; ++i) {
    const SOCKADDR* sa = list->Address[i].lpSockaddr;
    if (sa == nullptr || sa->sa_family != AF_INET) continue;
    const std::uint32_t addrBe = reinterpret_cast<const sockaddr_in*>(sa)->sin_addr.s_addr;
    CaptureCard card;
    card.address = ntohl(addrBe);
    if (!table.empty()) {
      const auto* t = reinterpret_cast<const MIB_IPADDRTABLE*>(table.data());
      for (DWORD k = 0; k < t->dwNumEntries; ++k) {
        if (t->table[k].dwAddr != addrBe) continue;
        card.netmask = ntohl(t->table[k].dwMask);
        card.interfaceName = std::to_string(t->table[k].dwIndex);
      }
    }
    out.push_back(std::move(card));
  }
  return 0;
}

}  // namespace

struct RawCapture::Platform {
  SOCKET socket = INVALID_SOCKET;
  HANDLE stop = nullptr;     // set when the capture is to end
  HANDLE arrived = nullptr;  // the socket's read event
  std::thread thread;
  std::atomic<bool> stopRequested{false};

  void closeSocket() {
    if (socket != INVALID_SOCKET) closesocket(socket);
    socket = INVALID_SOCKET;
  }
  ~Platform() {
    closeSocket();
    if (stop != nullptr) CloseHandle(stop);
    if (arrived != nullptr) WSACloseEvent(arrived);
  }
};

RawCapture::RawCapture(SharedCaptureSettings& settings, DatagramSink& sink, StatusSink& status)
    : settings_(settings), sink_(sink), status_(status), platform_(std::make_unique<Platform>()) {}

RawCapture::~RawCapture() { stop(); }

int RawCapture::ListCaptureCards() {
  cards_.clear();
  selected_ = -1;
  status_.status("◆カード情報を取得できません。");
  const SOCKET s = OpenRaw();
  if (s == INVALID_SOCKET) {
    status_.status("取得エラー1：" + std::to_string(WSAGetLastError()));
    return -1;
  }
  std::vector<CaptureCard> found;
  const int err = QueryCards(s, found);
  closesocket(s);
  if (err != 0) return -2;
  cards_ = std::move(found);
  selected_ = cards_.empty() ? -1 : 0;
  status_.status("◆カード情報を取得しました。");
  return 0;
}

int RawCapture::OpenRawSocket() {
  Platform& p = *platform_;
  status_.status("◆カードを初期化できません。");
  if (p.thread.joinable()) return kRawErrorCreate + WSAEALREADY;
  p.closeSocket();
  auto fail = [&p](int base, int err) {
    p.closeSocket();
    return base + err;
  };
  p.socket = OpenRaw();
  if (p.socket == INVALID_SOCKET) return fail(kRawErrorCreate, WSAGetLastError());
  std::vector<CaptureCard> current;
  if (const int err = QueryCards(p.socket, current); err != 0)
    return fail(kRawErrorAddressQuery, err);
  if (selected_ < 0 || selected_ >= static_cast<int>(current.size()))
    return fail(kRawErrorCardIndex, 0);
  const CaptureCard card = current[static_cast<std::size_t>(selected_)];
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(card.address);
  if (bind(p.socket, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0)
    return fail(kRawErrorBind, WSAGetLastError());
  // Receive-all, asked with an output length of 0, 1, 2 and 3 bytes in turn (some drivers
  // accept only one of them).
  DWORD on = RCVALL_ON;
  bool accepted = false;
  int lastError = 0;
  for (DWORD outLength = 0; outLength < 4 && !accepted; ++outLength) {
    char out[4];
    DWORD bytes = 0;
    accepted = WSAIoctl(p.socket, SIO_RCVALL, &on, sizeof on, outLength ? out : nullptr, outLength,
                        &bytes, nullptr, nullptr) == 0;
    if (!accepted) lastError = WSAGetLastError();
  }
  if (!accepted) return fail(kRawErrorReceiveAll, lastError);
  const int size = kSocketBufferBytes;
  setsockopt(p.socket, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&size), sizeof size);
  own_ = card.address;
  broadcast_ = card.address | ~card.netmask;
  status_.status("◆カードを初期化しました。");
  return 0;
}

bool RawCapture::running() const { return platform_->thread.joinable(); }

bool RawCapture::start() {
  Platform& p = *platform_;
  if (p.thread.joinable() || p.socket == INVALID_SOCKET) return false;
  if (p.stop == nullptr) p.stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (p.arrived == nullptr) p.arrived = WSACreateEvent();
  if (p.stop == nullptr || p.arrived == WSA_INVALID_EVENT) return false;
  ResetEvent(p.stop);
  if (WSAEventSelect(p.socket, p.arrived, FD_READ) != 0) return false;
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
    SetEvent(p.stop);
    p.thread.join();
  }
  p.closeSocket();
}

void RawCapture::receiveLoop() {
  Platform& p = *platform_;
  RawPacketFilter filter(own_, broadcast_);
  std::vector<char> buffer(65536);
  const HANDLE events[2] = {p.stop, p.arrived};
  while (!p.stopRequested) {
    const DWORD which = WaitForMultipleObjects(2, events, FALSE, INFINITE);
    if (p.stopRequested || which == WAIT_OBJECT_0) break;
    WSAResetEvent(p.arrived);
    for (;;) {
      const int n = recv(p.socket, buffer.data(), static_cast<int>(buffer.size()), 0);
      if (n == SOCKET_ERROR) {
        if (WSAGetLastError() == WSAEWOULDBLOCK) break;
        if (!p.stopRequested) status_.status("※データの取りこぼしが発生しました。");
        WaitForSingleObject(p.stop, 10);  // a failing card must not flood the status bar
        break;
      }
      const auto packet = ParseNetworkPacketUdp(
          kEtherTypeIpv4,
          std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(buffer.data()),
                                        static_cast<std::size_t>(n)));
      if (!packet) continue;
      if (auto kept = filter.process(*packet, settings_.get()))
        sink_.onDatagram(kept->source, kept->port, kept->text);
    }
  }
}

}  // namespace scriv
