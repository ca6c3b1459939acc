#pragma once
// The start and stop operations of direct capture (buttons RawOn / RawOff and the linked
// commands "go_RawOn" / "go_RawOff"), with their status lines, message boxes and the notices
// shown once per process. The window only forwards its clicks here.
#include <functional>
#include <string>
#include <vector>

#include "capture/pcap_capture.h"
#include "capture/raw_capture.h"
#include "core/prompt.h"

namespace scriv {

// What the main window supplies. Unset functions are skipped.
struct DirectCaptureHooks {
  std::function<bool()> isMaster;                       // this instance holds the master role
  std::function<void(const std::string&)> sendControl;  // broadcast one control word
  std::function<void()> selectCommunicationOff;         // IPAddr := "【通信OFF】", IPAddrSelect
  std::function<void(const std::string&)>
      ownAddressFixed;                   // the card's address, to the address selection
  std::function<void()> checkDupExcept;  // tick DupExcept (the Windows-7 case)
};

class DirectCapture {
 public:
  DirectCapture(RawCapture& raw, PcapCapture& pcap, Prompt& prompt, StatusSink& status,
                DirectCaptureHooks hooks);

  void RawOnClick();
  void RawOffClick();

  // UseWinsock radio button (checked by default); otherwise the packet-library variant runs.
  void setUseWinsock(bool on) { useWinsock_ = on; }
  bool useWinsock() const { return useWinsock_; }
  // Set once at start-up where each datagram reaches the capture twice.
  void setDuplicateDeliveryPlatform(bool on) { windows7_ = on; }

  bool rawRunning() const { return raw_.running(); }
  bool pcapRunning() const { return pcap_.running(); }
  bool running() const { return rawRunning() || pcapRunning(); }

 private:
  void showStartNotice();

  RawCapture& raw_;
  PcapCapture& pcap_;
  Prompt& prompt_;
  StatusSink& status_;
  DirectCaptureHooks hooks_;
  bool useWinsock_ = true;
  bool windows7_ = false;
  bool rawNoticeShown_ = false;
  bool pcapNoticeShown_ = false;
};

}  // namespace scriv
