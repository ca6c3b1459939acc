// The work-group membership protocol: join requests, member and partner answers, leave
// notices, and the participant list `JoinList`.
#include "net/participation.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace scriv {
namespace {

// Builds "a,b,name,tail" with the name cut so that the whole stays within kAnswerChars.
std::string AnswerWithin(std::string_view a, std::string_view b, std::string_view name,
                         std::string_view tail) {
  std::string head = std::string(a) + "," + std::string(b) + ",";
  std::string end = std::string(",") + std::string(tail);
  std::size_t fixed = Utf8Length(head) + Utf8Length(end);
  std::size_t room = fixed >= kAnswerChars ? 0 : kAnswerChars - fixed;
  return head + CutChars(name, room) + end;
}

std::vector<std::string_view> SplitFields(std::string_view text, std::size_t maxFields) {
  std::vector<std::string_view> out;
  std::size_t pos = 0;
  while (out.size() + 1 < maxFields) {
    std::size_t comma = text.find(',', pos);
    if (comma == std::string_view::npos) break;
    out.push_back(text.substr(pos, comma - pos));
    pos = comma + 1;
  }
  out.push_back(text.substr(pos));
  return out;
}

std::string LeadingDigits(std::string_view field) {
  std::size_t n = 0;
  while (n < field.size() && field[n] >= '0' && field[n] <= '9') ++n;
  return std::string(field.substr(0, n));
}

bool IsMissing(std::string_view address) { return address.empty() || address == kNullAddress; }

}  // namespace

std::string BuildJoinRequest(std::string_view address, std::string_view name, long group) {
  return std::string(address) + "," + std::string(name) + ",Req," + std::to_string(group);
}

std::string BuildMemberAnswer(std::string_view from, std::string_view to, std::string_view name) {
  return AnswerWithin(from, to, name, "Ans");
}

std::string BuildPartnerAnswer(std::string_view from, std::string_view to, std::string_view name) {
  return AnswerWithin(from, to, name, "Req-Partner,Ans");
}

std::string BuildLeaveNotice(std::string_view address, std::string_view name) {
  return std::string(address) + "," + std::string(name) + ",離脱";
}

Announcement ParseAnnouncement(std::string_view text, bool withAddressee) {
  const std::size_t count = withAddressee ? 5 : 4;
  // The number field is read as far as its digits go, so anything after a further comma
  // belongs to nothing.
  std::vector<std::string_view> f = SplitFields(text, count + 1);
  auto field = [&](std::size_t i) {
    return i < f.size() ? CutChars(f[i], kAnnouncementFieldChars) : std::string();
  };
  Announcement a;
  std::size_t i = 0;
  a.address = field(i++);
  if (withAddressee) a.addressee = field(i++);
  a.name = field(i++);
  a.kind = field(i++);
  a.number = LeadingDigits(field(i));
  return a;
}

LeaveNotice ParseLeaveNotice(std::string_view text) {
  std::vector<std::string_view> f = SplitFields(text, 3);
  LeaveNotice n;
  n.address = CutChars(f[0], 2399);
  if (f.size() > 1) n.name = CutChars(f[1], 1199);
  return n;
}

// ---- Participant list ----

std::optional<std::string> Participation::memberName(std::string_view address) const {
  for (const std::string& entry : joinList_) {
    std::size_t eq = entry.find('=');
    if (eq != std::string::npos && std::string_view(entry).substr(0, eq) == address)
      return entry.substr(eq + 1);
  }
  return std::nullopt;
}

bool Participation::hasJoinEntry(std::string_view entry) const {
  return std::find(joinList_.begin(), joinList_.end(), entry) != joinList_.end();
}

void Participation::setMember(const std::string& address, const std::string& name) {
  auto it = std::find_if(joinList_.begin(), joinList_.end(), [&](const std::string& e) {
    std::size_t eq = e.find('=');
    return eq != std::string::npos && std::string_view(e).substr(0, eq) == address;
  });
  if (it != joinList_.end()) joinList_.erase(it);
  std::string entry = address + "=" + name;
  if (joinListSorted_) {
    // Already in order: one insertion keeps it so, where sorting it whole made every
    // announcement cost n log n comparisons.
    joinList_.insert(std::upper_bound(joinList_.begin(), joinList_.end(), entry), std::move(entry));
  } else {
    joinList_.push_back(std::move(entry));
    std::sort(joinList_.begin(), joinList_.end());
    joinListSorted_ = true;
  }
  sink_->listsChanged();
}

// ---- Join and leave ----

std::vector<int> Participation::channelPortsFor(int suffix) const {
  std::vector<int> ports;
  if (allChannels()) {
    for (int c = 0; c < kChannelCount; ++c) ports.push_back(ChannelPort(c, suffix));
  } else {
    ports.push_back(ChannelPort(channelIndex_, suffix));
  }
  return ports;
}

void Participation::JoinGroup() {
  if (capture_->running() != CaptureKind::None) {
    joinList_.clear();
    sink_->listsChanged();
  } else {
    if (networkUnavailable_) {
      sink_->setStatus(kStatusNoNetwork);
      return;
    }
    if (ownAddress().empty()) {
      prompt_.message("エラー", kSelectAddressText, PromptIcon::Error);
      return;
    }
    joinList_.clear();
    sink_->listsChanged();
    sink_->waitMs(1);
    const std::string request = BuildJoinRequest(ownAddress(), userName_, groupIndex_ + 1);
    const int from = ListenerPortFor(6722, allChannels() ? 0 : channelIndex_);
    for (int port : channelPortsFor(kSuffixJoin))
      sender_->sendText(request, broadcast_, port, true, from);
  }
  SendControl("go_Join");
}

void Participation::LeaveGroup() {
  capture_->turnOff();
  if (networkUnavailable_) {
    sink_->setStatus(kStatusNoNetwork);
    return;
  }
  SendControl("go_Leave");
  if (capture_->running() != CaptureKind::None) return;
  // The notice names the address the listeners are bound to, which the selection may no
  // longer show (a new selection or an address-monitor report comes first).
  const std::string notice =
      BuildLeaveNotice(boundAddress_.empty() ? ownAddress() : boundAddress_, userName_);
  const int from = ListenerPortFor(6724, allChannels() ? 0 : channelIndex_);
  for (int port : channelPortsFor(kSuffixLeave))
    sender_->sendText(notice, broadcast_, port, true, from);
}

// ---- Steps run by intake ----

void Participation::memberAnnouncement(const std::string& source, int port,
                                       const std::string& text) {
  const CaptureKind capture = capture_->running();
  const int suffix = PortSuffix(port);
  const bool ownPort = port == ChannelPort(channelIndex_, kSuffixMemberSearch) ||
                       port == ChannelPort(channelIndex_, kSuffixJoin);
  const bool announcementPort = suffix == kSuffixMemberSearch || suffix == kSuffixJoin;
  if (!((ownPort && capture == CaptureKind::None) ||
        (announcementPort && capture != CaptureKind::None) || (announcementPort && allChannels())))
    return;

  const bool isJoin = suffix == kSuffixJoin;
  const Announcement a = ParseAnnouncement(text, !isJoin);
  if (a.address.empty() && hasJoinEntry(a.address + "=" + a.name)) return;

  bool accepted = false;
  if (isJoin) {
    long number = 1;
    if (!a.number.empty()) {
      auto [p, ec] = std::from_chars(a.number.data(), a.number.data() + a.number.size(), number);
      (void)p;
      if (ec != std::errc()) number = -1;  // too large for any group
    }
    accepted = number - 1 == groupIndex_ || allChannels();
  }
  if (!accepted) accepted = !isJoin && memberName(a.addressee).has_value();
  if (!accepted) return;
  if (IsMissing(a.address)) return;
  // The list holds "address=name": an address with '=' in it could never be found again, and
  // each repeat would add one more entry.
  if (a.address.find('=') != std::string::npos) return;

  setMember(a.address, a.name);
  char head[64];
  std::snprintf(head, sizeof head, "Member/Found/[%02d/%2s] ", ActivityChannelNumber(port),
                a.number.c_str());
  sink_->addErrorLine(head + a.name + "(" + a.address + ")/bc=" + broadcast_);

  const bool onePerson = capture != CaptureKind::None && options_.onlyOwnInput;
  if (capture != CaptureKind::None && !onePerson) return;
  const std::string own = ownAddress();
  if (IsMissing(own)) return;
  const bool answer =
      (a.kind == "Req" && a.address != own) || (a.kind == "Ans" && a.addressee == own);
  if (!answer) return;

  // The answer goes out kAnswerDelayMs later; intake does not wait for it. A request repeated
  // meanwhile (a burst of identical ones) gets the one answer already scheduled.
  const int answerPort = allChannels() ? port / 100 * 100 + kSuffixMemberSearch
                                       : ChannelPort(channelIndex_, kSuffixMemberSearch);
  struct Outgoing {
    std::string text;
    std::string address;
    int port;
    bool broadcast;
  };
  std::vector<Outgoing> answers;
  if (onePerson) {
    answers.push_back(
        {BuildMemberAnswer(broadcast_, a.address, userName_), "255.255.255.255", answerPort, true});
    answers.push_back({BuildPartnerAnswer(own, a.address, userName_), a.address,
                       port / 100 * 100 + kSuffixPartner, false});
  } else {
    answers.push_back({BuildMemberAnswer(own, a.address, userName_), a.address, answerPort, false});
  }
  std::string key;
  for (const Outgoing& o : answers)
    key +=
        o.address + '\n' + std::to_string(o.port) + (o.broadcast ? "b" : "") + '\n' + o.text + '\n';
  if (!pendingAnswers_.insert(key).second) return;
  sink_->runLater(kAnswerDelayMs, [this, alive = std::weak_ptr<int>(alive_), key,
                                   answers = std::move(answers)] {
    if (alive.expired()) return;
    pendingAnswers_.erase(key);
    for (const Outgoing& o : answers)
      sender_->sendText(o.text, o.address, o.port, o.broadcast, DatagramSender::kFromClient);
  });
}

void Participation::memberLeave(int port, const std::string& text) {
  const CaptureKind capture = capture_->running();
  const bool leavePort = PortSuffix(port) == kSuffixLeave;
  if (!((port == ChannelPort(channelIndex_, kSuffixLeave) && capture == CaptureKind::None) ||
        (leavePort && capture == CaptureKind::RawSocket) || (leavePort && allChannels())))
    return;
  const LeaveNotice n = ParseLeaveNotice(text);
  auto it = std::find_if(joinList_.begin(), joinList_.end(), [&](const std::string& e) {
    std::size_t eq = e.find('=');
    return eq != std::string::npos && std::string_view(e).substr(0, eq) == n.address;
  });
  if (it != joinList_.end()) {
    joinList_.erase(it);
    sink_->listsChanged();
  }
  char head[48];
  std::snprintf(head, sizeof head, "Member/Lost /[%02d/xx] ", ActivityChannelNumber(port));
  sink_->addErrorLine(head + n.name + "(" + n.address + ") ");
}

}  // namespace scriv
