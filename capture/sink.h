#pragma once
// Where direct capture hands its results. DatagramSink is called on the capture thread, and
// StatusSink on the capture thread or on the thread that starts and stops the capture, one call
// at a time and in arrival order; the desktop program posts each call to the main thread
// (DatagramSink to RecordDatagram, StatusSink to the status bar).
#include <cstdint>
#include <string>

namespace scriv {

// The status line when a capture thread met an unexpected failure (written to the system error
// log) and stopped capturing.
inline constexpr const char* kCaptureFailedStatus =
    "※キャプチャー処理で異常が発生したため、記録を停止しました。";
// The status line when packets were lost: a receive failed, or the kernel or the packet library
// counted packets it had to drop because the capture thread did not read them in time.
inline constexpr const char* kDropNoticeStatus = "※データの取りこぼしが発生しました。";

class DatagramSink {
 public:
  virtual ~DatagramSink() = default;
  // source: dotted IPv4 text; port: UDP destination port; text: payload decoded to UTF-8.
  virtual void onDatagram(const std::string& source, int port, const std::string& text) = 0;
};

class StatusSink {
 public:
  virtual ~StatusSink() = default;
  virtual void status(const std::string& text) = 0;
  // Packets the kernel or the packet library dropped since the last report (counted over every
  // packet of the card, the ones the filters would not keep included). Called just before the
  // drop notice's status text.
  virtual void lost(std::uint64_t packets) { (void)packets; }
};

}  // namespace scriv
