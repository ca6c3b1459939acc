#include "link/recording_ops.h"

#include <cmath>
#include <cstdio>

#include "core/text.h"

namespace scriv {

void RecordingMarks::Begin(const std::string& label) {
  host_.sendControl("run_MARK_0," + label);
  host_.recordDatagram(HeaderSource(host_.channelIndex()), kMarkBeginPort, label);
  host_.showMarkOpen(true);
}

void RecordingMarks::End(const std::string& label) {
  host_.sendControl("run_MARK_end");
  host_.setTimerEnabled(false);
  host_.showMarkOpen(false);
  host_.recordDatagram(HeaderSource(host_.channelIndex()), kMarkEndPort, label);
}

void RecordingMarks::Timed(const std::string& label, int seconds) {
  host_.sendControl((seconds == 1 ? "run_MARK_1," : "run_MARK_5,") + label);
  host_.setTimerInterval(seconds * 1000);
  Begin(label);
  host_.setTimerEnabled(true);
}

bool RemoteCountdown::Click(bool fiveSeconds) {
  if (fiveSeconds) {
    timer_ = true;
    display_ = "5";
    return false;
  }
  timer_ = false;
  return true;
}

bool RemoteCountdown::Tick() {
  if (display_ == "1") {
    timer_ = false;
    display_ = "0";
    return true;
  }
  display_ = std::to_string(StrToIntDef(display_, 1) - 1);
  return false;
}

void RemoteCountdown::OptionChanged(bool checked) {
  display_ = checked ? "5" : "0";
  if (!checked) timer_ = false;
}

namespace {

std::vector<std::string_view> Split(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  for (;;) {
    const std::size_t at = s.find(sep);
    out.push_back(s.substr(0, at));
    if (at == std::string_view::npos) return out;
    s.remove_prefix(at + 1);
  }
}

std::string Clock(long t) {
  const long h = t / 3600, m = (t - 3600 * h) / 60, s = t - 3600 * h - 60 * m;
  char buf[48];
  std::snprintf(buf, sizeof buf, "%02ld:%02ld:%02ld", h, m, s);
  return buf;
}

// scanf "%d": leading white space, an optional sign and digits; nullopt when there are none.
std::optional<long> ScanInt(std::string_view& s) {
  std::size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
  std::size_t j = i;
  if (j < s.size() && (s[j] == '-' || s[j] == '+')) ++j;
  const std::size_t digits = j;
  long v = 0;
  while (j < s.size() && s[j] >= '0' && s[j] <= '9' && v < 100000000) v = v * 10 + (s[j++] - '0');
  while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j;
  if (j == digits) return std::nullopt;
  if (s[i] == '-') v = -v;
  s.remove_prefix(j);
  return v;
}

}  // namespace

std::vector<std::string> HistogramTimeItems(std::string_view timeList, int seriesTag) {
  std::vector<std::string> out;
  for (std::string_view item : Split(timeList, ',')) {
    const std::vector<std::string_view> parts = Split(item, '/');
    if (parts.size() != 2) continue;
    if (StrToIntDef(parts[0], -1) != seriesTag + 1) continue;
    const double seconds = ParseLeadingDouble(parts[1]);
    if (!std::isfinite(seconds) || std::fabs(seconds) > 1e12) continue;
    out.push_back(Clock(static_cast<long>(seconds)));
  }
  return out;
}

double TimeItemSeconds(std::string_view item) {
  long f[4] = {0, 0, 0, 0};
  std::string_view s = item;
  for (int i = 0; i < 4; ++i) {
    if (i == 1 || i == 2) {
      if (s.empty() || s.front() != ':') break;
      s.remove_prefix(1);
    } else if (i == 3) {
      if (s.empty()) break;
      s.remove_prefix(NextUtf8Char(s, 0));  // "%*c": any one character
    }
    const std::optional<long> v = ScanInt(s);
    if (!v) break;
    f[i] = *v;
  }
  return f[0] * 3600.0 + f[1] * 60.0 + f[2] + f[3] * 0.001;
}

}  // namespace scriv
