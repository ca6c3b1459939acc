#pragma once
// The Qt side of the RecorderSession: the main window's outputs (MainSink), the capture
// threads' wake-up, the listener set's datagram pump and the address monitor, turned into
// signals the windows listen to. Create it before the session (the session is built with
// sink(), captureOutputs() and captureHooks()), then Attach the session.
//
// Signals are emitted on the main thread, where the session runs; a receiver on the main
// thread gets them at once, as the domain's calls happened. The capture threads reach the
// main thread through a queued call that drains their results there.
#include <QObject>
#include <memory>
#include <string>
#include <vector>

#include "net/net_env.h"
#include "session/direct_capture_session.h"

namespace scriv {

class QtAddressMonitor;
class QtDatagramPump;
class QtMainSink;
class RecorderSession;

class RecorderBridge : public QObject {
  Q_OBJECT
 public:
  explicit RecorderBridge(QObject* parent = nullptr);
  ~RecorderBridge() override;

  // The main window's outputs, for RecorderServices::sink.
  MainSink& sink();
  // For RecorderServices::directCapture / directCaptureHooks.
  DirectCaptureOutputs captureOutputs();
  DirectCaptureHooks captureHooks();
  // For RecorderServices::negativeTime.
  std::function<void()> negativeTimeReporter();

  // Starts pumping the session's datagrams; nullptr detaches (before the session goes).
  void Attach(RecorderSession* session);
  // The address monitor: reports readings that differ from `initial` (addressesChanged).
  void StartAddressMonitor(const std::vector<std::string>& initial);
  QtAddressMonitor* addressMonitor() { return monitor_.get(); }
  // Hands the datagrams that wait now to the session (the socket notifier does this itself).
  void PumpDatagrams();
  // Drains what the capture threads kept (the queued wake-up does this itself).
  void DrainCapture();

 signals:
  void statusChanged(const std::string& text);
  void logPaneLine(const std::string& line);
  void logPaneCleared();
  void errorLine(const std::string& line);
  void recordingNameChanged(const scriv::RecordingName& name);
  void gaugeChanged(int value);
  void listsChanged();
  void controlsChanged();
  // Repaint before the domain lets pending events run.
  void repaintRequested();
  // A record's elapsed time came out negative.
  void negativeTime();
  // The address monitor read a different address list.
  void addressesChanged(const std::vector<std::string>& addresses);
  // Direct capture: the card list was refilled; the capture asks for "【通信OFF】" to be
  // selected; the capture asks for DupExcept to be ticked.
  void captureCardsChanged();
  void communicationOffRequested();
  void dupExceptRequested();

 private:
  std::unique_ptr<QtMainSink> sink_;
  RecorderSession* session_ = nullptr;
  std::unique_ptr<QtDatagramPump> pump_;
  std::unique_ptr<QtAddressMonitor> monitor_;
};

}  // namespace scriv
