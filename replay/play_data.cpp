#include "replay/play_data.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <limits>
#include <unordered_set>

#include "core/record_text.h"
#include "core/checked_number.h"
#include "core/prompt.h"
#include "core/reading.h"
#include "core/text.h"

namespace scriv {

namespace {

bool IsPseudoSource(std::string_view source) { return source.substr(0, 4) == "0.0."; }

// The leading decimal number of a text, as "%lf" reads it (leading blanks skipped).
bool LeadingDouble(std::string_view s, double& out) {
  std::size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  if (i < s.size() && s[i] == '+') ++i;
  // A record's time field (digits and a point) without from_chars: the same value.
  const bool negative = i < s.size() && s[i] == '-';
  double v = 0;
  if (ReadShortDecimal(s.substr(i + negative), v) != 0) {
    out = negative ? -v : v;
    return true;
  }
  const auto r = std::from_chars(s.data() + i, s.data() + s.size(), out);
  return r.ec == std::errc();
}

// The leading decimal integer, as "%d" reads it; 0 when there is none.
int LeadingInt(std::string_view s, std::size_t& pos) {
  while (pos < s.size() && (s[pos] == ' ' || s[pos] == '\t')) ++pos;
  if (pos < s.size() && s[pos] == '+') ++pos;
  int v = 0;
  const auto r = std::from_chars(s.data() + pos, s.data() + s.size(), v);
  if (r.ec != std::errc()) return 0;
  pos = static_cast<std::size_t>(r.ptr - s.data());
  return v;
}

// Reads comma-separated "%[^,]" fields like sscanf: each field needs at least one character,
// and reading stops at the first empty one. Returns how many were read (at most n).
std::size_t ScanCommaFields(std::string_view s, std::string* out, std::size_t n,
                            std::string_view& rest) {
  std::size_t got = 0;
  std::size_t pos = 0;
  bool more = true;  // a comma followed the last field read
  while (got < n) {
    const std::size_t comma = s.find(',', pos);
    const std::size_t end = comma == std::string_view::npos ? s.size() : comma;
    if (end == pos) break;
    out[got++].assign(s.substr(pos, end - pos));
    if (comma == std::string_view::npos) {
      more = false;
      break;
    }
    pos = comma + 1;  // %*c skips the comma
  }
  rest = got == n && more ? s.substr(pos) : std::string_view();
  return got;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// ParseCaptureRecord on line `index` (from 0) of the list being loaded: a time field that
// cannot be read ends the load with a message that names the line and shows it.
void ParseDataLine(std::string_view line, std::size_t index, double& time, std::string& source,
                   int& port, std::string& payload) {
  try {
    ParseCaptureRecord(line, time, source, port, payload);
  } catch (const ConversionError& e) {
    throw std::runtime_error(BadLineMessage(index + 1, e.what(), line));
  }
}

// The same with views into the line.
void ParseDataLine(std::string_view line, std::size_t index, double& time,
                   std::string_view& source, int& port, std::string_view& payload) {
  try {
    ParseCaptureRecordView(line, time, source, port, payload);
  } catch (const ConversionError& e) {
    throw std::runtime_error(BadLineMessage(index + 1, e.what(), line));
  }
}

std::string FormatFixed6(double v) { return FormatFixed(v, 0, 6); }

// Whether ParseDataLine reads the line without an error (a line without three commas reads,
// as a record with no fields).
bool ReadsWithoutError(std::string_view line) {
  double time = 0;
  int port = 0;
  std::string_view source, payload;
  try {
    ParseCaptureRecordView(line, time, source, port, payload);
  } catch (const ConversionError&) {
    return false;
  }
  return true;
}

// The passes remember the table rows of the few sources met lately in small direct-mapped
// caches in front of their maps: kRecentSlots entries, chosen by RecentSlot of the text (its
// length and last eight bytes, mixed; addresses differ in their last bytes).
constexpr std::size_t kRecentSlots = 256;  // RecentSlot gives the top eight bits of a product
std::size_t RecentSlot(std::string_view text) {
  std::uint64_t tail = 0;
  if (text.size() >= 8) {
    std::memcpy(&tail, text.data() + text.size() - 8, 8);
  } else {
    for (const char c : text) tail = tail << 8 | static_cast<unsigned char>(c);
  }
  const std::uint64_t mixed = (tail ^ text.size()) * 0x9E3779B97F4A7C15ULL;
  return static_cast<std::size_t>(mixed >> 56);
}

// a == b, for the short texts of addresses without a call: 8 to 16 bytes as two words.
bool SameText(std::string_view a, std::string_view b) {
  const std::size_t n = a.size();
  if (n != b.size()) return false;
  if (n < 8 || n > 16) return a == b;
  std::uint64_t a0, a1, b0, b1;
  std::memcpy(&a0, a.data(), 8);
  std::memcpy(&b0, b.data(), 8);
  std::memcpy(&a1, a.data() + n - 8, 8);
  std::memcpy(&b1, b.data() + n - 8, 8);
  return ((a0 ^ b0) | (a1 ^ b1)) == 0;
}

// Whether typed text holds "の誤り》" (the mark a proofreading aid inserts). Searched by its
// second character: its first, a kana, opens nearly every character of Japanese typing and
// would start a comparison at each.
bool HoldsCorrectionMark(std::string_view text) {
  constexpr std::string_view kMark = "の誤り》";
  constexpr std::size_t kFirst = 3;  // bytes of "の"
  constexpr std::string_view kRest = kMark.substr(kFirst);
  for (std::size_t pos = text.find(kRest, kFirst); pos != std::string_view::npos;
       pos = text.find(kRest, pos + 1)) {
    if (text.compare(pos - kFirst, kFirst, kMark.substr(0, kFirst)) == 0) return true;
  }
  return false;
}

// out := payload with every "@[CM]@" replaced by "," (left to right, as ReplaceAllInPlace),
// in out's own storage.
void AssignReplacingCm(std::string& out, std::string_view payload) {
  constexpr std::string_view kCm = "@[CM]@";
  std::size_t pos = payload.find(kCm);
  if (pos == std::string_view::npos) {
    out.assign(payload);
    return;
  }
  out.clear();
  std::size_t last = 0;
  while (pos != std::string_view::npos) {
    out.append(payload, last, pos - last);
    out.push_back(',');
    last = pos + kCm.size();
    pos = payload.find(kCm, last);
  }
  out.append(payload, last, std::string_view::npos);
}

}  // namespace

std::string PlayTimeText(double t) {
  if (!TimeInRange(t)) return "--:--:--\"---";
  const int h = static_cast<int>(std::trunc(t / 3600));
  const int m = static_cast<int>(std::trunc((t - 3600.0 * h) / 60));
  const int s = static_cast<int>(std::trunc(t - 3600.0 * h - 60.0 * m));
  const int ms = static_cast<int>(std::trunc((t - 3600.0 * h - 60.0 * m - s) * 1000));
  if (h >= 0 && h < 100 && m >= 0 && m < 100 && s >= 0 && s < 100 && ms >= 0 && ms < 1000) {
    // The common case without printf (a load formats one text per committed line).
    char buf[12] = {static_cast<char>('0' + h / 10), static_cast<char>('0' + h % 10), ':',
                    static_cast<char>('0' + m / 10), static_cast<char>('0' + m % 10), ':',
                    static_cast<char>('0' + s / 10), static_cast<char>('0' + s % 10), '"',
                    static_cast<char>('0' + ms / 100), static_cast<char>('0' + ms / 10 % 10),
                    static_cast<char>('0' + ms % 10)};
    return std::string(buf, sizeof buf);
  }
  char buf[64];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d\"%03d", h, m, s, ms);
  return buf;
}

std::string HmsText(long long secs) {
  const long long h = secs / 3600;
  const long long m = (secs - 3600 * h) / 60;
  const long long s = secs - 3600 * h - 60 * m;
  if (secs >= 0 && h < 100) {
    // The common case without printf (a load formats one text per second of typing).
    const char buf[8] = {static_cast<char>('0' + h / 10), static_cast<char>('0' + h % 10), ':',
                         static_cast<char>('0' + m / 10), static_cast<char>('0' + m % 10), ':',
                         static_cast<char>('0' + s / 10), static_cast<char>('0' + s % 10)};
    return std::string(buf, sizeof buf);
  }
  char buf[64];
  std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld", h, m, s);
  return buf;
}

double PlayTimeSeconds(std::string_view text, bool withMilliseconds) {
  // "%d:%d:%d%*c%d"
  std::size_t pos = 0;
  int v[4] = {0, 0, 0, 0};
  for (int k = 0; k < 4; ++k) {
    const std::size_t before = pos;
    v[k] = LeadingInt(text, pos);
    if (pos == before) break;
    if (k == 3) break;
    if (pos >= text.size()) break;
    if (k < 2) {
      if (text[pos] != ':') break;
      ++pos;
    } else {
      // %*c: one character of any kind (the double quote); a multi-byte character is skipped
      // whole.
      pos = NextUtf8Char(text, pos);
    }
  }
  double secs = 3600.0 * v[0] + 60.0 * v[1] + v[2];
  if (withMilliseconds) secs += v[3] / 1000.0;
  return secs;
}

PlayData PlayDataLoader::CarryOver(const PlayData& previous) {
  PlayData next;
  next.memberNames = previous.memberNames;
  next.ColorList = previous.ColorList;
  next.PlayPosMax = previous.PlayPosMax;
  next.voiceOffset = previous.voiceOffset;
  next.multiChannel = previous.multiChannel;
  next.atok = previous.atok;
  next.loadWarningsShown = previous.loadWarningsShown;
  next.SelectName = previous.SelectName;
  next.SelectNameChosen = previous.SelectNameChosen;
  next.JoinList = previous.JoinList;
  next.PropList = previous.PropList;
  next.PairStart = previous.PairStart;
  next.PairEnd = previous.PairEnd;
  next.revision = previous.revision;
  // lines, TimeList2, InputLineList and readingCache: emptied before a load from the capture
  // log reads them.
  return next;
}

bool PlayDataLoader::LoadPlayData(bool fromCaptureLog) {
  // 1. Master: the linked instances reload too.
  if (options.master && hooks.sendControl) hooks.sendControl("go_Reload");
  try {
    Passes(fromCaptureLog);
  } catch (const std::exception& e) {
    if (copyFrom_) {  // failed before the forwarding pass made its copy
      data_->lines = *copyFrom_;
      copyFrom_ = nullptr;
    }
    ++data_->revision;
    Status(std::string("読み込みエラー：") + e.what());
    if (hooks.setButtonsEnabled) hooks.setButtonsEnabled(true);
    if (hooks.suspendDrawing) hooks.suspendDrawing(false);
    if (hooks.redrawTimeline) hooks.redrawTimeline(data_->PlayPosMax);
    data_->loadWarningsShown = true;
    return false;
  }
  return true;
}

void PlayDataLoader::Passes(bool fromCaptureLog) {
  PlayData& d = *data_;
  // 2. Reset.
  if (hooks.setCaption) hooks.setCaption("再生指示 - " + options.fileName);
  if (hooks.stopReplay) hooks.stopReplay();
  if (hooks.invalidateAnalysis) hooks.invalidateAnalysis();
  if (hooks.setButtonsEnabled) hooks.setButtonsEnabled(false);
  d.atok = false;
  d.multiChannel = false;
  d.PairStart.clear();
  d.PairEnd.clear();
  d.readingCache.clear();
  fwd_.FwdList_Bkup.clear();
  d.JoinList.clear();
  if (!options.SelectMember) {
    d.SelectName.clear();
    d.SelectNameChosen.clear();
  }

  // 3. Prepare.
  Status("読み込み準備中…");
  if (hooks.showWindow) hooks.showWindow();
  if (hooks.stopRecording) hooks.stopRecording();
  if (hooks.stopReplay) hooks.stopReplay();
  d.InputLineList.clear();
  d.TimeList2.clear();
  d.TimeList2.resize(1);
  d.voiceOffset = 0;

  // 4. Copy of the capture log.
  if (fromCaptureLog) {
    if (hooks.resetPlayPos) hooks.resetPlayPos();
    if (hooks.clearInputMonitor) hooks.clearInputMonitor();
    if (hooks.joinWork) hooks.joinWork();
    d.lines.clear();
    // Without a filter the forwarding pass copies the capture log's lines as it rewrites
    // them: the list then holds each line's text once, as rewritten.
    const bool filtered = options.SelectCH || (options.SelectMember && !d.SelectNameChosen.empty());
    if (disposableLog) {
      // Nobody reads that log again: its lines become the list, and every pass below works on
      // them in place.
      d.lines = std::move(*disposableLog);
      disposableLog->clear();
      disposableLog = nullptr;
    } else if (captureLog && filtered) {
      d.lines = *captureLog;
    } else if (captureLog && !filtered) {
      copyFrom_ = captureLog;
    }
  }
  ++d.revision;
  // The lines as they stand before the forwarding pass.
  const LineStore& current = copyFrom_ ? *copyFrom_ : d.lines;

  double time = 0;
  std::string source, payload;
  int port = 0;
  std::size_t index = 0;  // of the line the filter looks at (erase_if goes in order)
  auto parse = [&](std::string_view line) {
    time = 0;
    source.clear();
    port = 0;
    payload.clear();
    ParseDataLine(line, index++, time, source, port, payload);
  };

  // 5. Channel filter (pseudo-records, ports up to 6000, stay).
  if (options.SelectCH) {
    Status("CH限定処理中…");
    index = 0;
    d.lines.erase_if([&](std::string_view line) {
      parse(line);
      return port > 6000 && ChannelIndexOfPort(port) != options.UseCh;
    });
  }

  // 6. Typist filter.
  if (options.SelectMember && !d.SelectNameChosen.empty()) {
    Status("入力者 限定処理中…");
    const std::string chosen = d.SelectNameChosen;
    index = 0;
    d.lines.erase_if([&](std::string_view line) {
      parse(line);
      return source != chosen;
    });
  }

  // 7. Replay length. The same reading tells whether some line's time field will end the load
  // (timesChecked false then): only when none will may the passes below go over the lines
  // together, since a load that fails while forwarding builds none of the tables.
  bool timesChecked = true;
  if (current.empty()) {
    d.PlayPosMax = 0;
  } else {
    Status("時間計算中…");
    double largest = 0;
    for (const std::string_view line : current) {
      if (line.empty()) continue;
      double t = 0;
      bool read = false;
      // The usual record begins with a plain decimal and a comma: that reading is both the
      // leading number and the time field, and the field is good when it is in range.
      const std::size_t used = static_cast<unsigned char>(line[0] - '0') < 10 || line[0] == '.'
                                   ? ReadShortDecimal(line, t)
                                   : 0;
      if (used != 0) {
        read = true;
        if (used == line.size() || line[used] != ',' || !TimeInRange(t))
          timesChecked &= ReadsWithoutError(line);
      } else {
        read = LeadingDouble(line, t);
        timesChecked &= ReadsWithoutError(line);
      }
      // Times beyond the range are left to the passes below, which report their line.
      if (read && TimeInRange(t) && t > largest) largest = t;
    }
    d.PlayPosMax = SaturatingCast<int>(std::trunc(largest + 1));
  }
  if (hooks.clampPlayPos) hooks.clampPlayPos(d.PlayPosMax);

  // 8. Unlocked colour list and member names start afresh.
  if (!options.ListLock) {
    if (d.ColorList.empty()) d.ColorList.push_back({"IP", "名前", "色番号"});
    d.ColorList.resize(1);
    d.memberNames.clear();
  }
  if (hooks.suspendDrawing) hooks.suspendDrawing(true);
  d.PropList.clear();

  ForwardState forwarding = StartForwarding();
  if (!timesChecked) ForwardRest(forwarding, 0, false);
  MainPass(forwarding, timesChecked);
  Finish();
}

PlayDataLoader::ForwardState PlayDataLoader::StartForwarding() {
  // 9. Identity rows for new sources, the typist choice list, and the rewriting itself.
  PlayData& d = *data_;
  Status("IPフォワーディング処理中…");
  ForwardState f;
  static_assert(std::tuple_size_v<RecentTexts> == kRecentSlots);
  f.selectNames.insert(d.SelectName.begin(), d.SelectName.end());
  f.from = copyFrom_;
  copyFrom_ = nullptr;
  const std::size_t count = f.from ? f.from->size() : 0;
  if (f.from) d.lines.reserve(count, count * 64);
  return f;
}

void PlayDataLoader::ForwardRest(ForwardState& f, std::size_t first, bool timesChecked) {
  const LineStore& in = f.from ? *f.from : data_->lines;
  const std::size_t count = in.size();
  std::size_t i = first;
  try {
    for (; i < count; ++i) ForwardLine(f, i, timesChecked);
  } catch (...) {
    KeepUnforwarded(f, i);
    throw;
  }
}

void PlayDataLoader::KeepUnforwarded(ForwardState& f, std::size_t first) {
  // A failed load keeps the whole list, as far as it was rewritten.
  if (!f.from) return;
  for (std::size_t i = first; i < f.from->size(); ++i) data_->lines.push_back((*f.from)[i]);
}

std::string_view PlayDataLoader::ForwardLine(ForwardState& f, std::size_t i, bool timesChecked) {
  PlayData& d = *data_;
  const bool inPlace = f.from == nullptr;
  const std::string_view text = inPlace ? d.lines[i] : (*f.from)[i];
  std::string_view sourceView;
  if (timesChecked) {
    // No time field here ends the load: the source is all this pass reads.
    CaptureRecordSource(text, sourceView);
  } else {
    double time = 0;
    int port = 0;
    std::string_view payload;
    ParseDataLine(text, i, time, sourceView, port, payload);
  }
  const std::string*& recent = f.recentSources[RecentSlot(sourceView)];
  if (!recent || !SameText(*recent, sourceView)) {
    auto seen = f.seenSources.find(sourceView);
    if (seen == f.seenSources.end()) {
      seen = f.seenSources.emplace(sourceView).first;
      const std::string& source = *seen;
      if (!fwd_.FwdList_Bkup.contains(source) && !IsPseudoSource(source)) {
        // The steps below set FwdList[source] at most twice; only the last value counts.
        const std::string* target = nullptr;
        if (!fwd_.ListLock) target = &source;
        if (options.RecPlayDualMode && options.IPAddrIndex > 0) target = &options.IPAddrText;
        // A rewriter already built takes in the new row without being built anew.
        if (target && fwd_.FwdList.set(source, *target) && !f.rewriterStale)
          f.rewriter.Update(fwd_.FwdList, source);
        if (!fwd_.EnabledFwd) fwd_.FwdList_Bkup.set(source, source);
        if (f.selectNames.insert(source).second) d.SelectName.push_back(source);
      }
    }
    recent = &*seen;  // elements of the set stay where they are
  }
  if (fwd_.EnabledFwd) {
    if (f.rewriterStale) {
      f.rewriter.Build(fwd_.FwdList);
      f.rewriterStale = false;
    }
    const bool changed = f.rewriter.Rewrite(text, f.rewritten);
    // A rewritten line no longer than before takes the old line's place in the store.
    if (inPlace && changed) d.lines.replace(i, f.rewritten);
    if (!inPlace) d.lines.push_back(changed ? std::string_view(f.rewritten) : text);
    if (changed) return f.rewritten;
  } else if (!inPlace) {
    d.lines.push_back(text);
  }
  return text;
}

void PlayDataLoader::MainPass(ForwardState& forwarding, bool forwardHere) {
  PlayData& d = *data_;
  const std::size_t count = forwarding.from ? forwarding.from->size() : d.lines.size();
  // Typist address -> time text of the line in progress, or "0" (absent: empty).
  std::unordered_map<std::string, std::string, TextHash, std::equal_to<>> inputStart;
  // The entries of the typists met lately, by RecentSlot of the address (entries never move).
  std::array<std::pair<const std::string, std::string>*, kRecentSlots> recentTypists{};
  int colourCounter = 1;
  long long lastSecond = -1;
  int lastShown = 0;

  std::unordered_map<std::string, std::size_t, TextHash, std::equal_to<>> colourRow;
  for (std::size_t r = 0; r < d.ColorList.size(); ++r) colourRow.emplace(d.ColorList[r].ip, r);
  // A colour row's name is read from the member name map again only when the map has changed
  // since: memberNamesVersion counts its changes, nameVersion[row] is the count the row's
  // name was read at.
  std::uint64_t memberNamesVersion = 0;
  std::vector<std::uint64_t> nameVersion(d.ColorList.size(), UINT64_MAX);
  // The rows of the real sources met lately, by RecentSlot of the source (lines come from a
  // few typists in turn); forgotten whenever the map changes.
  struct RecentRow {
    std::string source;
    std::size_t row = SIZE_MAX;
  };
  std::array<RecentRow, kRecentSlots> recentColours;
  std::unordered_set<std::string> joinItems;
  std::unordered_map<std::string, std::string> joinValues;  // key -> value of the first item
  auto addJoin = [&](const std::string& item) {
    if (!joinItems.insert(item).second) return;
    d.JoinList.push_back(item);
    const std::size_t eq = item.find('=');
    if (eq != std::string::npos)
      joinValues.emplace(item.substr(0, eq), item.substr(eq + 1));
    else
      joinValues.emplace(item, std::string());
  };

  double time = 0;
  std::string P, text, fields[4];
  // The line's source, as a view into the line or into sourceText (an announcement names
  // its own, and rewriting the line below may write over its text).
  std::string_view source;
  std::string sourceText;
  int port = 0;
  // The progress steps: n(i) below is worked out only from the line where it may first reach
  // the next step (a little before it, so that no step is missed), not for every line.
  auto progressAt = [count](std::size_t i) {
    return static_cast<int>(100.0 * static_cast<double>(i + 1) / static_cast<double>(count + 1));
  };
  auto firstLineFor = [count](int n) {
    const double at = static_cast<double>(n) * static_cast<double>(count + 1) / 100.0 - 2;
    return at <= 0 ? std::size_t{0} : static_cast<std::size_t>(at);
  };
  std::size_t nextProgressCheck = firstLineFor(lastShown + 5);
  auto nameOf = [&d](std::string_view s) -> const std::string& {
    return d.memberNames.value(std::string(s));
  };
  // With forwardHere each line is forwarded just before it is read here; when reading it fails,
  // the lines after it are forwarded still, as a forwarding pass of its own would have done.
  std::size_t i = 0;
  std::size_t forwarded = 0;
  try {
    for (; i < count; ++i) {
      std::string_view line;
      if (forwardHere) {
        line = ForwardLine(forwarding, i, true);
        forwarded = i + 1;
      } else {
        line = d.lines[i];
      }
      time = 0;
      port = 0;
      source = {};
      std::string_view payloadView;
      ParseDataLine(line, i, time, source, port, payloadView);
      const int x = PortSuffix(port);
      const bool pseudo = IsPseudoSource(source);
      // P, the payload with its commas back, is made only for the records that read it; a
      // typing update reads its key and text off the escaped payload (see 10.4).
      const bool needP = x == 22 || x == 18 || (x == 11 && !pseudo && windowTables) ||
                         (pseudo && ((port == 0 || port == 1) && windowTables)) ||
                         (pseudo && port == 2) || port == kReadingPort;
      if (needP) AssignReplacingCm(P, payloadView);

      // 10.1 Member announcements.
      if (x == 22 || x == 18) {
        for (auto& f : fields) f.clear();
        std::string_view rest;
        const std::size_t got = ScanCommaFields(P, fields, 3, rest);
        if (got == 3) {
          if (x == 22) {
            // %[0-9^"]
            std::size_t n = 0;
            while (n < rest.size() &&
                   ((rest[n] >= '0' && rest[n] <= '9') || rest[n] == '^' || rest[n] == '"'))
              ++n;
            fields[3].assign(rest.substr(0, n));
          } else {
            // %s
            std::size_t b = 0;
            while (b < rest.size() &&
                   (rest[b] == ' ' || rest[b] == '\t' || rest[b] == '\r' || rest[b] == '\n'))
              ++b;
            std::size_t e = b;
            while (e < rest.size() && rest[e] != ' ' && rest[e] != '\t' && rest[e] != '\r' &&
                   rest[e] != '\n')
              ++e;
            fields[3].assign(rest.substr(b, e - b));
          }
        }
        // S' replaces S; the line's own source is copied before the line is rewritten.
        if (got >= 1)
          sourceText = fields[0];
        else
          sourceText.assign(source);
        source = sourceText;
        std::string& name = x == 22 ? fields[1] : fields[2];
        if (options.InputUser_Anonymous) {
          name = "***";
          d.lines.replace(
              i, x == 22 ? FormatFixed6(time) + "," + sourceText + "," + std::to_string(port) +
                               "," + sourceText + ",****," + fields[2] + "," + fields[3]
                         : FormatFixed6(time) + "," + sourceText + "," + std::to_string(port) +
                               "," + sourceText + "," + fields[1] + ",****," + fields[3]);
        }
        if (d.memberNames.set(sourceText, name)) ++memberNamesVersion;
      }

      // 10.2 Colours.
      if (!IsPseudoSource(source)) {
        std::size_t found = SIZE_MAX;
        RecentRow& recent = recentColours[RecentSlot(source)];
        if (recent.row != SIZE_MAX && SameText(recent.source, source)) {
          found = recent.row;
        } else {
          auto it = colourRow.find(source);
          if (it != colourRow.end()) {
            found = it->second;
            recent.source = source;
            recent.row = found;
          }
        }
        if (found != SIZE_MAX) {
          ColorRow& row = d.ColorList[found];
          if (nameVersion[found] != memberNamesVersion) {
            row.name = nameOf(source);
            nameVersion[found] = memberNamesVersion;
          }
          if (row.colour.empty()) {
            row.colour = std::to_string(colourCounter);
            colourCounter = colourCounter % 7 + 1;
          }
        } else {
          for (RecentRow& r : recentColours) r.row = SIZE_MAX;  // the map changes
          ColorRow row{std::string(source), nameOf(source), std::to_string(colourCounter)};
          colourCounter = colourCounter % 7 + 1;
          if (!d.ColorList.empty() && d.ColorList.back().ip.empty()) {
            colourRow.erase(d.ColorList.back().ip);
            d.ColorList.back() = std::move(row);
          } else {
            d.ColorList.push_back(std::move(row));
            nameVersion.push_back(UINT64_MAX);
          }
          colourRow.emplace(std::string(source), d.ColorList.size() - 1);
          nameVersion[d.ColorList.size() - 1] = memberNamesVersion;
        }
      }

      // 10.3 Participant list.
      if (x == 22) {
        const std::string entry = sourceText + "=" + nameOf(sourceText);
        if (!joinItems.count(entry) &&
            options.workGroupIndex == StrToIntDefTrimmed(fields[3], 1) - 1)
          addJoin(entry);
      } else if (x == 18) {
        const std::string entry = sourceText + "=" + nameOf(sourceText);
        auto jv = joinValues.find(fields[1]);
        if (jv != joinValues.end() && !jv->second.empty() && !joinItems.count(entry))
          addJoin(entry);
      }

      // 10.4 Typing updates.
      if (x == 21) {
        // Key and text: P up to its first comma and after it. Read off the escaped payload: the
        // first comma of P is the payload's first comma or "@[CM]@", whichever comes first, so
        // the key is the same text; the text differs from P's only where "@[CM]@" stands for a
        // comma, which none of the texts compared below holds, and the correction mark, all
        // non-ASCII, is found in either alike.
        constexpr std::string_view kCm = "@[CM]@";
        const std::size_t rawComma = payloadView.find(',');
        const std::size_t cm = payloadView.substr(0, rawComma).find(kCm);
        const std::size_t comma = cm != std::string_view::npos ? cm : rawComma;
        const std::size_t separator = cm != std::string_view::npos ? kCm.size() : 1;
        const std::string_view K = comma == 0 ? std::string_view() : payloadView.substr(0, comma);
        const std::string_view T = comma == std::string_view::npos || comma == 0
                                       ? std::string_view()
                                       : payloadView.substr(comma + separator);
        // Entries are never removed: the last typist's entry stays where it is.
        auto*& recent = recentTypists[RecentSlot(K)];
        auto* started = recent && SameText(recent->first, K) ? recent : nullptr;
        if (!started) {
          auto found = inputStart.find(K);
          if (found != inputStart.end()) started = &*found;
        }
        if (!started) {
          started = &*inputStart.emplace(std::string(K), FormatTimeText(time)).first;
        } else if (started->second.empty() || started->second == "0") {
          started->second = FormatTimeText(time);
        }
        recent = started;
        if (EqualsIgnoreCase(T, "$改行$") ||
            (options.InputwithESC && EqualsIgnoreCase(T, "●消去●"))) {
          started->second = "0";
        }
        if (!d.atok && HoldsCorrectionMark(T)) d.atok = true;
        const long long second = SaturatingCast<long long>(std::trunc(time));
        if (windowTables && second != lastSecond) {
          d.PairStart.push_back(HmsText(second));
          lastSecond = second;
        }
      }

      // 10.5 Reading records.
      if (port == kReadingPort && IsReadingSource(source)) {
        std::string key, reading;
        if (SplitReadingPayload(P, key, reading)) d.readingCache[key] = reading;
      }

      // 10.6 Committed lines.
      if (x == 11 && !pseudo) {
        double lineTime = time;
        if (options.InputStartTime) {
          auto started = inputStart.find(source);
          if (started != inputStart.end() && started->second > "0") {
            double t = 0;
            if (LeadingDouble(started->second, t)) lineTime = t;
          }
          if (started == inputStart.end())
            inputStart.emplace(std::string(source), "0");
          else
            started->second = "0";
        }
        if (windowTables) {
          std::string timeText = PlayTimeText(lineTime);
          d.InputLineList.prefetch(timeText);  // its table is far larger than the caches
          text = UnescapePayload(P);
          std::string shown = text;
          if (Utf8Length(text) >= 7) {
            ReplaceAllInPlace(shown, "$改行$", "■");
            ReplaceAllInPlace(shown, "\r\n", "■");
          }
          d.TimeList2.push_back({"", timeText, nameOf(source), std::move(shown)});
          d.InputLineList.set(timeText, text);
        }
      }

      // 10.7 Marks.
      if (pseudo && (port == 0 || port == 1) && windowTables) {
        std::string timeText = PlayTimeText(time);
        d.InputLineList.set(timeText, P);
        d.TimeList2.push_back({"☆", std::move(timeText), port == 0 ? "■↓■" : "■↑■", P});
      }

      // 10.8 Header records.
      if (pseudo && port == 2) {
        const std::string kv = UnescapePayload(P);
        const std::size_t eq = kv.find('=');
        if (eq != 0 && !kv.empty()) {
          const std::string key = kv.substr(0, eq);
          std::string value;
          if (eq != std::string::npos) {
            const std::size_t nl = kv.find('\n', eq + 1);
            value = kv.substr(eq + 1, nl == std::string::npos ? std::string::npos : nl - eq - 1);
          }
          d.PropList.set(key, value);
          if (key == "記録Ch") {
            if (value == "ALL Ch" && !options.SelectCH) d.multiChannel = true;
          } else if (key == "音声ファイル") {
            if (value != kUntitledVoiceFile && value != "(null)" && !value.empty() &&
                hooks.openVoiceFile) {
              hooks.openVoiceFile(value);
            }
          } else if (key == "再生有無") {
            if (hooks.setPlayWithData) hooks.setPlayWithData(value == "あり");
          } else if (key == "音声再生速度") {
            if (hooks.setVoiceSpeed) hooks.setVoiceSpeed(StrToIntDefTrimmed(value, 100));
          } else if (key == "音声開始位置") {
            if (hooks.setVoiceStartPosition)
              hooks.setVoiceStartPosition(SaturatingCast<int>(PlayTimeSeconds(value, false)));
          } else if (key == "音声ずれ時間補正量") {
            std::size_t pos = 0;
            d.voiceOffset = LeadingInt(value, pos);
          }
        }
      }

      // 10.9 Progress, in steps of at least 5 %.
      if (i >= nextProgressCheck) {
        const int n = progressAt(i);
        if (n - lastShown >= 5) {
          Status(std::to_string(n) + "% 読み込み中・・・");
          lastShown = n;
          if (hooks.processMessages) hooks.processMessages();
          nextProgressCheck = firstLineFor(lastShown + 5);
        }
      }
    }
  } catch (...) {
    if (forwardHere) {
      if (forwarded == i)  // forwarding this line failed
        KeepUnforwarded(forwarding, i);
      else
        ForwardRest(forwarding, forwarded, true);
    }
    throw;
  }
}

void PlayDataLoader::Finish() {
  PlayData& d = *data_;
  // 11.
  if (hooks.suspendDrawing) hooks.suspendDrawing(false);
  if (d.TimeList2.size() < 2) d.TimeList2.resize(2);
  d.TimeList2.set(0, {"☆", "時間", "名前", "入力"});
  d.PairEnd = d.PairStart;
  ++d.revision;
  if (hooks.seek) hooks.seek();
  Status("読み込み終了");

  // 12. Load warnings, once between two Clears.
  if (!d.loadWarningsShown && !options.exportBatchStarted && prompt) {
    if (d.atok) {
      prompt->message(
          "読み込みデータについて、お知らせがあります。",
          "計測時の入力者でATOK利用者がいる可能性があります。\nATOKの校正支援機能がONになっていると"
          "、\n"
          "支援用の文字が挿入され、正確な計算ができません。\n\n便利な機能ではあるのですが、\n"
          "統計が必要な時にはOFFにしておくことをお勧めします。",
          PromptIcon::Warning);
    }
    if (d.multiChannel) {
      prompt->message("直接計測データの解析について。",
                      "解析する場合、複数CHの計測では、\r\n同時間軸上でペア計算をすると\r\n"
                      "CH間メンバーが混在するため、効率の正確な計算ができません。\n\n"
                      "申し訳ありませんが、CHを限定するか、\r\n評価値は読み飛ばしてください。",
                      PromptIcon::Warning);
    }
  }

  // 13. Pick lists of the forwarding list.
  fwd_.RebuildPickLists(d.JoinList);

  // 14.
  if (hooks.setButtonsEnabled) hooks.setButtonsEnabled(true);
  if (hooks.redrawTimeline) hooks.redrawTimeline(d.PlayPosMax);
  d.loadWarningsShown = true;
}

}  // namespace scriv
