#pragma once
// Qt side of the participation network: the listener set's datagrams handed to the main
// thread, the address monitor `IdIPAddrMon1`, and a MainSink whose waits let events run.
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "net/net_env.h"

namespace scriv {

class UdpNetwork;

// Watches the listener set's wake descriptor and runs `dispatch` on the main thread whenever
// datagrams wait. While `dispatch` runs (it may wait and let events run) the notifier is off,
// so datagrams are handled strictly in arrival order, never from inside each other.
class QtDatagramPump : public QObject {
  Q_OBJECT
 public:
  QtDatagramPump(UdpNetwork& network, std::function<void()> dispatch, QObject* parent = nullptr);
  // Handles what waits now (also called by the notifier).
  void Run();

 private:
  QSocketNotifier notifier_;
  std::function<void()> dispatch_;
  bool running_ = false;
};

// `IdIPAddrMon1`: reads the machine's IPv4 addresses every 500 ms on the main thread and
// reports each reading that differs from the one before.
class QtAddressMonitor : public QObject {
  Q_OBJECT
 public:
  using Reader = std::function<std::vector<std::string>()>;
  using Changed = std::function<void(const std::vector<std::string>&)>;
  // reader defaults to ReadLocalAddresses.
  QtAddressMonitor(Changed changed, Reader reader = {}, QObject* parent = nullptr);
  void Start(const std::vector<std::string>& initial);
  void Stop() { timer_.stop(); }
  // One step of the timer: compares and reports.
  void Poll();
  QTimer& timer() { return timer_; }

  // The local IPv4 addresses the address list offers (loopback left out), in table order.
  static std::vector<std::string> ReadLocalAddresses();

 private:
  QTimer timer_;
  Changed changed_;
  Reader reader_;
  std::vector<std::string> last_;
};

// A MainSink built from the main window's outputs. processEvents and waitMs let pending
// events run, as the window's long handlers do.
class QtMainSink : public MainSink {
 public:
  struct Outputs {
    std::function<void(const std::string&)> status, logPane, errorLine;
    std::function<void(const RecordingName&)> recordingName;
    std::function<void()> clearLogPane, listsChanged, controlsChanged, repaint;
    std::function<void(int)> gauge;
  };
  explicit QtMainSink(Outputs outputs) : out_(std::move(outputs)) {}
  void setStatus(const std::string& text) override;
  void appendLogPane(const std::string& line) override;
  void clearLogPane() override;
  void addErrorLine(const std::string& line) override;
  void setRecordingName(const RecordingName& name) override;
  void setGauge(int value) override;
  void processEvents() override;
  void waitMs(int ms) override;
  // A timer on the main thread's event loop.
  void runLater(int ms, std::function<void()> fn) override;
  void listsChanged() override;
  void controlsChanged() override;

 private:
  Outputs out_;
};

}  // namespace scriv
