#pragma once
// Raw capture: every IPv4 packet that reaches one network card (including the ones this PC
// sends), read on a capture thread, filtered and handed to a DatagramSink.
// Linux: a packet socket on the card in promiscuous mode, read through a receive ring shared
// with the kernel, or one packet per receive call where no ring can be set up
// (raw_capture_linux.cpp).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "capture/filter.h"
#include "core/ipv4.h"
#include "capture/sink.h"

namespace scriv {

// Error-code bases of OpenRawSocket; the platform's error number is added.
inline constexpr int kRawErrorCreate = 100000;
inline constexpr int kRawErrorAddressQuery = 200000;
inline constexpr int kRawErrorCardIndex = 300000;
inline constexpr int kRawErrorBind = 400000;
inline constexpr int kRawErrorReceiveAll = 500000;
// The receive-all request refused for an invalid argument: the card refuses promiscuous mode.
inline constexpr int kRawErrorPromiscuousRefused = 510022;

struct CaptureCard {
  std::string interfaceName;
  std::uint32_t address = 0;  // host byte order
  std::uint32_t netmask = 0;
};

class RawCapture {
 public:
  RawCapture(SharedCaptureSettings& settings, DatagramSink& sink, StatusSink& status);
  ~RawCapture();
  RawCapture(const RawCapture&) = delete;
  RawCapture& operator=(const RawCapture&) = delete;

  // Fills the card list (LanIFList) and selects its first entry. 0 on success, -1 when the
  // capture socket cannot be created, -2 when the address list cannot be read.
  int ListCaptureCards();
  // Entry texts "%d. ( %s )".
  std::vector<std::string> cardEntries() const { return CardEntries(cards_); }
  // The card list's texts ("0. ( 192.168.0.5 )"), for this session's cards or a copy of them.
  static std::vector<std::string> CardEntries(const std::vector<CaptureCard>& cards);
  const std::vector<CaptureCard>& cards() const { return cards_; }
  int selectedCard() const { return selected_; }
  void selectCard(int index) { selected_ = index; }

  // Opens the capture socket on the selected card. 0 on success, else an error code.
  int OpenRawSocket();
  // Starts the capture thread on the opened socket. False when it already runs or no socket
  // is open.
  bool start();
  // Wakes the receive, joins the thread and closes the socket. Safe to call at any time.
  void stop();
  bool running() const;

  // Whether OpenRawSocket sets up a receive ring (on by default; where the platform has none,
  // or setting it up fails, packets are read one per receive call). For tests and benchmarks
  // of the one-per-call path.
  void setUseReceiveRing(bool on) { useReceiveRing_ = on; }
  // True when the opened socket is read through the receive ring.
  bool receiveRingInUse() const { return receiveRingInUse_; }
  // The number of ring blocks OpenRawSocket asks for (0: the platform's default). For tests
  // that need the kernel to drop packets soon.
  void setReceiveRingBlocks(unsigned blocks) { ringBlocks_ = blocks; }

  std::string ownAddress() const { return Ipv4(own_).ToString(); }
  std::string subnetBroadcast() const { return Ipv4(broadcast_).ToString(); }

 private:
  struct Platform;
  void receiveLoop();
  // The loop proper; checkDrops(now) reads the kernel's drop count (when its time has come, or
  // now) and says what grew.
  void receivePackets(const std::function<void(bool)>& checkDrops);

  SharedCaptureSettings& settings_;
  DatagramSink& sink_;
  StatusSink& status_;
  std::vector<CaptureCard> cards_;
  int selected_ = -1;
  std::uint32_t own_ = 0;
  std::uint32_t broadcast_ = 0;
  bool useReceiveRing_ = true;
  bool receiveRingInUse_ = false;
  unsigned ringBlocks_ = 0;
  std::unique_ptr<Platform> platform_;
};

}  // namespace scriv
