// The participation domain's construction, default hooks, text helpers, the allow list,
// the mode check boxes and the linked-control hook.
#include "net/participation.h"

#include <algorithm>
#include <cstdio>

#include "core/codec.h"
#include "core/ipv4.h"
#include "core/mecab_reading.h"
#include "core/text.h"

namespace scriv {
namespace {

class NullSender : public DatagramSender {
 public:
  bool sendDatagram(std::string_view, const std::string&, int, bool, int) override { return false; }
};
class NullSink : public MainSink {
 public:
  void setStatus(const std::string&) override {}
  void appendLogPane(const std::string&) override {}
  void clearLogPane() override {}
  void addErrorLine(const std::string&) override {}
  void setRecordingName(const RecordingName&) override {}
};
class EmptyAddressTable : public AddressTable {
 public:
  std::vector<LocalAddress> addresses() override { return {}; }
  std::optional<std::string> firstDnsServer() override { return std::nullopt; }
};
class FailingBinder : public ListenerBinder {
 public:
  void closeAll() override {}
  std::optional<std::size_t> bind(const std::string&, const std::vector<ListenerBinding>& plan,
                                  Progress& progress) override {
    if (!plan.empty()) progress.beforeBind(plan.front());
    return 0;
  }
};

template <class T>
T& DefaultOf() {
  static T instance;
  return instance;
}

}  // namespace

CaptureHooks& NoCaptureHooks() { return DefaultOf<CaptureHooks>(); }
LinkHooks& NoLink() { return DefaultOf<LinkHooks>(); }
ReplayHooks& NoReplay() { return DefaultOf<ReplayHooks>(); }
VoiceHooks& NoVoice() { return DefaultOf<VoiceHooks>(); }
RecordingOptionsHooks& DefaultRecordingOptions() { return DefaultOf<RecordingOptionsHooks>(); }

Participation::Participation(CaptureLog& log, Prompt& prompt, const NetEnvironment& env,
                             ReadingFn reading)
    : log_(log),
      prompt_(prompt),
      env_(env),
      reading_(reading ? std::move(reading)
                       : ReadingFn([](std::string_view t) { return GetReading(t); })),
      sender_(env.sender ? env.sender : &DefaultOf<NullSender>()),
      sink_(env.sink ? env.sink : &DefaultOf<NullSink>()),
      addresses_(env.addresses ? env.addresses : &DefaultOf<EmptyAddressTable>()),
      binder_(env.binder ? env.binder : &DefaultOf<FailingBinder>()),
      capture_(env.capture ? env.capture : &NoCaptureHooks()),
      link_(env.link ? env.link : &NoLink()),
      replay_(env.replay ? env.replay : &NoReplay()) {}

std::string Participation::addressText() const {
  if (ipAddrIndex_ < 0 || ipAddrIndex_ >= static_cast<int>(ipAddrItems_.size())) return {};
  return ipAddrItems_[static_cast<std::size_t>(ipAddrIndex_)];
}

std::string Participation::ownAddress() const {
  if (!captureAddress_.empty() && capture_->running() != CaptureKind::None) return captureAddress_;
  if (ipAddrIndex_ < 0 || ipAddrIndex_ >= static_cast<int>(ipAddrItems_.size())) return {};
  return ipAddrItems_[static_cast<std::size_t>(ipAddrIndex_)];
}

void Participation::DirectCaptureAddressFixed(const std::string& address) {
  captureAddress_ = address;
  computeBroadcastAddress(address);
}

void Participation::SendControl(const std::string& word) {
  if (!link_->isMaster()) return;
  link_->broadcastControl(word);
}

// ---- Allow list ----

namespace {
// Each field taken mod 256.
std::string FormatEdit(const std::array<int, 4>& f) {
  auto m = [](int v) { return static_cast<std::uint8_t>(((v % 256) + 256) % 256); };
  return Ipv4::FromBytes(m(f[0]), m(f[1]), m(f[2]), m(f[3])).ToString();
}
}  // namespace

void Participation::EditAllowedAddress(int index) {
  auto& list = options_.whiteIPList;
  if (index < 0 || index >= static_cast<int>(list.size())) return;
  std::array<int, 4> fields{};
  if (ScanDottedFields(list[static_cast<std::size_t>(index)], fields) == 4) ipEdit_ = fields;
  sink_->controlsChanged();
}

void Participation::AllowEditedAddress() {
  std::string text = FormatEdit(ipEdit_);
  auto& list = options_.whiteIPList;
  if (std::find(list.begin(), list.end(), text) == list.end()) list.push_back(text);
  sink_->controlsChanged();
}

void Participation::DisallowEditedAddress() {
  std::string text = FormatEdit(ipEdit_);
  auto& list = options_.whiteIPList;
  auto it = std::find(list.begin(), list.end(), text);
  if (it != list.end()) list.erase(it);
  sink_->controlsChanged();
}

// ---- Mode check boxes ----

void Participation::ChooseKumomoMode(bool checked) {
  options_.useKumomo = checked;
  if (checked) {
    groupIndex_ = 0;
    workGroupEnabled_ = false;
    sink_->controlsChanged();
    replay_->applyKumomoOptions();
    prompt_.message("◆Kumomoモード",
                    "Kumomo記録モードです。\nMojiren専用オプションをはずしました。",
                    PromptIcon::Information);
  } else {
    workChEnabled_ = true;
    workGroupEnabled_ = true;
    sink_->controlsChanged();
  }
}

void Participation::ChooseSoranoMode(bool checked) {
  options_.useSorano = checked;
  if (!checked) return;
  prompt_.message("◆Sorano併記モード",
                  options_.useKumomo ? "Sorano併記モードです。\nKumomoも併用できます。"
                                     : "Sorano併記モードです。\nMojirenも併用できます。",
                  PromptIcon::Information);
}

void Participation::ChooseOnlyOwnInput(bool checked) {
  options_.onlyOwnInput = checked;
  if (checked) {
    RecordingOptionsHooks* hooks =
        env_.recordingOptions ? env_.recordingOptions : &DefaultRecordingOptions();
    hooks->showRemoteStart();
  }
}

void Participation::ChooseRecPlayDualMode(bool checked) {
  options_.recPlayDualMode = checked;
  if (checked)
    prompt_.message("使用前の注意喚起",
                    "このモードは特別な用途向けの機能です。使い方を理解をした上でご使用ください。",
                    PromptIcon::Information);
}

}  // namespace scriv
