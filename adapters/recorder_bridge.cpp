#include "adapters/recorder_bridge.h"

#include <QMetaObject>

#include "adapters/qt_net.h"
#include "session/recorder_session.h"

namespace scriv {

RecorderBridge::RecorderBridge(QObject* parent) : QObject(parent) {
  QtMainSink::Outputs out;
  out.status = [this](const std::string& t) { emit statusChanged(t); };
  out.logPane = [this](const std::string& l) { emit logPaneLine(l); };
  out.clearLogPane = [this] { emit logPaneCleared(); };
  out.errorLine = [this](const std::string& l) { emit errorLine(l); };
  out.recordingName = [this](const RecordingName& n) { emit recordingNameChanged(n); };
  out.gauge = [this](int v) { emit gaugeChanged(v); };
  out.listsChanged = [this] { emit listsChanged(); };
  out.controlsChanged = [this] { emit controlsChanged(); };
  out.repaint = [this] { emit repaintRequested(); };
  sink_ = std::make_unique<QtMainSink>(std::move(out));
  monitor_ = std::make_unique<QtAddressMonitor>(
      [this](const std::vector<std::string>& a) { emit addressesChanged(a); });
}

RecorderBridge::~RecorderBridge() = default;

MainSink& RecorderBridge::sink() { return *sink_; }

DirectCaptureOutputs RecorderBridge::captureOutputs() {
  DirectCaptureOutputs out;
  out.status = [this](const std::string& t) { emit statusChanged(t); };
  out.errorLine = [this](const std::string& l) { emit errorLine(l); };
  // Called on a capture thread when its queue stops being empty. The threads end before the
  // session goes, and a call still pending when the bridge goes is dropped with it.
  out.wake = [this] {
    QMetaObject::invokeMethod(
        this, [this] { DrainCapture(); }, Qt::QueuedConnection);
  };
  out.cardsChanged = [this] { emit captureCardsChanged(); };
  return out;
}

DirectCaptureHooks RecorderBridge::captureHooks() {
  DirectCaptureHooks h;
  h.selectCommunicationOff = [this] { emit communicationOffRequested(); };
  h.checkDupExcept = [this] { emit dupExceptRequested(); };
  return h;
}

std::function<void()> RecorderBridge::negativeTimeReporter() {
  return [this] { emit negativeTime(); };
}

void RecorderBridge::Attach(RecorderSession* session) {
  pump_.reset();
  session_ = session;
  if (session_)
    pump_ = std::make_unique<QtDatagramPump>(session_->network(), [this] { PumpDatagrams(); });
}

void RecorderBridge::StartAddressMonitor(const std::vector<std::string>& initial) {
  monitor_->Start(initial);
}

void RecorderBridge::PumpDatagrams() {
  if (session_) session_->DispatchDatagrams();
}

void RecorderBridge::DrainCapture() {
  if (session_ && session_->directCapture()) session_->directCapture()->Drain();
}

}  // namespace scriv
