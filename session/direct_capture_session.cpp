#include "session/direct_capture_session.h"

namespace scriv {

// ---- CaptureEventQueue ----

CaptureEventQueue::CaptureEventQueue(DatagramFn datagram, StatusFn status, WakeFn wake)
    : owner_(std::this_thread::get_id()),
      datagram_(std::move(datagram)),
      status_(std::move(status)),
      wake_(std::move(wake)) {}

std::size_t CaptureEventQueue::Drain() {
  if (draining_) return 0;  // a handler that ends up here again: the outer call goes on
  std::deque<Event> batch;
  {
    std::lock_guard lock(mutex_);
    batch.swap(events_);
  }
  draining_ = true;
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{draining_};
  for (const Event& e : batch) deliver(e);
  return batch.size();
}

void CaptureEventQueue::deliver(const Event& e) {
  if (e.isStatus) {
    if (status_) status_(e.text);
  } else if (datagram_) {
    datagram_(e.source, e.port, e.text);
  }
}

void CaptureEventQueue::push(Event e) {
  if (std::this_thread::get_id() == owner_) {
    Drain();  // what the threads queued before this comes first
    deliver(e);
    return;
  }
  bool wasEmpty = false;
  {
    std::lock_guard lock(mutex_);
    wasEmpty = events_.empty();
    events_.push_back(std::move(e));
  }
  if (wasEmpty && wake_) wake_();
}

// ---- DirectCaptureSession ----

DirectCaptureSession::DirectCaptureSession(Prompt& prompt, DirectCaptureOutputs outputs,
                                           DirectCaptureHooks hooks)
    : outputs_(std::move(outputs)),
      queue_([this](const std::string& s, int p, const std::string& t) { intake(s, p, t); },
             [this](const std::string& t) {
               if (outputs_.status) outputs_.status(t);
             },
             [this] {
               if (outputs_.wake) outputs_.wake();
             }),
      raw_(settings_, queue_, queue_),
      pcap_(settings_, queue_, queue_, prompt),
      direct_(raw_, pcap_, prompt, queue_, withOwnAddress(std::move(hooks))) {}

DirectCaptureSession::~DirectCaptureSession() {
  // Threads first, while the queue they write to still exists.
  raw_.stop();
  pcap_.StopPcapCapture();
}

void DirectCaptureSession::StartCapture() {
  direct_.RawOnClick();
  queue_.Drain();
}

void DirectCaptureSession::StopCapture() {
  direct_.RawOffClick();
  queue_.Drain();  // everything kept before the threads ended reaches intake
}

void DirectCaptureSession::UseRawSocket() {
  direct_.setUseWinsock(true);
  refreshCardList();
}

void DirectCaptureSession::UsePacketLibrary() {
  direct_.setUseWinsock(false);
  pcap_.UseWinPCapEnter();
  queue_.Drain();
}

CaptureKind DirectCaptureSession::running() const {
  if (raw_.running()) return CaptureKind::RawSocket;
  if (pcap_.running()) return CaptureKind::Pcap;
  return CaptureKind::None;
}

void DirectCaptureSession::refreshCardList() {
  raw_.ListCaptureCards();
  queue_.Drain();
  if (outputs_.cardsChanged) outputs_.cardsChanged();
}

DirectCaptureHooks DirectCaptureSession::withOwnAddress(DirectCaptureHooks hooks) {
  // The card's address and its subnet's directed broadcast, as the address selection lists
  // them when it fixes an address.
  auto next = std::move(hooks.ownAddressFixed);
  hooks.ownAddressFixed = [this, next](const std::string& address) {
    if (net_)
      net_->DirectCaptureAddressFixed(address);
    else if (outputs_.errorLine)
      outputs_.errorLine("IP確定 " + address + "/" + raw_.subnetBroadcast());
    if (next) next(address);
  };
  return hooks;
}

void DirectCaptureSession::intake(const std::string& source, int port, const std::string& text) {
  if (net_) net_->RecordDatagram(source, port, text);
}

}  // namespace scriv
