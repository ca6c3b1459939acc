// Address selection: binding the listener set, the broadcast address and VPN mode,
// channel and group changes, and address-monitor reports.
#include "net/participation.h"

namespace scriv {

void Participation::SelectAddressEntry(int index) {
  ipAddrIndex_ = index;
  if (!ready_) return;
  sink_->setStatus(kStatusSwitching);
  sink_->processEvents();

  capture_->turnOff();
  if (!networkUnavailable_) {
    LeaveGroup();
    sink_->waitMs(50);
  }

  binder_->closeAll();
  boundAddress_.clear();
  sink_->setStatus(kStatusClosed);
  networkUnavailable_ = true;

  if (index <= 0) return;  // "【通信OFF】", or nothing selected

  networkUnavailable_ = false;
  const std::string address = ownAddress();
  boundAddress_ = address;
  computeBroadcastAddress(address);

  struct StatusProgress : ListenerBinder::Progress {
    MainSink* sink;
    void beforeBind(const ListenerBinding& l) override {
      sink->setStatus(std::string(kStatusSwitchingPort) + std::to_string(l.designPort));
    }
  } progress;
  progress.sink = sink_;

  if (binder_->bind(address, ListenerPlan(channelIndex_), progress).has_value()) {
    networkUnavailable_ = true;
    prompt_.message(kBindFailCaption, kBindFailText, PromptIcon::Warning);
    return;
  }

  sink_->setStatus(kStatusConnected);
  sink_->waitMs(1);
  JoinGroup();
}

void Participation::computeBroadcastAddress(const std::string& address) {
  for (const LocalAddress& row : addresses_->addresses()) {
    if (row.address != address) continue;
    if (auto bc = DirectedBroadcast(row.address, row.mask)) {
      plainBroadcast_ = *bc;
      broadcast_ = *bc;
    }
    break;
  }
  std::optional<std::string> dns = addresses_->firstDnsServer();
  if (!dns) return;
  if (broadcast_ == "255.255.255.255") {
    broadcast_ = *dns;
    sink_->setStatus(std::string(kStatusVpn) + broadcast_);
  }
  sink_->addErrorLine("IP確定 " + address + "/" + broadcast_);
}

void Participation::SelectChannel(int index) {
  channelIndex_ = index;
  sink_->waitMs(50);
  if (options_.useKumomo || options_.useSorano) return;
  if (capture_->running() != CaptureKind::None) {
    prompt_.message(kPressSearchAgainCaption, kPressSearchAgainText, PromptIcon::Information);
  } else {
    SelectAddressEntry(ipAddrIndex_);
  }
  if (channelIndex_ == kAllChannels)
    prompt_.message(kMultiChannelCaption, kMultiChannelText, PromptIcon::Question);
}

void Participation::SelectGroup(int index) {
  groupIndex_ = index;
  if (capture_->running() != CaptureKind::None) {
    prompt_.message(kPressSearchAgainCaption, kPressSearchAgainText, PromptIcon::Information);
    return;
  }
  LeaveGroup();
  sink_->waitMs(50);
  JoinGroup();
}

void Participation::AddressesChanged(const std::vector<std::string>& addresses) {
  ipAddrItems_.assign(1, kCommunicationOff);
  ipAddrItems_.insert(ipAddrItems_.end(), addresses.begin(), addresses.end());
  ipAddrIndex_ = -1;
  sink_->controlsChanged();
  capture_->refreshCardList();
}

}  // namespace scriv
