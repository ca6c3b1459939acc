#include "session/direct_capture_session.h"

#include <cstdlib>
#include <filesystem>

#include "capture/capture_privilege.h"

namespace scriv {

namespace {

// The program the capture runs in: the helper when one is named, or when this process lacks
// the privilege and a helper is found; else this process (empty).
std::string ChooseHelper() {
  if (const char* forced = std::getenv("SCRIVLOG_CAPTURE_HELPER"); forced && *forced)
    return FindCaptureHelper();
  if (CanOpenCaptureSocket()) return {};
  return FindCaptureHelper();
}

CaptureKind KindOf(helper::Running r) {
  switch (r) {
    case helper::Running::Raw: return CaptureKind::RawSocket;
    case helper::Running::Pcap: return CaptureKind::Pcap;
    default: return CaptureKind::None;
  }
}

}  // namespace

// ---- CaptureGrantPrompt ----

void CaptureGrantPrompt::message(const std::string& caption, const std::string& text,
                                 PromptIcon icon) {
  const std::string line = icon == PromptIcon::Error && grantLine_ ? grantLine_() : std::string();
  prompt_.message(caption, line.empty() ? text : text + "\n\n" + line, icon);
}

// ---- CaptureEventQueue ----

CaptureEventQueue::CaptureEventQueue(DatagramFn datagram, StatusFn status, WakeFn wake,
                                     LostFn lost)
    : owner_(std::this_thread::get_id()),
      datagram_(std::move(datagram)),
      status_(std::move(status)),
      wake_(std::move(wake)),
      lost_(std::move(lost)) {}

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
  switch (e.kind) {
    case Kind::Datagram:
      if (datagram_) datagram_(e.source, e.port, e.text);
      break;
    case Kind::Status:
      if (status_) status_(e.text);
      break;
    case Kind::Lost:
      if (lost_) lost_(e.lost);
      break;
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
             },
             [this](std::uint64_t packets) { lostPackets_ += packets; }),
      helperProgram_(ChooseHelper()),
      selfPrivileged_(helperProgram_.empty() ? CanOpenCaptureSocket() : true),
      prompt_(prompt, [this] { return grantLine(); }),
      hooks_(withOwnAddress(std::move(hooks))),
      raw_(settings_, queue_, queue_),
      pcap_(settings_, queue_, queue_, prompt_),
      direct_(raw_, pcap_, prompt_, queue_, hooks_) {}

DirectCaptureSession::~DirectCaptureSession() {
  // The helper ends its capture when its input closes; the threads here go before the queue
  // they write to.
  helper_.reset();
  raw_.stop();
  pcap_.StopPcapCapture();
}

std::string DirectCaptureSession::grantLine() const {
  if (!helperProgram_.empty())
    return mirror_.privileged ? std::string() : CaptureGrantLine(helperProgram_);
  if (selfPrivileged_) return {};
  std::error_code ec;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return CaptureGrantLine(ec ? std::string("scrivlog") : self.string());
}

std::size_t DirectCaptureSession::Drain() {
  std::size_t n = 0;
  if (helper_) {
    n += drainHelper();  // inside a box shown while draining: marked for after it
    // The helper ended on its own (killed, crashed): its capture is gone.
    if (!drainingHelper_ && helper_ && !helper_->alive()) helperLost();
  }
  return n + queue_.Drain();
}

bool DirectCaptureSession::ensureHelper() {
  if (helper_ && helper_->alive()) return true;
  helper_.reset();
  std::string error;
  helper_ = CaptureHelperClient::Start(
      helperProgram_,
      [this] {
        if (outputs_.wake) outputs_.wake();
      },
      error);
  if (!helper_) {
    // Without its helper the capture runs here, and says why it cannot start.
    if (outputs_.errorLine) outputs_.errorLine("scrivlog-capture-helper: " + error);
    helperProgram_.clear();
    selfPrivileged_ = CanOpenCaptureSocket();
    return false;
  }
  // What the helper needs before its first operation: the filter settings and, for a helper
  // started again after it was lost, the chosen variant, card and device.
  const bool restarted = mirror_.cards.size() + mirror_.devices.size() > 0;
  const helper::State before = mirror_;
  call(helper::EncodeSettings(settings_.get()));
  if (restarted && helper_) {
    call(helper::EncodeEmpty(before.useWinsock ? helper::Type::UseRaw : helper::Type::UsePcap));
    if (helper_) call(helper::EncodeIndex(helper::Type::SelectCard, before.selectedCard));
    if (helper_) call(helper::EncodeIndex(helper::Type::SelectDevice, before.selectedDevice));
  }
  return helper_ != nullptr;
}

void DirectCaptureSession::call(const std::string& frame) {
  if (!ensureHelper()) return;
  const bool answered = helper_->Call(frame);
  drainHelper();
  if (!answered) helperLost();
}

void DirectCaptureSession::helperLost() {
  if (!helper_) return;
  drainHelper();
  helper_.reset();  // bounded: closed input, then killed
  const bool wasRunning = mirror_.running != helper::Running::None;
  mirror_.running = helper::Running::None;
  if (wasRunning && outputs_.status) outputs_.status(kCaptureFailedStatus);
}

std::size_t DirectCaptureSession::drainHelper() {
  if (!helper_) return 0;
  if (drainingHelper_) {
    // A box's own event loop ended up here: what waits is handed on after the outer call.
    wakeAgain_ = true;
    return 0;
  }
  drainingHelper_ = true;
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{drainingHelper_};
  std::size_t n = 0;
  // Frames that arrive while these are handed on wait for the next call (their wake came).
  for (const helper::Frame& f : helper_->Take()) {
    ++n;
    switch (f.type) {
      case helper::Type::Datagram:
        if (auto d = helper::DecodeDatagram(f.body)) intake(d->source, d->port, d->text);
        break;
      case helper::Type::Lost:
        if (auto packets = helper::DecodeLost(f.body)) lostPackets_ += *packets;
        break;
      case helper::Type::Status:
        if (auto t = helper::DecodeText(f.body); t && outputs_.status) outputs_.status(*t);
        break;
      case helper::Type::Message:
        if (auto m = helper::DecodeMessage(f.body)) prompt_.message(m->caption, m->text, m->icon);
        break;
      case helper::Type::OwnAddress:
        if (auto a = helper::DecodeOwnAddress(f.body)) {
          helperBroadcast_ = a->broadcast;
          if (hooks_.ownAddressFixed) hooks_.ownAddressFixed(a->address);
        }
        break;
      case helper::Type::CheckDupExcept:
        if (hooks_.checkDupExcept) hooks_.checkDupExcept();
        break;
      case helper::Type::State:
        if (auto s = helper::DecodeState(f.body)) mirror_ = std::move(*s);
        break;
      default: break;
    }
  }
  if (wakeAgain_ && helper_ && helper_->pending() && outputs_.wake) outputs_.wake();
  wakeAgain_ = false;
  return n;
}

void DirectCaptureSession::StartCapture() {
  if (!helperProgram_.empty()) ensureHelper();  // one that cannot start leaves it to this process
  if (helperProgram_.empty()) {
    direct_.RawOnClick();
    queue_.Drain();
    return;
  }
  // RawOnClick's own steps before the capture (the helper has no link and no address list).
  if (hooks_.isMaster && hooks_.isMaster() && hooks_.sendControl) hooks_.sendControl("go_RawOn");
  if (mirror_.running == helper::Running::Raw) return;
  if (hooks_.selectCommunicationOff) hooks_.selectCommunicationOff();
  call(helper::EncodeEmpty(helper::Type::Start));
}

void DirectCaptureSession::StopCapture() {
  if (helperProgram_.empty()) {
    direct_.RawOffClick();
    queue_.Drain();  // everything kept before the threads ended reaches intake
    return;
  }
  if (hooks_.isMaster && hooks_.isMaster() && hooks_.sendControl) hooks_.sendControl("go_RawOff");
  // The helper's reply comes after everything its threads kept before they ended.
  if (helper_) call(helper::EncodeEmpty(helper::Type::Stop));
}

void DirectCaptureSession::UseRawSocket() {
  direct_.setUseWinsock(true);
  if (helperProgram_.empty()) {
    refreshCardList();
    return;
  }
  call(helper::EncodeEmpty(helper::Type::UseRaw));
  if (helperProgram_.empty()) {
    refreshCardList();
    return;
  }
  if (outputs_.cardsChanged) outputs_.cardsChanged();
}

void DirectCaptureSession::UsePacketLibrary() {
  direct_.setUseWinsock(false);
  if (!helperProgram_.empty()) call(helper::EncodeEmpty(helper::Type::UsePcap));
  if (helperProgram_.empty()) {
    pcap_.UseWinPCapEnter();
    queue_.Drain();
  }
}

void DirectCaptureSession::UpdateSettings(const CaptureSettings& s) {
  settings_.set(s);
  if (!helperProgram_.empty() && helper_) call(helper::EncodeSettings(s));
}

CaptureKind DirectCaptureSession::running() const {
  if (!helperProgram_.empty()) return KindOf(mirror_.running);
  if (raw_.running()) return CaptureKind::RawSocket;
  if (pcap_.running()) return CaptureKind::Pcap;
  return CaptureKind::None;
}

void DirectCaptureSession::refreshCardList() {
  if (!helperProgram_.empty()) call(helper::EncodeEmpty(helper::Type::RefreshCards));
  if (helperProgram_.empty()) {
    raw_.ListCaptureCards();
    queue_.Drain();
  }
  if (outputs_.cardsChanged) outputs_.cardsChanged();
}

std::vector<std::string> DirectCaptureSession::cardEntries() const {
  return RawCapture::CardEntries(cards());
}

const std::vector<CaptureCard>& DirectCaptureSession::cards() const {
  return helperProgram_.empty() ? raw_.cards() : mirror_.cards;
}

int DirectCaptureSession::selectedCard() const {
  return helperProgram_.empty() ? raw_.selectedCard() : mirror_.selectedCard;
}

void DirectCaptureSession::selectCard(int index) {
  if (helperProgram_.empty()) return raw_.selectCard(index);
  mirror_.selectedCard = index;
  call(helper::EncodeIndex(helper::Type::SelectCard, index));
}

std::vector<std::string> DirectCaptureSession::deviceEntries() const {
  return PcapCapture::DeviceEntries(devices());
}

const std::vector<PcapDevice>& DirectCaptureSession::devices() const {
  return helperProgram_.empty() ? pcap_.devices() : mirror_.devices;
}

int DirectCaptureSession::selectedDevice() const {
  return helperProgram_.empty() ? pcap_.selectedDevice() : mirror_.selectedDevice;
}

void DirectCaptureSession::selectDevice(int index) {
  if (helperProgram_.empty()) return pcap_.selectDevice(index);
  mirror_.selectedDevice = index;
  call(helper::EncodeIndex(helper::Type::SelectDevice, index));
}

DirectCaptureHooks DirectCaptureSession::withOwnAddress(DirectCaptureHooks hooks) {
  // The card's address and its subnet's directed broadcast, as the address selection lists
  // them when it fixes an address.
  auto next = std::move(hooks.ownAddressFixed);
  hooks.ownAddressFixed = [this, next](const std::string& address) {
    if (net_)
      net_->DirectCaptureAddressFixed(address);
    else if (outputs_.errorLine)
      outputs_.errorLine("IP確定 " + address + "/" +
                         (helperProgram_.empty() ? raw_.subnetBroadcast() : helperBroadcast_));
    if (next) next(address);
  };
  return hooks;
}

void DirectCaptureSession::intake(const std::string& source, int port, const std::string& text) {
  if (net_) net_->RecordDatagram(source, port, text);
}

}  // namespace scriv
