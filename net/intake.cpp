// Intake: RecordDatagram and its filters, the typing-update side work (input monitor list
// and reading records), and the channel, Kumomo and Sorano listeners.
#include "net/participation.h"

#include <algorithm>

#include "core/codec.h"
#include "core/reading.h"
#include "core/record_text.h"

namespace scriv {

namespace {
constexpr const char* kLineBreakMarker = "$改行$";
}  // namespace

void Participation::RecordDatagram(const std::string& source, int port, const std::string& text) {
  if (closing_) return;
  if (options_.filterIPEnable) {
    const auto& list = options_.whiteIPList;
    if (std::find(list.begin(), list.end(), source) == list.end()) return;
  }
  const int suffix = PortSuffix(port);
  if (suffix == kSuffixMemberSearch || suffix == kSuffixJoin)
    memberAnnouncement(source, port, text);
  if (suffix == kSuffixLeave) memberLeave(port, text);
  if (replay_->replaying() && !log_.recording()) return;
  if (suffix == kSuffixMonitor && options_.noRecord6712) return;
  if (log_.timeBaseValid() && log_.recording()) log_.AppendCaptureRecord(source, port, text);
  if (suffix == kSuffixTyping) typingUpdate(source, text);
}

void Participation::typingUpdate(const std::string& source, const std::string& text) {
  const std::size_t comma = text.find(',');
  const std::string rest = CutChars(
      comma == std::string::npos ? std::string_view() : std::string_view(text).substr(comma + 1),
      kTypingTextChars);
  const std::string shown = ReplaceAll(rest, kLineBreakMarker, "\r\n");
  std::string display = ReplaceAll(shown, "\r\n", "■");
  if (options_.adjustFinalPoint) {
    // The last 15 characters once there are 16 or more.
    const std::size_t chars = Utf8Length(display);
    if (chars >= 16) display = display.substr(Utf8Offset(display, chars - 15));
  }

  const std::optional<std::string> name = memberName(source);
  auto bySource = std::find_if(inputList_.begin(), inputList_.end(),
                               [&](const auto& row) { return row.first == source; });
  if (bySource == inputList_.end()) {
    const std::string key = name ? *name : source;
    auto byKey = std::find_if(inputList_.begin(), inputList_.end(),
                              [&](const auto& row) { return row.first == key; });
    if (byKey == inputList_.end())
      inputList_.emplace_back(key, display);
    else
      byKey->second = display;
  } else if (!name) {
    bySource->second = display;
  } else {
    *bySource = {*name, display};
    const std::size_t keep = static_cast<std::size_t>(bySource - inputList_.begin());
    for (std::size_t i = inputList_.size(); i-- > 0;)
      if (i != keep && inputList_[i].first == *name)
        inputList_.erase(inputList_.begin() + static_cast<long>(i));
  }
  sink_->listsChanged();

  if (options_.yomiRecDisable) return;
  const std::string reading = reading_(shown);
  if (reading == shown) return;
  const double t = log_.ElapsedSeconds();
  // Escaped, unlike the plain "text=reading" form, so a line break cannot split the record.
  log_.append(FormatTimeText(t) + "," + ReadingSource(channelIndex_) + "," +
              std::to_string(kReadingPort) + "," + BuildReadingPayload(shown, reading));
  if (t < 0 && log_.onNegativeTime) log_.onNegativeTime();
}

void Participation::OnChannelDatagram(std::string_view bytes, const std::string& peer,
                                      int localPort) {
  RecordDatagram(peer, localPort, DecodeCp932(bytes));
}

void Participation::OnKumomoDatagram(std::string_view bytes, const std::string& peer) {
  if (!log_.recording()) return;
  const std::string decoded = DecodeCp932(bytes);
  if (decoded.empty()) return;
  const char kind = decoded[0];
  const std::string_view body = std::string_view(decoded).substr(1);
  const std::size_t comma = body.find(',');
  const std::string name(body.substr(0, comma));
  std::string text = comma == std::string_view::npos
                         ? std::string()
                         : CutChars(body.substr(comma + 1), kKumomoTextChars);

  if (!hasJoinEntry(peer + "=" + name))
    RecordDatagram(peer, ChannelPort(0, kSuffixMemberSearch),
                   peer + "," + peer + "," + name + ",Ans,1");
  if (text.empty() || text == "\r\n") text = kLineBreakMarker;
  if (kind == 'T')
    RecordDatagram(peer, ChannelPort(0, kSuffixCommitted), text);
  else if (kind == 'P')
    RecordDatagram(peer, ChannelPort(0, kSuffixTyping), peer + "," + text);
}

void Participation::OnSoranoDatagram(std::string_view bytes, const std::string& peer) {
  if (!log_.recording()) return;
  std::string text = DecodeCp932(bytes);
  if (text == "\n") text = kLineBreakMarker;
  RecordDatagram(peer, ChannelPort(0, kSuffixCommitted), text);
}

}  // namespace scriv
