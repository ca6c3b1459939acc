#include "replay/replay_engine.h"

#include <algorithm>
#include <charconv>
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

double LeadingDoubleOr(std::string_view s, double fallback) {
  std::size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  if (i < s.size() && s[i] == '+') ++i;
  double v = 0;
  const auto r = std::from_chars(s.data() + i, s.data() + s.size(), v);
  // A time beyond the range cannot be scheduled (the loader reports its line).
  return r.ec == std::errc() && TimeInRange(v) ? v : fallback;
}

// The telop window's numbered display settings for the start and the end of a mark.
const char* const kTelopStartTail[] = {
    "505:false:終了時消さない",     "506:false:loopしない",
    "507:true:前面表示する",        "508:0:ループ",
    "510:9999:スクロール移動量",    "518:true:メインウィンドの上に表示",
    "519:true:表示後元位置に戻る",  "520:false:表示後設定画面に戻らない",
    "521:true:左端で止める",        "522:true:表示高さの自動設定する",
    "900:true:表示",                "$end$",
};
const char* const kTelopEnd[] = {
    "999:＜番号付き表示設定ファイル２＞", "505:true:終了時消す", "507:false:前面表示する",
    "518:false:メインウィンドの上に表示", "901:true:停止",       "$end$",
};

}  // namespace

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
  seconds = std::clamp(seconds, 0, std::max(0, data_.PlayPosMax));
  if (seconds == data_.PlayPos) return;
  data_.PlayPos = seconds;
  PlayPosChange();
}

std::string ReplayEngine::TakeNextViewText() {
  lastNextView_ = "00:00:00";
  const double position = data_.PlayPos;
  for (std::size_t i = next_; i < data_.lines.size(); ++i) {
    const std::string_view line = data_.lines[i];
    double t = 0;
    const auto r = std::from_chars(line.data(), line.data() + line.size(), t);
    if (r.ec == std::errc() && TimeInRange(t) && t >= position) {
      lastNextView_ = HmsText(static_cast<long long>(std::trunc(t)));
      break;
    }
  }
  return lastNextView_;
}

// ---- Start, stop, seek ------------------------------------------------------------------

void ReplayEngine::VPlayClick() {
  PrepareCp932();  // not on the first datagram's time
  if (options.master && hooks.sendControl) hooks.sendControl("go_PRun");
  PlayPosChange();
  if (hooks.setStatus) hooks.setStatus("◆再現開始");
  lastStatus_.clear();
  if (hooks.playingChanged) hooks.playingChanged(true);
  playing_ = true;
  if (options.PlayWithData && hooks.startVoice) hooks.startVoice();
  // Replay time 0 lies PlayPos seconds (at this speed) before now.
  start_ = clock_->nowNanoseconds() -
           static_cast<std::int64_t>(static_cast<long double>(data_.PlayPos) * 1e9L * 100.0L / speed_);
  late_ = {};
}

void ReplayEngine::VStopClick() {
  if (options.master && hooks.sendControl) hooks.sendControl("go_PStop");
  if (hooks.playingChanged) hooks.playingChanged(false);
  playing_ = false;
  if (options.PlayWithData && hooks.stopVoice) hooks.stopVoice();
  PlayPosChange();
  if (hooks.userStopLogged) hooks.userStopLogged();
  if (hooks.setStatus) hooks.setStatus("◆再生停止");
}

void ReplayEngine::RefreshIndexes() {
  if (indexedRevision_ == data_.revision && indexedLines_ == data_.lines.size()) return;
  indexedRevision_ = data_.revision;
  indexedLines_ = data_.lines.size();
  const std::size_t n = data_.lines.size();
  times_.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    times_[i] = LeadingDoubleOr(data_.lines[i], std::numeric_limits<double>::quiet_NaN());
  }
  auto or0 = [](double v) { return std::isnan(v) ? 0.0 : v; };
  nextTimeMax_.resize(n);
  double running = -std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i < n; ++i) {
    running = std::max(running, or0(i + 1 < n ? times_[i + 1] : times_[i]));
    nextTimeMax_[i] = running;
  }
  inputLineMax_.resize(data_.InputLineList.size());
  running = -std::numeric_limits<double>::infinity();
  for (std::size_t r = 0; r < data_.InputLineList.size(); ++r) {
    running = std::max(running, PlayTimeSeconds(data_.InputLineList.row(r).key));
    inputLineMax_[r] = running;
  }
  const std::size_t rows = data_.TimeList2.size() > 1 ? data_.TimeList2.size() - 1 : 0;
  timeRowMax_.resize(rows);
  running = -std::numeric_limits<double>::infinity();
  for (std::size_t r = 0; r < rows; ++r) {
    running = std::max(running, PlayTimeSeconds(data_.TimeList2[r + 1][1]));
    timeRowMax_[r] = running;
  }
}

void ReplayEngine::PlayPosChange() {
  const int P = data_.PlayPos;
  if (options.master && hooks.sendControl) hooks.sendControl("go_Pos," + std::to_string(P));
  if (hooks.setPlayTime) hooks.setPlayTime(HmsText(P));
  RefreshIndexes();
  // The first record whose next record's time reaches P (running maxima keep the walk's
  // answer while allowing a binary search).
  const auto it = std::lower_bound(nextTimeMax_.begin(), nextTimeMax_.end(), static_cast<double>(P));
  if (it == nextTimeMax_.end()) return;
  const std::size_t i = static_cast<std::size_t>(it - nextTimeMax_.begin());
  if (!positionUpdate_) next_ = i;
  const std::size_t n = times_.size();
  const double nextTime = i + 1 < n ? times_[i + 1] : times_[i];
  const double target = std::trunc(std::isnan(nextTime) ? 0.0 : nextTime);
  const auto li = std::lower_bound(inputLineMax_.begin(), inputLineMax_.end(), target);
  if (li != inputLineMax_.end() && hooks.selectInputLine) {
    hooks.selectInputLine(static_cast<std::size_t>(li - inputLineMax_.begin()));
  }
  const auto ti = std::lower_bound(timeRowMax_.begin(), timeRowMax_.end(), target);
  if (ti != timeRowMax_.end() && hooks.selectTimeRow) {
    hooks.selectTimeRow(static_cast<std::size_t>(ti - timeRowMax_.begin()) + 1);
  }
  Parsed rec;
  if (ParseForSend(i, 0, rec) && PortSuffix(rec.port) == 21) {
    const std::string D = UnescapePayload(rec.payload);
    const std::size_t comma = D.find(',');
    const std::string K = D.substr(0, comma);
    const std::string_view T =
        comma == std::string::npos ? std::string_view() : std::string_view(D).substr(comma + 1);
    UpdateMonitor(K, MonitorText(T));
  }
}

// ---- The cycle --------------------------------------------------------------------------

bool ReplayEngine::ParseForSend(std::size_t i, double cur, Parsed& r) const {
  std::string line(data_.lines[i]);
  line.erase(std::remove(line.begin(), line.end(), '\n'), line.end());
  r.time = cur;
  r.source = "127.0.0.1";
  r.port = 0;
  r.payload.clear();
  try {
    ParseCaptureRecord(line, r.time, r.source, r.port, r.payload);
  } catch (const ConversionError&) {
    return false;  // a time field that is not a number: the record cannot be placed
  }
  return true;
}

std::optional<std::int64_t> ReplayEngine::NextDeadline() const {
  if (!playing_) return std::nullopt;
  const double cur = ReplayTime();
  std::int64_t wake = DeadlineOf(std::floor(cur) + 1);
  if (next_ < data_.lines.size()) {
    const double t = next_ < times_.size() && indexedRevision_ == data_.revision
                         ? times_[next_]
                         : LeadingDoubleOr(data_.lines[next_], std::numeric_limits<double>::quiet_NaN());
    wake = std::min(wake, std::isnan(t) ? clock_->nowNanoseconds() : DeadlineOf(t));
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

  if (next_ > data_.lines.size()) next_ = data_.lines.size();
  Parsed rec;
  while (next_ < data_.lines.size()) {
    if (!ParseForSend(next_, cur, rec)) {
      ++next_;
      continue;
    }
    if (rec.time > cur) break;
    currentDeadline_ = DeadlineOf(rec.time);
    for (int k = 0; k < copies; ++k) SendRecord(rec, k, copies, currentDeadline_);
    ++next_;
  }

  try {
    if (next_ < data_.lines.size()) {
      const std::string next = HmsText(static_cast<long long>(std::trunc(
          std::isnan(times_[next_]) ? 0.0 : times_[next_])));
      if (next != lastNextView_) {
        lastNextView_ = next;
        if (hooks.setNextViewData) hooks.setNextViewData(next);
      }
    }
    const std::string status = "【再生中】" + HmsText(secs);
    if (status != lastStatus_) {
      lastStatus_ = status;
      if (hooks.setStatus) hooks.setStatus(status);
    }
    positionUpdate_ = true;
    SetPlayPos(static_cast<int>(std::clamp<long long>(secs, 0, std::numeric_limits<int>::max())));
    if (hooks.timelineSync) hooks.timelineSync(cur);
    positionUpdate_ = false;
    if (secs >= data_.PlayPosMax) {
      VStopClick();
      if (options.PlayRepeat) {
        SetPlayPos(0);
        VPlayClick();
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

bool ReplayEngine::SendText(const std::string& address, int port, bool broadcast, const std::string& text,
                            bool utf8Wire) {
  if (address.empty() || port <= 0 || port > 65535) return false;
  bool ok = false;
  try {
    // Code page 932 peers get the recorded bytes back; the UTF-8 peer gets the characters.
    const std::string bytes = utf8Wire ? DisplayText(text) : EncodeCp932(text);
    ok = sender_.sendDatagram(bytes, address, port, broadcast);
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

void ReplayEngine::SendByMode(const std::string& D, int port) {
  switch (options.mode) {
    case SendMode::Individual:
      // One datagram per data row of ColorList; a failure skips the rows after it.
      for (std::size_t r = 1; r < data_.ColorList.size(); ++r) {
        if (!SendText(data_.ColorList[r].ip, port, false, D)) {
          Error("Play::Timer(4) / 送信モード3：送信に失敗。 data=" + D);
          break;
        }
      }
      break;
    case SendMode::All:
      // The directed broadcast address needs the broadcast option to leave the socket.
      if (!SendText(options.broadcastAddress, port, true, D)) {
        Error("Play::Timer(6) / 送信モード5：送信に失敗。 data=" + D);
      }
      break;
    case SendMode::Limited:
      if (!SendText(kLimitedBroadcast, port, true, D)) {
        Error("Play::Timer(5) / 送信モード4：送信に失敗。 data=" + D);
      }
      break;
  }
}

void ReplayEngine::SendKumomo(const std::string& K, const std::string& S) {
  switch (options.mode) {
    case SendMode::Individual:
      SendText(S, kKumomoPort, false, K);  // a failure here is not logged
      break;
    case SendMode::All:
      if (!SendText(options.broadcastAddress, kKumomoPort, true, K)) {
        Error("Play::Timer(3) / 送信モード2：送信に失敗。 data=" + K);
      }
      break;
    case SendMode::Limited:
      if (!SendText(kLimitedBroadcast, kKumomoPort, true, K)) {
        Error("Play::Timer(2) / 送信モード1：送信に失敗。 data=" + K);
      }
      break;
  }
}

std::string ReplayEngine::MonitorText(std::string_view T) const {
  std::string M(T);
  ReplaceAllInPlace(M, "\r\n", "■");
  if (options.AdjustFinalPoint && Utf8Length(M) > 2 * static_cast<std::size_t>(std::max(0, options.OverCharLine))) {
    M += "; ";
  }
  return M;
}

void ReplayEngine::UpdateMonitor(const std::string& K, const std::string& M) {
  const std::string& N = data_.memberNames.value(K);
  if (N < "0") {
    if (hooks.setMonitorRow) hooks.setMonitorRow(K, M);
  } else {
    if (hooks.removeMonitorRow) hooks.removeMonitorRow(K);
    if (hooks.setMonitorRow) hooks.setMonitorRow(N, M);
  }
}

void ReplayEngine::TypingFeeds(const std::string& D, const std::string& S, int port) {
  const std::size_t comma = D.find(',');
  const std::string K = D.substr(0, comma);
  const std::string T = comma == std::string::npos ? std::string() : D.substr(comma + 1);
  const std::string M = MonitorText(T);
  try {
    UpdateMonitor(K, M);
  } catch (const std::exception&) {
    Error("Play::Timer(7) / 送信モード6：送信に失敗。 data=" + M);
  }
  if (options.VoxbridgeMode) {
    const std::string v = "GROUP:GROUPINPUT:" + K + ":'" + M + "':";
    if (!SendText(kVoxbridgeAddress, kVoxbridgePort, false, v, true)) {
      Error("Play::Timer(7) / 送信モード6：送信に失敗。 data=" + v);
    }
  }
  if (!options.UseKumomo && options.Send8mon_Client && !options.networkUnavailable) {
    const std::string echo = options.ownAddress + "," + T;
    const int times = options.oneDirectCaptureRunning && options.OnlyOwnInput ? 2 : 1;
    for (int n = 0; n < times; ++n) {
      if (!SendText(K, port, false, echo)) Error("Play::Timer(7) / 送信モード6：送信に失敗。 data=" + echo);
    }
  }
  (void)S;
}

void ReplayEngine::Telop(const Parsed& rec, const std::string& D) {
  const int x = PortSuffix(rec.port);
  const std::size_t prefix = kHeaderSourcePrefix.size();
  const int n = StrToIntDef(
      rec.source.size() > prefix ? std::string_view(rec.source).substr(prefix) : std::string_view(), 0);
  const int telopPort = ChannelPort(n, kSuffixTelop);
  const int contactPort = ChannelPort(n, kSuffixContact);
  if (x == 0) {
    if (options.SendTeropMk) {
      std::vector<std::string> lines{"999:＜番号付き表示設定ファイル２＞", "504:" + D};
      for (const char* l : kTelopStartTail) lines.emplace_back(l);
      for (const auto& l : lines) {
        if (!SendText(kLimitedBroadcast, telopPort, true, l)) {
          Error("Play::Timer(8) / 送信モード7：送信に失敗。 data=" + l);
        }
      }
    }
    if (options.SendRenrakuMk && !SendText(kLimitedBroadcast, contactPort, true, D)) {
      Error("Play::Timer(8) / 送信モード7：送信に失敗。 data=" + D);
    }
  } else if (x == 1 && options.SendTeropMk) {
    for (const char* l : kTelopEnd) {
      if (!SendText(kLimitedBroadcast, telopPort, true, l)) Error("Play::Timer(9) / 送信モード8：送信に失敗。 ");
    }
  }
}

void ReplayEngine::SendRecord(const Parsed& rec, int copy, int copies, std::int64_t) {
  int p = rec.port;
  const int x = PortSuffix(p);
  if (copies >= 2 && x != 22 && x != 18) p = ChannelPort(copy, x);
  const std::string& S = rec.source;
  std::string D = UnescapePayload(rec.payload);
  if (!D.empty() && x == 11) {
    if (options.EnabledRubi) D = "`r" + data_.memberNames.value(S) + " `s" + D;
    if (options.EnabledColor) {
      int c = 0;
      for (const auto& row : data_.ColorList) {
        if (row.ip == S) {
          c = StrToIntDef(row.colour, 0);
          break;
        }
      }
      std::string coloured("`");
      coloured.append(std::to_string(c)).append(D).append("`0");
      D.swap(coloured);
    }
  }
  // Group filter: member and group-composition datagrams leave the live group alone.
  if (options.IgnoreAddGroup && (x == 22 || x == 18 || x == 24)) return;

  if (p >= 4001) {
    if (!options.UseKumomo) {
      SendByMode(D, p);
    } else if (x == 21 || x == 11) {
      std::string K = x == 21 ? "P" + D : "T" + S + "," + D;
      ReplaceAllInPlace(K, "●消去●", "");
      ReplaceAllInPlace(K, "$改行$", "\r\n");
      SendKumomo(K, S);
    }
    if (x == 11) {
      std::string B = D;
      ReplaceAllInPlace(B, "●消去●", "");
      ReplaceAllInPlace(B, "$改行$", "\r\n");
      if (options.BalCheck && !B.empty() && B != "\r\n" && hooks.showBalloon) {
        try {
          hooks.showBalloon(B);
        } catch (const std::exception&) {
          Error("Play::Timer(7) / 送信モード6：送信に失敗。 data=" + B);
        }
      }
      if (options.VoxbridgeMode) {
        const std::string v = "INPUT:'" + B + "':" + S + ":";
        if (!SendText(kVoxbridgeAddress, kVoxbridgePort, false, v, true)) {
          Error("Play::Timer(7) / 送信モード6：送信に失敗。 data=" + v);
        }
      }
    }
  }
  if (x == 21) TypingFeeds(D, S, p);
  if (IsHeaderSource(S)) Telop(rec, D);
}

}  // namespace scriv
