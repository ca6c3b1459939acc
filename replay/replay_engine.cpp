#include "replay/replay_engine.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <exception>
#include <limits>

#include "core/checked_number.h"
#include "core/codec.h"
#include "core/protocol.h"
#include "core/record_text.h"
#include "core/text.h"

namespace scriv {

namespace {

constexpr const char* kLimitedBroadcast = "255.255.255.255";

double LeadingDoubleOr(std::string_view text, double fallback) {
  std::size_t at = 0;
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
  if (at < text.size() && text[at] == '+') ++at;
  double value = 0;
  const auto parsed = std::from_chars(text.data() + at, text.data() + text.size(), value);
  // A time beyond the range cannot be scheduled (the loader reports its line).
  return parsed.ec == std::errc() && TimeInRange(value) ? value : fallback;
}

// The telop window's numbered display settings for the start and the end of a mark.
const char* const kTelopStartTail[] = {
    "505:false:終了時消さない",
    "506:false:loopしない",
    "507:true:前面表示する",
    "508:0:ループ",
    "510:9999:スクロール移動量",
    "518:true:メインウィンドの上に表示",
    "519:true:表示後元位置に戻る",
    "520:false:表示後設定画面に戻らない",
    "521:true:左端で止める",
    "522:true:表示高さの自動設定する",
    "900:true:表示",
    "$end$",
};
const char* const kTelopEnd[] = {
    "999:＜番号付き表示設定ファイル２＞", "505:true:終了時消す", "507:false:前面表示する",
    "518:false:メインウィンドの上に表示", "901:true:停止",       "$end$",
};

}  // namespace

void ConnectLoaderToEngine(PlayDataLoader& loader, ReplayEngine& engine) {
  loader.hooks.resetPlayPos = [&engine] { engine.ResetPlayPos(0); };
  loader.hooks.clampPlayPos = [&engine](int playPosMax) {
    engine.ResetPlayPos(std::clamp(engine.playPos(), 0, std::max(0, playPosMax)));
  };
  loader.hooks.seek = [&engine] { engine.Seek(); };
}

// ---- Clock ------------------------------------------------------------------------------

double ReplayEngine::ReplayTime() const {
  const long double elapsed = static_cast<long double>(clock_->nowNanoseconds() - start_);
  return static_cast<double>(elapsed * (speed_ * 0.01L) / 1e9L);
}

std::int64_t ReplayEngine::DeadlineOf(double time) const {
  const long double ns = static_cast<long double>(time) * 1e9L * 100.0L / speed_;
  return start_ + static_cast<std::int64_t>(std::ceil(ns));
}

void ReplayEngine::SetSpeed(int percent) {
  percent = std::clamp(percent, 1, 200);
  if (percent == speed_) return;
  if (playing_) {
    const double cur = ReplayTime();
    speed_ = percent;
    start_ = clock_->nowNanoseconds() -
             static_cast<std::int64_t>(static_cast<long double>(cur) * 1e9L * 100.0L / speed_);
  } else {
    speed_ = percent;
  }
}

void ReplayEngine::SetPlayPos(int seconds) {
  seconds = std::clamp(seconds, 0, std::max(0, data_->PlayPosMax));
  if (seconds == playPos_) return;
  playPos_ = seconds;
  Seek();
}

std::string ReplayEngine::TakeNextViewText() {
  lastNextView_ = "00:00:00";
  const double position = playPos_;
  for (std::size_t i = next_; i < data_->lines.size(); ++i) {
    const std::string_view line = data_->lines[i];
    double time = 0;
    const auto parsed = std::from_chars(line.data(), line.data() + line.size(), time);
    if (parsed.ec == std::errc() && TimeInRange(time) && time >= position) {
      lastNextView_ = HmsText(static_cast<long long>(std::trunc(time)));
      break;
    }
  }
  return lastNextView_;
}

// ---- Start, stop, seek ------------------------------------------------------------------

void ReplayEngine::Play() {
  PrepareCp932();  // not on the first datagram's time
  if (options.master && hooks.sendControl) hooks.sendControl("go_PRun");
  Seek();
  if (hooks.setStatus) hooks.setStatus("◆再現開始");
  lastStatus_.clear();
  if (hooks.playingChanged) hooks.playingChanged(true);
  playing_ = true;
  if (options.PlayWithData && hooks.startVoice) hooks.startVoice();
  // Replay time 0 lies PlayPos seconds (at this speed) before now.
  start_ = clock_->nowNanoseconds() -
           static_cast<std::int64_t>(static_cast<long double>(playPos_) * 1e9L * 100.0L / speed_);
  late_ = {};
}

void ReplayEngine::Stop() {
  if (options.master && hooks.sendControl) hooks.sendControl("go_PStop");
  if (hooks.playingChanged) hooks.playingChanged(false);
  playing_ = false;
  if (options.PlayWithData && hooks.stopVoice) hooks.stopVoice();
  Seek();
  if (hooks.userStopLogged) hooks.userStopLogged();
  if (hooks.setStatus) hooks.setStatus("◆再生停止");
}

void ReplayEngine::RefreshIndexes() {
  if (indexedRevision_ == data_->revision && indexedLines_ == data_->lines.size()) return;
  indexedRevision_ = data_->revision;
  indexedLines_ = data_->lines.size();
  const std::size_t n = data_->lines.size();
  times_.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    times_[i] = LeadingDoubleOr(data_->lines[i], std::numeric_limits<double>::quiet_NaN());
  }
  auto or0 = [](double v) { return std::isnan(v) ? 0.0 : v; };
  nextTimeMax_.resize(n);
  double running = -std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i < n; ++i) {
    running = std::max(running, or0(i + 1 < n ? times_[i + 1] : times_[i]));
    nextTimeMax_[i] = running;
  }
  inputLineMax_.resize(data_->InputLineList.size());
  running = -std::numeric_limits<double>::infinity();
  for (std::size_t r = 0; r < data_->InputLineList.size(); ++r) {
    running = std::max(running, PlayTimeSeconds(data_->InputLineList.row(r).key));
    inputLineMax_[r] = running;
  }
  const std::size_t rows = data_->TimeList2.size() > 1 ? data_->TimeList2.size() - 1 : 0;
  timeRowMax_.resize(rows);
  running = -std::numeric_limits<double>::infinity();
  for (std::size_t r = 0; r < rows; ++r) {
    running = std::max(running, PlayTimeSeconds(data_->TimeList2[r + 1][1]));
    timeRowMax_[r] = running;
  }
}

void ReplayEngine::Seek() {
  const int position = playPos_;
  if (options.master && hooks.sendControl) hooks.sendControl("go_Pos," + std::to_string(position));
  if (hooks.setPlayTime) hooks.setPlayTime(HmsText(position));
  RefreshIndexes();
  // The first record whose next record's time reaches the position (running maxima keep the
  // walk's answer while allowing a binary search).
  const auto it =
      std::lower_bound(nextTimeMax_.begin(), nextTimeMax_.end(), static_cast<double>(position));
  if (it == nextTimeMax_.end()) return;
  const std::size_t first = static_cast<std::size_t>(it - nextTimeMax_.begin());
  if (!positionUpdate_) next_ = first;
  const std::size_t count = times_.size();
  const double nextTime = first + 1 < count ? times_[first + 1] : times_[first];
  const double target = std::trunc(std::isnan(nextTime) ? 0.0 : nextTime);
  const auto inputRow = std::lower_bound(inputLineMax_.begin(), inputLineMax_.end(), target);
  if (inputRow != inputLineMax_.end() && hooks.selectInputLine) {
    hooks.selectInputLine(static_cast<std::size_t>(inputRow - inputLineMax_.begin()));
  }
  const auto timeRow = std::lower_bound(timeRowMax_.begin(), timeRowMax_.end(), target);
  if (timeRow != timeRowMax_.end() && hooks.selectTimeRow) {
    hooks.selectTimeRow(static_cast<std::size_t>(timeRow - timeRowMax_.begin()) + 1);
  }
  Parsed rec;
  if (ParseForSend(first, 0, rec) && PortSuffix(rec.port) == 21) {
    const std::string payload = UnescapePayload(rec.payload);
    const std::size_t comma = payload.find(',');
    const std::string key = payload.substr(0, comma);
    const std::string_view typed = comma == std::string::npos
                                       ? std::string_view()
                                       : std::string_view(payload).substr(comma + 1);
    UpdateMonitor(key, MonitorText(typed));
  }
}

// ---- The cycle --------------------------------------------------------------------------

bool ReplayEngine::ParseForSend(std::size_t index, double cur, Parsed& rec) const {
  // Read in place unless the line holds an LF to remove (the send path parses every cycle).
  const std::string_view stored = data_->lines[index];
  std::string withoutLf;
  std::string_view line = stored;
  if (stored.find('\n') != std::string_view::npos) {
    withoutLf.assign(stored);
    withoutLf.erase(std::remove(withoutLf.begin(), withoutLf.end(), '\n'), withoutLf.end());
    line = withoutLf;
  }
  rec.time = cur;
  rec.source = "127.0.0.1";
  rec.port = 0;
  rec.payload.clear();
  try {
    ParseCaptureRecord(line, rec.time, rec.source, rec.port, rec.payload);
  } catch (const ConversionError&) {
    return false;  // a time field that is not a number: the record cannot be placed
  }
  return true;
}

std::optional<std::int64_t> ReplayEngine::NextDeadline() const {
  if (!playing_) return std::nullopt;
  const double cur = ReplayTime();
  std::int64_t wake = DeadlineOf(std::floor(cur) + 1);
  if (next_ < data_->lines.size()) {
    const double due =
        next_ < times_.size() && indexedRevision_ == data_->revision
            ? times_[next_]
            : LeadingDoubleOr(data_->lines[next_], std::numeric_limits<double>::quiet_NaN());
    wake = std::min(wake, std::isnan(due) ? clock_->nowNanoseconds() : DeadlineOf(due));
  }
  return wake;
}

void ReplayEngine::RunDue() {
  if (!playing_) return;
  RefreshIndexes();
  const double cur = ReplayTime();
  if (cur < 0 && hooks.timerCaution) hooks.timerCaution();
  const long long secs = static_cast<long long>(std::trunc(cur));
  const int copies = options.AllCHCopySend ? 12 : 1;

  if (next_ > data_->lines.size()) next_ = data_->lines.size();
  Parsed rec;
  while (next_ < data_->lines.size()) {
    if (!ParseForSend(next_, cur, rec)) {
      ++next_;
      continue;
    }
    if (rec.time > cur) break;
    currentDeadline_ = DeadlineOf(rec.time);
    for (int copy = 0; copy < copies; ++copy) SendRecord(rec, copy, copies);
    ++next_;
  }

  try {
    // The texts are formatted again only when their second changes.
    if (next_ < data_->lines.size()) {
      const auto nextSecs =
          static_cast<long long>(std::trunc(std::isnan(times_[next_]) ? 0.0 : times_[next_]));
      if (nextSecs != nextViewSecs_ || nextViewText_.empty()) {
        nextViewSecs_ = nextSecs;
        nextViewText_ = HmsText(nextSecs);
      }
      if (nextViewText_ != lastNextView_) {
        lastNextView_ = nextViewText_;
        if (hooks.setNextViewData) hooks.setNextViewData(nextViewText_);
      }
    }
    if (secs != statusSecs_ || lastStatus_.empty()) {
      statusSecs_ = secs;
      const std::string status = "【再生中】" + HmsText(secs);
      if (status != lastStatus_) {
        lastStatus_ = status;
        if (hooks.setStatus) hooks.setStatus(status);
      }
    }
    positionUpdate_ = true;
    SetPlayPos(static_cast<int>(std::clamp<long long>(secs, 0, std::numeric_limits<int>::max())));
    if (hooks.timelineSync) hooks.timelineSync(cur);
    positionUpdate_ = false;
    if (secs >= data_->PlayPosMax) {
      Stop();
      if (options.PlayRepeat) {
        SetPlayPos(0);
        Play();
      }
    }
  } catch (const std::exception&) {
    positionUpdate_ = false;
    Error("Play::Timer(10) / 送信モード9：送信に失敗。 ");
  }
}

void ReplayEngine::Error(const std::string& line) {
  if (hooks.errorLine) hooks.errorLine(DisplayText(line));  // lines quote payloads
}

// ---- Sending ----------------------------------------------------------------------------

bool ReplayEngine::SendText(const std::string& address, int port, bool broadcast,
                            const std::string& text, bool utf8Wire) {
  if (address.empty() || port <= 0 || port > 65535) return false;
  bool ok = false;
  try {
    // Code page 932 peers get the recorded bytes back; the UTF-8 peer gets the characters.
    const std::string bytes = utf8Wire ? DisplayText(text) : EncodeCp932(text);
    const auto before = std::chrono::steady_clock::now();
    ok = sender_.sendDatagram(bytes, address, port, broadcast);
    sendCallNs_ += std::chrono::duration_cast<std::chrono::nanoseconds>(
                       std::chrono::steady_clock::now() - before)
                       .count();
  } catch (const std::exception&) {
    ok = false;
  }
  if (ok) {
    const std::int64_t late = clock_->nowNanoseconds() - currentDeadline_;
    ++late_.datagrams;
    late_.maxNs = std::max(late_.maxNs, late);
    late_.sumNs += late;
    if (hooks.lateness) hooks.lateness(late);
  }
  return ok;
}

void ReplayEngine::SendByMode(const std::string& text, int port) {
  switch (options.mode) {
    case SendMode::Individual:
      // One datagram per data row of ColorList; a failure skips the rows after it.
      for (std::size_t row = 1; row < data_->ColorList.size(); ++row) {
        if (!SendText(data_->ColorList[row].ip, port, false, text)) {
          Error("Play::Timer(4) / 送信モード3：送信に失敗。 data=" + text);
          break;
        }
      }
      break;
    case SendMode::All:
      // The directed broadcast address needs the broadcast option to leave the socket.
      if (!SendText(options.broadcastAddress, port, true, text)) {
        Error("Play::Timer(6) / 送信モード5：送信に失敗。 data=" + text);
      }
      break;
    case SendMode::Limited:
      if (!SendText(kLimitedBroadcast, port, true, text)) {
        Error("Play::Timer(5) / 送信モード4：送信に失敗。 data=" + text);
      }
      break;
  }
}

void ReplayEngine::SendKumomo(const std::string& text, const std::string& source) {
  switch (options.mode) {
    case SendMode::Individual:
      SendText(source, kKumomoPort, false, text);  // a failure here is not logged
      break;
    case SendMode::All:
      if (!SendText(options.broadcastAddress, kKumomoPort, true, text)) {
        Error("Play::Timer(3) / 送信モード2：送信に失敗。 data=" + text);
      }
      break;
    case SendMode::Limited:
      if (!SendText(kLimitedBroadcast, kKumomoPort, true, text)) {
        Error("Play::Timer(2) / 送信モード1：送信に失敗。 data=" + text);
      }
      break;
  }
}

std::string ReplayEngine::MonitorText(std::string_view typed) const {
  std::string text(typed);
  ReplaceAllInPlace(text, "\r\n", "■");
  if (options.AdjustFinalPoint &&
      Utf8Length(text) > 2 * static_cast<std::size_t>(std::max(0, options.OverCharLine))) {
    text += "; ";
  }
  return text;
}

void ReplayEngine::UpdateMonitor(const std::string& key, const std::string& text) {
  const std::string& name = data_->memberNames.value(key);
  if (name < "0") {
    if (hooks.setMonitorRow) hooks.setMonitorRow(key, text);
  } else {
    if (hooks.removeMonitorRow) hooks.removeMonitorRow(key);
    if (hooks.setMonitorRow) hooks.setMonitorRow(name, text);
  }
}

void ReplayEngine::TypingFeeds(const std::string& payload, int port) {
  const std::size_t comma = payload.find(',');
  const std::string typist = payload.substr(0, comma);
  const std::string typed = comma == std::string::npos ? std::string() : payload.substr(comma + 1);
  const std::string monitorText = MonitorText(typed);
  try {
    UpdateMonitor(typist, monitorText);
  } catch (const std::exception&) {
    Error("Play::Timer(7) / 送信モード6：送信に失敗。 data=" + monitorText);
  }
  if (options.VoxbridgeMode) {
    const std::string voxbridge = "GROUP:GROUPINPUT:" + typist + ":'" + monitorText + "':";
    if (!SendText(kVoxbridgeAddress, kVoxbridgePort, false, voxbridge, true)) {
      Error("Play::Timer(7) / 送信モード6：送信に失敗。 data=" + voxbridge);
    }
  }
  if (!options.UseKumomo && options.Send8mon_Client && !options.networkUnavailable) {
    const std::string echo = options.ownAddress + "," + typed;
    const int times = options.oneDirectCaptureRunning && options.OnlyOwnInput ? 2 : 1;
    for (int sent = 0; sent < times; ++sent) {
      if (!SendText(typist, port, false, echo))
        Error("Play::Timer(7) / 送信モード6：送信に失敗。 data=" + echo);
    }
  }
}

void ReplayEngine::Telop(const Parsed& rec, const std::string& payload) {
  const int suffix = PortSuffix(rec.port);
  const std::size_t prefix = kHeaderSourcePrefix.size();
  const int channel = StrToIntDef(
      rec.source.size() > prefix ? std::string_view(rec.source).substr(prefix) : std::string_view(),
      0);
  const int telopPort = ChannelPort(channel, kSuffixTelop);
  const int contactPort = ChannelPort(channel, kSuffixContact);
  if (suffix == 0) {
    if (options.SendTeropMk) {
      std::vector<std::string> lines{"999:＜番号付き表示設定ファイル２＞", "504:" + payload};
      for (const char* line : kTelopStartTail) lines.emplace_back(line);
      for (const auto& line : lines) {
        if (!SendText(kLimitedBroadcast, telopPort, true, line)) {
          Error("Play::Timer(8) / 送信モード7：送信に失敗。 data=" + line);
        }
      }
    }
    if (options.SendRenrakuMk && !SendText(kLimitedBroadcast, contactPort, true, payload)) {
      Error("Play::Timer(8) / 送信モード7：送信に失敗。 data=" + payload);
    }
  } else if (suffix == 1 && options.SendTeropMk) {
    for (const char* line : kTelopEnd) {
      if (!SendText(kLimitedBroadcast, telopPort, true, line))
        Error("Play::Timer(9) / 送信モード8：送信に失敗。 ");
    }
  }
}

void ReplayEngine::SendRecord(const Parsed& rec, int copy, int copies) {
  int port = rec.port;
  const int suffix = PortSuffix(port);
  if (copies >= 2 && suffix != 22 && suffix != 18) port = ChannelPort(copy, suffix);
  const std::string& source = rec.source;
  std::string payload = UnescapePayload(rec.payload);
  if (!payload.empty() && suffix == 11) {
    if (options.EnabledRubi) payload = "`r" + data_->memberNames.value(source) + " `s" + payload;
    if (options.EnabledColor) {
      int colour = 0;
      for (const auto& row : data_->ColorList) {
        if (row.ip == source) {
          colour = StrToIntDef(row.colour, 0);
          break;
        }
      }
      std::string coloured("`");
      coloured.append(std::to_string(colour)).append(payload).append("`0");
      payload.swap(coloured);
    }
  }
  // Group filter: member and group-composition datagrams leave the live group alone.
  if (options.IgnoreAddGroup && (suffix == 22 || suffix == 18 || suffix == 24)) return;

  if (port >= 4001) {
    if (!options.UseKumomo) {
      SendByMode(payload, port);
    } else if (suffix == 21 || suffix == 11) {
      std::string kumomo = suffix == 21 ? "P" + payload : "T" + source + "," + payload;
      ReplaceAllInPlace(kumomo, "●消去●", "");
      ReplaceAllInPlace(kumomo, "$改行$", "\r\n");
      SendKumomo(kumomo, source);
    }
    if (suffix == 11) {
      std::string committed = payload;
      ReplaceAllInPlace(committed, "●消去●", "");
      ReplaceAllInPlace(committed, "$改行$", "\r\n");
      if (options.BalCheck && !committed.empty() && committed != "\r\n" && hooks.showBalloon) {
        try {
          hooks.showBalloon(committed);
        } catch (const std::exception&) {
          Error("Play::Timer(7) / 送信モード6：送信に失敗。 data=" + committed);
        }
      }
      if (options.VoxbridgeMode) {
        const std::string voxbridge = "INPUT:'" + committed + "':" + source + ":";
        if (!SendText(kVoxbridgeAddress, kVoxbridgePort, false, voxbridge, true)) {
          Error("Play::Timer(7) / 送信モード6：送信に失敗。 data=" + voxbridge);
        }
      }
    }
  }
  if (suffix == 21) TypingFeeds(payload, port);
  if (IsHeaderSource(source)) Telop(rec, payload);
}

}  // namespace scriv
