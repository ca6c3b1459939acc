#include "views/timeline_layout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/protocol.h"
#include "core/record_text.h"
#include "core/text.h"
#include "replay/play_data.h"

namespace scriv::timeline {

namespace {
const char* const kEscErase = "○消去○";
const char* const kBsErase = "●消去●";
const char* const kEmptyLine = "$改行$";
const char* const kNoName = "？";

bool IsPseudoSource(std::string_view ip) { return ip.substr(0, 4) == "0.0."; }

// The code point of the last character of s (0 when empty).
char32_t LastChar(std::string_view s) {
  if (s.empty()) return 0;
  std::size_t i = s.size() - 1;
  while (i > 0 && IsUtf8Continuation(s[i])) --i;
  const auto* p = reinterpret_cast<const unsigned char*>(s.data() + i);
  const std::size_t n = s.size() - i;
  if (n == 1) return p[0];
  if (n == 2) return ((p[0] & 0x1Fu) << 6) | (p[1] & 0x3Fu);
  if (n == 3) return ((p[0] & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
  return ((p[0] & 0x07u) << 18) | ((p[1] & 0x3Fu) << 12) | ((p[2] & 0x3Fu) << 6) | (p[3] & 0x3Fu);
}

// Characters from character position from on, at most count of them.
std::string Chars(std::string_view s, std::size_t from, std::size_t count) {
  const std::size_t a = Utf8Offset(s, from);
  const std::string_view rest = s.substr(a);
  return std::string(rest.substr(0, Utf8Offset(rest, count)));
}

struct LaneMemory {
  std::string lastInput;
  std::string lastWritten;
  bool written = false;
};
}  // namespace

long long TimeX(double t, int p) { return static_cast<long long>(std::trunc(p * t)); }

int SentPenWidth(int p) { return std::clamp(p / 2, 1, 5); }

long long ChartWidth(int playPosMax, int p) {
  return static_cast<long long>(std::max(0, playPosMax)) * std::max(1, p);
}

std::vector<Lane> LogLanes(const PlayData& data) {
  std::vector<Lane> lanes;
  std::unordered_map<std::string, std::size_t> seen;
  std::string source, payload;
  double t = 0;
  int port = 0;
  for (std::size_t i = 0; i < data.lines.size(); ++i) {
    if (!ParseCaptureRecord(data.lines[i], t, source, port, payload)) continue;
    if (IsPseudoSource(source) || seen.count(source)) continue;
    seen.emplace(source, lanes.size());
    const std::string& name = data.memberNames.value(source);
    lanes.push_back({source, name.empty() ? std::string(kNoName) : name});
  }
  return lanes;
}

Model Build(const PlayData& data, const Options& options) {
  Model m;
  m.playPosMax = data.PlayPosMax;
  m.lanes = options.useFixedLanes ? options.fixedLanes : LogLanes(data);
  std::unordered_map<std::string, int> laneOf;
  for (std::size_t r = 0; r < m.lanes.size(); ++r)
    laneOf.emplace(m.lanes[r].ip, static_cast<int>(r));
  std::vector<LaneMemory> memory(static_cast<std::size_t>(kMaxLanes));

  std::string source, escaped;
  double t = 0;
  int port = 0;
  for (std::size_t i = 0; i < data.lines.size(); ++i) {
    if (!ParseCaptureRecord(data.lines[i], t, source, port, escaped)) continue;
    const int suffix = PortSuffix(port);
    if (suffix != 21 && suffix != 11) continue;
    const auto found = laneOf.find(source);
    if (found == laneOf.end() || found->second >= kMaxLanes) continue;
    const int r = found->second;
    LaneMemory& lane = memory[static_cast<std::size_t>(r)];
    std::string text = UnescapePayload(escaped);
    if (suffix == 11) {
      m.ticks.push_back({t, r, TickKind::Sent, text == kEmptyLine ? std::string() : text});
      continue;
    }
    const std::size_t comma = text.find(',');
    text = comma == std::string::npos ? std::string() : text.substr(comma + 1);
    const bool erase = text == kBsErase || text == kEscErase;
    m.ticks.push_back({t, r, erase ? TickKind::Erase : TickKind::Input, {}});
    const std::size_t typedTick = m.ticks.size() - 1;
    if (erase || text == kEmptyLine) {
      lane.lastInput.clear();
      continue;
    }
    if (options.readings) {
      const auto reading = options.readings->find(text);
      if (reading != options.readings->end()) text = reading->second;
    }
    const std::size_t len = Utf8Length(text);
    const std::size_t lastLen = Utf8Length(lane.lastInput);
    bool flag = false;
    if (len > lastLen || (len == lastLen && !lane.written)) {
      const char32_t c = LastChar(text);
      flag = c < 0xFF01 || c > 0xFF65 || options.allCharacters;
    }
    if (len < lastLen) {
      lane.lastWritten.clear();
      m.ticks.push_back({t, r, TickKind::Erase, {}});
    }
    if (flag) {
      std::string added = Chars(text, lastLen, std::string::npos);
      if (added.empty()) {
        const std::size_t from = lastLen >= 2 ? lastLen - 2 : 0;
        added = Chars(text, from, lastLen - from);
      }
      if (added != lane.lastWritten) m.ticks[typedTick].text = added;
      lane.lastWritten = added;
    }
    lane.lastInput = text;
    lane.written = flag;
  }
  m.byTime.resize(m.ticks.size());
  for (std::size_t k = 0; k < m.byTime.size(); ++k) m.byTime[k] = k;
  std::stable_sort(m.byTime.begin(), m.byTime.end(),
                   [&](std::size_t a, std::size_t b) { return m.ticks[a].t < m.ticks[b].t; });
  return m;
}

std::pair<std::size_t, std::size_t> Model::VisibleRange(long long x0, long long x1, int p,
                                                        int margin) const {
  p = std::max(1, p);
  const auto xOf = [&](std::size_t k) { return TimeX(ticks[k].t, p); };
  const long long lo = x0 - margin, hi = x1 + margin;
  const auto first = std::partition_point(byTime.begin(), byTime.end(),
                                          [&](std::size_t k) { return xOf(k) < lo; });
  const auto last =
      std::partition_point(first, byTime.end(), [&](std::size_t k) { return xOf(k) <= hi; });
  return {static_cast<std::size_t>(first - byTime.begin()),
          static_cast<std::size_t>(last - byTime.begin())};
}

Seek SeekAt(int x, int p) {
  Seek s;
  p = std::max(1, p);
  s.seconds = static_cast<double>(x) / p;
  s.playPos = static_cast<int>(std::trunc(s.seconds));
  s.timeText = HmsText(s.playPos);
  return s;
}

std::string MouseTimeText(int x, int p) { return HmsText(x / std::max(1, p)); }

std::vector<GridLine> GridLines(long long x0, long long x1, long long chartWidth, int p) {
  static constexpr double kParts[] = {0.333, 0.666, 1, 1.333, 1.666};
  std::vector<GridLine> out;
  p = std::max(1, p);
  auto sub = [&](long long base) {
    for (double c : kParts) {
      const long long x = base + static_cast<long long>(std::trunc(p * 0.5 * c * 60));
      if (x >= x0 && x <= x1) out.push_back({x, kTopMargin, {}});
    }
  };
  if (x0 <= 60LL * p) sub(0);
  const long long minute = 60LL * p;
  for (long long m = std::max<long long>(1, x0 / minute - 1); m * minute < chartWidth; ++m) {
    const long long x = m * minute;
    if (x > x1) break;
    char label[32];
    std::snprintf(label, sizeof label, "%02lld:%02lld:00", m / 60, m % 60);
    if (x >= x0 - 40) out.push_back({x, 10, label});
    sub(x);
  }
  return out;
}

}  // namespace scriv::timeline
