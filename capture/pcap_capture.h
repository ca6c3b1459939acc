#pragma once
// Packet-library capture: frames read with libpcap on a capture thread, kept by port and
// handed to a DatagramSink. Status texts go to a StatusSink, error boxes to a Prompt.
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "capture/filter.h"
#include "capture/sink.h"
#include "core/prompt.h"

namespace scriv {

struct PcapDevice {
  std::string name;
  std::string description;   // the library's description, or the name when it has none
  std::string firstAddress;  // first IPv4 address in dotted text, empty when it has none
};

class PcapCapture {
 public:
  static constexpr std::size_t kMaxDevices = 10;
  static constexpr int kSearchRefused = 8193;

  PcapCapture(SharedCaptureSettings& settings, DatagramSink& sink, StatusSink& status,
              Prompt& prompt);
  ~PcapCapture();
  PcapCapture(const PcapCapture&) = delete;
  PcapCapture& operator=(const PcapCapture&) = delete;

  // Entering the packet-library variant: prepares the remote capture daemon where the platform
  // has one, then searches the devices.
  void UseWinPCapEnter();
  // Device search into the device list; with start, also opens the selected device and starts
  // the capture thread. True when the capture was started.
  bool StartPcapCapture(bool start);
  // Asks the capture thread to end and waits for it.
  void StopPcapCapture();
  bool running() const { return running_; }

  const std::vector<PcapDevice>& devices() const { return devices_; }
  // ListBox1 entries (the device descriptions).
  std::vector<std::string> deviceEntries() const { return DeviceEntries(devices_); }
  // The device list's texts (each device's description).
  static std::vector<std::string> DeviceEntries(const std::vector<PcapDevice>& devices);
  int selectedDevice() const { return selected_; }
  void selectDevice(int index) { selected_ = index; }
  // The library's receive buffer for the next start, in bytes (0: this capture's default). For
  // tests that need the library to drop packets soon.
  void setBufferBytes(int bytes) { bufferBytes_ = bytes; }

 private:
  struct Handle;
  // 0 on success, kSearchRefused or another negative code on failure.
  int searchDevices(std::vector<PcapDevice>& found);
  void captureLoop();
  // Says the packets the library counted as dropped since the last time (capture thread).
  void checkDrops();
  bool waitForStop(int milliseconds);

  SharedCaptureSettings& settings_;
  DatagramSink& sink_;
  StatusSink& status_;
  Prompt& prompt_;
  std::vector<PcapDevice> devices_;
  int selected_ = -1;
  bool daemonStarted_ = false;
  int bufferBytes_ = 0;
  std::unique_ptr<Handle> handle_;
  std::atomic<bool> running_{false};
  std::thread thread_;
  int wake_ = -1;  // readable when the stop request comes
  std::mutex stopMutex_;
  std::condition_variable stopSignal_;
};

}  // namespace scriv
