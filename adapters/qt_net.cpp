/*
 * Connects Qt's event loop to the network code: a socket notifier triggers datagram dispatch, a
 * timer polls the local addresses, and a sink passes output to optional callbacks. Dispatch and
 * the sink's waits may run nested events, so handlers can be entered again while an earlier one is
 * still on the stack.
 */
#include "adapters/qt_net.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

#include "net/udp.h"
#include "net/udp_network.h"

namespace scriv {

QtDatagramPump::QtDatagramPump(UdpNetwork& network, std::function<void()> dispatch, QObject* parent)
    : QObject(parent),
      notifier_(network.listeners().wakeFd(), QSocketNotifier::Read),
      dispatch_(std::move(dispatch)) {
  connect(&notifier_, &QSocketNotifier::activated, this, [this] { Run(); });
}

void QtDatagramPump::Run() {
  // A direct call from inside dispatch_ returns here; switching off the notifier stops only the
  // calls that come from it.
  if (running_) return;
  running_ = true;
  notifier_.setEnabled(false);
  try {
    dispatch_();
  } catch (...) {
    // Both are restored before rethrowing, otherwise one exception would end datagram handling for
    // good.
    notifier_.setEnabled(true);
    running_ = false;
    throw;
  }
  notifier_.setEnabled(true);
  running_ = false;
}

QtAddressMonitor::QtAddressMonitor(Changed changed, Reader reader, QObject* parent)
    : QObject(parent),
      changed_(std::move(changed)),
      reader_(reader ? std::move(reader) : Reader(ReadLocalAddresses)) {
  timer_.setInterval(500);
  connect(&timer_, &QTimer::timeout, this, [this] { Poll(); });
}

void QtAddressMonitor::Start(const std::vector<std::string>& initial) {
  // The first poll compares with this list, so an unchanged machine reports nothing.
  last_ = initial;
  timer_.start();
}

void QtAddressMonitor::Poll() {
  std::vector<std::string> now = reader_();
  if (now == last_) return;
  // Stored before the callback, so a Poll nested inside changed_ does not report the same reading
  // again. The comparison is order-sensitive: the same addresses in another order count as a
  // change.
  last_ = now;
  changed_(now);
}

std::vector<std::string> QtAddressMonitor::ReadLocalAddresses() {
  std::vector<std::string> out;
  for (const LocalIpv4& row : LocalIpv4Table())
    if (!row.loopback) out.push_back(row.address);
  return out;
}

void QtMainSink::setStatus(const std::string& text) {
  if (out_.status) out_.status(text);
}
void QtMainSink::appendLogPane(const std::string& line) {
  if (out_.logPane) out_.logPane(line);
}
void QtMainSink::clearLogPane() {
  if (out_.clearLogPane) out_.clearLogPane();
}
void QtMainSink::addErrorLine(const std::string& line) {
  if (out_.errorLine) out_.errorLine(line);
}
void QtMainSink::setRecordingName(const RecordingName& name) {
  if (out_.recordingName) out_.recordingName(name);
}
void QtMainSink::setGauge(int value) {
  if (out_.gauge) out_.gauge(value);
}
void QtMainSink::processEvents() {
  if (out_.repaint) out_.repaint();
  QCoreApplication::processEvents();
}
void QtMainSink::waitMs(int ms) {
  if (ms <= 0) {
    QCoreApplication::processEvents();
    return;
  }
  // The nested loop keeps timers and sockets served during the wait, so the caller's state may
  // have changed on return.
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}
void QtMainSink::runLater(int ms, std::function<void()> fn) {
  if (QCoreApplication* app = QCoreApplication::instance()) {
    // With app as context, the call runs on its thread and is dropped if app is destroyed first.
    QTimer::singleShot(ms, app, std::move(fn));
    return;
  }
  MainSink::runLater(ms, std::move(fn));
}
void QtMainSink::listsChanged() {
  if (out_.listsChanged) out_.listsChanged();
}
void QtMainSink::controlsChanged() {
  if (out_.controlsChanged) out_.controlsChanged();
}

}  // namespace scriv
