// RunAnalysis, member registration, the metric writers and the main pass.
#include "analysis/analysis_engine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "analysis/analysis_internal.h"
#include "analysis/count_chars.h"
#include "core/record_text.h"
#include "core/protocol.h"

namespace scriv {

// ---- cells -------------------------------------------------------------------------------

std::string AnaCell::str() const {
  switch (kind) {
    case Empty: return {};
    case Zero: return "0";
    case Sum: return FormatFixed(value, 10, 16);
    case Mean: return FormatTimeText(value);
    case Text: return text;
  }
  return {};
}

double AnaCell::number() const {
  if (kind != Text) return value;
  return ana::StrToFloat(text);
}

namespace ana {

double StrToFloat(const std::string& s) {
  std::size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  return ParseLeadingDouble(std::string_view(s).substr(i));
}

double RoundTrip16(double v) {
  // "%10.16lf" keeps every bit from 1 up; below 1 the text is what the next reader sees.
  if (std::fabs(v) >= 1.0 || v == 0.0) return v;
  return ParseLeadingDouble(FormatFixed(v, 10, 16));
}

double RoundTripShort(double v) { return ParseLeadingDouble(FormatTimeText(v)); }

std::vector<std::string> SplitComma(const std::string& s) {
  std::vector<std::string> out;
  std::size_t b = 0;
  for (;;) {
    const std::size_t e = s.find(',', b);
    if (e == std::string::npos) {
      out.push_back(s.substr(b));
      return out;
    }
    out.push_back(s.substr(b, e - b));
    b = e + 1;
  }
}

bool ToInt(const std::string& s, int& out) {
  if (s.empty()) return false;
  char* end = nullptr;
  const long v = std::strtol(s.c_str(), &end, 10);
  if (*end != '\0' || v < -1000000000L || v > 1000000000L) return false;
  out = static_cast<int>(v);
  return true;
}

std::string RemoveAll(std::string s, const std::string& what) {
  std::size_t p = 0;
  while ((p = s.find(what, p)) != std::string::npos) s.erase(p, what.size());
  return s;
}

std::string UnescapeForAnalysis(std::string s) {
  if (s.find("@[") == std::string::npos) return s;
  s = ReplaceAll(std::move(s), "@[YEN]@", "\\");
  s = RemoveAll(std::move(s), "@[CR]@");
  s = RemoveAll(std::move(s), "@[LF]@");
  return ReplaceAll(std::move(s), "@[CM]@", ",");
}

bool IsMarker(const std::string& t) { return t == kEscMark || t == kBsMark || t == kNewLine; }

}  // namespace ana

using namespace ana;

std::string PairInterval::line() const {
  std::string s = handMade ? FormatTimeText(start) + "," + FormatTimeText(end) + ","
                           : FormatFixed(start, 10, 16) + "," + FormatFixed(end, 10, 16) + ",";
  for (std::size_t i = 0; i < members.size(); ++i) {
    if (handMade) {
      s += members[i] + ",";
    } else {
      if (i) s += ",";
      s += members[i];
    }
  }
  return s;
}

// ---- engine ------------------------------------------------------------------------------

AnalysisEngine::AnalysisEngine() {
  grid_.assign(2, std::vector<AnaCell>(kAnaColumns));
  LayOutTable();
}

void AnalysisEngine::setOptions(const AnalysisOptions& o) {
  if (o.lowerTime != opt_.lowerTime || o.disabledTime != opt_.disabledTime ||
      o.disabledCal != opt_.disabledCal || o.countWordSense != opt_.countWordSense ||
      (opt_.nameStay && !o.nameStay))
    cacheValid_ = false;
  opt_ = o;
}

void AnalysisEngine::setTotalPairList(std::vector<std::string> items) {
  std::sort(items.begin(), items.end());
  items.erase(std::unique(items.begin(), items.end()), items.end());
  totalPairList_ = std::move(items);
  cacheValid_ = false;
}

std::vector<std::string> AnalysisEngine::columnTitles() const {
  const bool w = opt_.countWordSense;
  const std::string u = w ? "字" : "全角";
  return {"IPアドレス",       "名前",           "送信回数",          "平均入力[秒]",
          "入力ﾊﾞﾗﾂｷ[秒]",    "字平均[" + u + "]", "表出平均[秒]",      "表出ﾊﾞﾗﾂｷ[秒]",
          "入力効率(%)",      "作業比率[%]",    "入文 " + u + "/分", "字数超過[回]",
          "消去[ESC]",        "消去[BS]",       "消字[ESC/" + u + "]", "消字[BS/" + u + "]",
          "総消字[" + u + "]", "消字率[%]",      "総送字[" + u + "]",  "全消[回]",
          "引戻Undo[回]",     "引戻del[回]",    "入力被り[回]",      "交代乱れ[回]"};
}

int AnalysisEngine::FindMemberRow(const std::string& ip, bool allowFree) const {
  for (int r = 1; r < rowCount(); ++r) {
    const AnaCell& c = grid_[r][0];
    if (c.kind == AnaCell::Text && c.text == ip) return r;
    if (allowFree && c.empty()) return r;
  }
  return -1;
}

int AnalysisEngine::memberCount() const {
  int n = 0;
  for (int r = 1; r < rowCount(); ++r)
    if (!grid_[r][0].empty()) ++n;
  return n;
}

int AnalysisEngine::RegisterMember(const std::string& ip, const std::string& name) {
  if (ip.empty()) return -1;  // an empty address names no member
  int r = FindMemberRow(ip, true);
  if (r < 0) {
    grid_.emplace_back(grid_.empty() ? kAnaColumns : grid_[0].size());
    r = rowCount() - 1;
  }
  grid_[r][0].setText(ip);
  if (!name.empty()) grid_[r][1].setText(name);
  EnsureMemberStores();
  for (AnaGrid* m : {&matrix_, &matrix2_}) {
    (*m)[r + 1][0].setText(ip);
    (*m)[0][r + 1].setText(ip);
    if (!name.empty()) {
      (*m)[r + 1][1].setText(name);
      (*m)[1][r + 1].setText(name);
    }
  }
  return r;
}

// Per-member stores and the matrices follow the table's row count.
void AnalysisEngine::EnsureMemberStores() {
  const std::size_t rows = grid_.size();
  if (members_.size() < rows) members_.resize(rows);
  const std::size_t msize = rows + 1;
  for (AnaGrid* m : {&matrix_, &matrix2_}) {
    if (m->size() < msize) m->resize(msize);
    for (auto& row : *m)
      if (row.size() < msize) row.resize(msize);
  }
  for (int k = 0; k < 2; ++k) {
    if (pairSum_[k].size() < rows) pairSum_[k].resize(rows);
    if (pairCount_[k].size() < rows) pairCount_[k].resize(rows);
    for (auto& row : pairSum_[k])
      if (row.size() < rows) row.resize(rows);
    for (auto& row : pairCount_[k])
      if (row.size() < rows) row.resize(rows);
  }
}

void AnalysisEngine::LayOutTable() {
  for (auto& row : grid_) row.resize(kAnaColumns);
  const auto titles = columnTitles();
  for (int c = 0; c < kAnaColumns; ++c) grid_[0][c].setText(titles[c]);
  EnsureMemberStores();
}

std::string AnalysisEngine::cell(int row, int col) const {
  if (row < 0 || row >= rowCount() || col < 0 || col >= static_cast<int>(grid_[row].size()))
    return {};
  return grid_[row][col].str();
}

std::vector<std::vector<std::string>> AnalysisEngine::tableTexts() const {
  std::vector<std::vector<std::string>> out;
  for (const auto& row : grid_) {
    out.emplace_back();
    for (const auto& c : row) out.back().push_back(c.str());
  }
  return out;
}

std::vector<std::vector<std::string>> AnalysisEngine::matrixTexts() const {
  std::vector<std::vector<std::string>> out;
  for (const auto& row : matrix_) {
    out.emplace_back();
    for (const auto& c : row) out.back().push_back(c.str());
  }
  return out;
}

std::vector<std::string> AnalysisEngine::inputPeriodLines() const {
  std::vector<std::string> out;
  for (const auto& p : periods_)
    out.push_back(FormatFixed(p.start, 10, 16) + "," + FormatFixed(p.end, 10, 16) + "," +
                  std::to_string(p.row));
  return out;
}

std::vector<std::string> AnalysisEngine::pairIntervalLines() const {
  std::vector<std::string> out;
  for (const auto& p : intervals_) out.push_back(p.line());
  return out;
}

const std::map<int, int>& AnalysisEngine::histogram(int row) const {
  static const std::map<int, int> none;
  if (row < 0 || row >= static_cast<int>(members_.size())) return none;
  return members_[row].hist;
}

std::vector<std::string> AnalysisEngine::snapshotLines() const {
  std::vector<std::string> out;
  out.reserve(snapshot_.size());
  for (const auto& fields : snapshot_) {
    std::string s;
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (i) s += ',';
      s += fields[i];
    }
    out.push_back(std::move(s));
  }
  return out;
}

std::size_t AnalysisEngine::Count(const std::string& s) const {
  return CountChars(s, opt_.countWordSense);
}

std::string AnalysisEngine::Reading(const std::string& text) {
  ReadingCache* cache = in_ ? in_->readingCache : nullptr;
  if (cache) {
    auto it = cache->find(text);
    if (it != cache->end() && !it->second.empty()) return it->second;
  }
  std::string r = (in_ && in_->readingFallback) ? in_->readingFallback(text) : std::string();
  if (cache) (*cache)[text] = r;
  return r;
}

// ---- metric writers ------------------------------------------------------------------------

void AnalysisEngine::AddMetric(const std::string& ip, int column, double time, double threshold,
                               int mode, double value) {
  const int r = FindMemberRow(ip, true);
  if (r < 0 || column < 0 || column >= static_cast<int>(grid_[r].size())) return;
  EnsureMemberStores();
  AnaCell& c = grid_[r][column];
  if (c.empty()) {
    c.kind = AnaCell::Zero;
    c.value = 0;
  }
  if (opt_.debugVisible) {
    calcList_.push_back(FormatFixed(time, 0, 6) + "," + ip + "," + std::to_string(column) + "," +
                        FormatFixed(value, 0, 6));
  }
  Member& m = members_[r];
  if (mode == 0) {
    c.value = RoundTrip16(c.number() + value);
    c.kind = AnaCell::Sum;
  } else if (mode == 1) {
    if (value > threshold && column < kAnaColumns) {
      m.sum[column] += value;
      m.count[column] += 1;
      if (!luaRunning_) {
        if (column == 5 && m.sizeSamples.size() < kMaxSpreadSamples) m.sizeSamples.push_back(value);
        if (column == 7 && m.intervalSamples.size() < kMaxSpreadSamples)
          m.intervalSamples.push_back(value);
      }
      c.value = RoundTripShort(m.sum[column] / m.count[column]);
      c.kind = AnaCell::Mean;
    }
  }
  if (opt_.plotSel == column - 2) {
    if (currentIndex_ >= 0 && currentIndex_ + 1 < static_cast<long>(snapshot_.size())) {
      auto& fields = snapshot_[currentIndex_ + 1];
      const std::size_t f = static_cast<std::size_t>(r) + 3;
      if (fields.size() <= f) fields.resize(f + 1);
      fields[f] = c.str();
    }
    if (host_.plotPoint) {
      if (mode == 0) {
        if (column == 9 && !luaRunning_) {
          if (time > 0 && time - m.pauseOffset != 0)
            host_.plotPoint(r, time, c.number() / (time - m.pauseOffset) * 100);
        } else {
          host_.plotPoint(r, time, c.number());
        }
      } else {
        host_.plotPoint(r, time, value);
      }
    }
  }
}

void AnalysisEngine::AddPairMetric(const std::string& ip, const std::vector<std::string>& partners,
                                   double threshold, int mode, double value, int column) {
  if (opt_.matrixSelect != column - 2) return;
  const int r = FindMemberRow(ip, true);
  if (r < 1) return;
  EnsureMemberStores();
  const int rows = rowCount();
  for (const std::string& ps : partners) {
    int p = 0;
    if (!ToInt(ps, p) || p == r || p < 1 || p >= rows) continue;
    for (int k = 0; k < (column == 8 ? 2 : 1); ++k) {
      AnaCell& c = (k == 0 ? matrix_ : matrix2_)[r + 1][p + 1];
      if (c.empty()) {
        c.kind = AnaCell::Zero;
        c.value = 0;
      }
      if (mode == 0) {
        c.value = RoundTrip16(c.number() + value);
        c.kind = AnaCell::Sum;
        pairSum_[k][r][p] += value;
        pairCount_[k][r][p] += 1;
      } else if (mode == 1 && value > threshold) {
        const int n = pairCount_[k][r][p];
        c.value = RoundTripShort((value + c.number() * n) / (n + 1));
        c.kind = AnaCell::Mean;
        pairSum_[k][r][p] += value;
        pairCount_[k][r][p] = n + 1;
      }
    }
  }
}

void AnalysisEngine::AddHistogramValue(int member, double value, double time) {
  if (member < 0 || !std::isfinite(value)) return;
  if (static_cast<std::size_t>(member) >= members_.size()) members_.resize(member + 1);
  const int bucket = static_cast<int>(std::trunc(std::clamp(value, -1e9, 1e9)));
  members_[member].hist[bucket] += 1;
  histTimes_[bucket].emplace_back(member, time);
}

// ---- the run -------------------------------------------------------------------------------

void AnalysisEngine::ReadRecords(const LineStore& lines) {
  recs_.clear();
  recs_.reserve(lines.size());
  for (const std::string_view line : lines) {
    Rec r;
    std::string payload;
    ParseCaptureRecord(line, r.t, r.source, r.port, payload);
    r.suffix = PortSuffix(r.port);
    r.payload = UnescapeForAnalysis(std::move(payload));
    recs_.push_back(std::move(r));
  }
}

bool AnalysisEngine::RunAnalysis(const AnalysisInput& in, AnalysisHost host) {
  host_ = std::move(host);
  in_ = &in;
  static const LineStore kNoLines;
  const LineStore& lines = in.playData ? *in.playData : kNoLines;
  bool ok = true;
  luaRunning_ = false;
  if (host_.masterBroadcast) host_.masterBroadcast();

  bool early = true;  // failures of the stages before formatting
  try {
    Status(kAnaStatusInit);
    calcList_.assign(1, kCalcListHeader);
    if (opt_.debugVisible || opt_.debugList == 0) cacheValid_ = false;
    const bool useCache = cacheValid_;
    ReadRecords(lines);

    // Step 3: table and members.
    grid_.resize(std::max<std::size_t>(grid_.size(), 2));
    LayOutTable();
    const std::size_t rowsBefore = grid_.size();
    members_.assign(rowsBefore, Member{});
    for (int k = 0; k < 2; ++k) {
      pairSum_[k].assign(rowsBefore, std::vector<double>(rowsBefore, 0.0));
      pairCount_[k].assign(rowsBefore, std::vector<int>(rowsBefore, 0));
    }
    histTimes_.clear();
    matrix_.clear();
    matrix2_.clear();
    if (!(opt_.nameStay || useCache)) {
      grid_.assign(2, std::vector<AnaCell>(kAnaColumns));
      LayOutTable();
      for (const Rec& r : recs_) {
        if (r.suffix == 22 || r.suffix == 18) {
          const auto f = SplitComma(r.payload);
          const std::string ip = f[0];
          const std::string name = r.suffix == 22 ? (f.size() > 1 ? f[1] : "")
                                                  : (f.size() > 2 ? f[2] : "");
          RegisterMember(ip, name);
        } else if (r.source.compare(0, 4, "0.0.") != 0) {
          RegisterMember(r.source, "");
        }
      }
    } else {
      // Kept rows: only the result columns are cleared.
      for (std::size_t r = 1; r < grid_.size(); ++r)
        for (int c = 2; c < kAnaColumns; ++c) grid_[r][c] = AnaCell{};
    }
    members_.assign(grid_.size(), Member{});
    EnsureMemberStores();
    for (int r = 1; r < rowCount(); ++r) {
      for (AnaGrid* m : {&matrix_, &matrix2_}) {
        (*m)[r + 1][0] = grid_[r][0];
        (*m)[0][r + 1] = grid_[r][0];
        (*m)[r + 1][1] = grid_[r][1];
        (*m)[1][r + 1] = grid_[r][1];
      }
    }

    // Snapshot table.
    snapshot_.clear();
    snapshot_.reserve(recs_.size() + 1);
    {
      std::vector<std::string> head{"時間", "名前", "port", "データ"};
      for (int r = 1; r < rowCount(); ++r)
        head.push_back(grid_[r][1].str() + "(" + grid_[r][0].str() + ")");
      snapshot_.push_back(std::move(head));
      for (std::size_t i = 0; i < recs_.size(); ++i) {
        double t = 0;
        int port = 0;
        std::string src, payload;
        ParseCaptureRecord(lines[i], t, src, port, payload);
        const std::string name = in.memberName ? in.memberName(src) : std::string();
        snapshot_.push_back({FormatFixed(t, 0, 6), "\"" + name + "\"", std::to_string(port), "\"" + payload + "\""});
      }
    }

    if (useCache) {
      periods_ = cachedPeriods_;
      intervals_ = cachedIntervals_;
      if (opt_.debugList == 1 && host_.drawSpan)
        for (const auto& p : intervals_) host_.drawSpan(p.start, p.end, 0);
    } else {
      cacheComplete_ = false;
      periods_.clear();
      intervals_.clear();
      StageInputPeriods();
      StagePairChecks();
      StageRegisteredPairs();
      cachedPeriods_ = periods_;
      cachedIntervals_ = intervals_;
      cacheComplete_ = true;
      StageWordChk();
    }

    MainPass();
    StageEfficiency();
    Status(kAnaStatusHistogram);

    early = false;
    Status(kAnaStatusFormat);
    FormatResults();
    Status(kAnaStatusRadar);
    Status(kAnaStatusFinal);
    SelectColumns();
    Status(kAnaStatusDone);
  } catch (const std::exception&) {
    ok = false;
    if (host_.message)
      host_.message(kAnaErrorCaption, early ? kAnaErrorText : kAnaErrorTextLate, PromptIcon::Error);
    if (early) Status(kAnaStatusFailed);
  }
  currentIndex_ = -1;
  // Step 17. A run that failed before its pairing stages finished leaves no valid cache.
  cacheValid_ = cacheComplete_;
  recs_.clear();
  recs_.shrink_to_fit();
  in_ = nullptr;
  return ok;
}

// ---- main pass -----------------------------------------------------------------------------

namespace {
bool Contains(const std::vector<std::string>& v, const std::string& s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}
void Remove(std::vector<std::string>& v, const std::string& s) {
  auto it = std::find(v.begin(), v.end(), s);
  if (it != v.end()) v.erase(it);
}
std::size_t NonEmpty(const std::vector<std::string>& v) {
  return static_cast<std::size_t>(
      std::count_if(v.begin(), v.end(), [](const std::string& s) { return !s.empty(); }));
}
}  // namespace

void AnalysisEngine::MainPass() {
  Status(kAnaStatusMain);
  static const std::vector<std::string> kNone;
  std::vector<std::string>& turn = turn_;
  std::vector<std::string>& active = active_;
  std::vector<std::string>& collided = collided_;
  turn.clear();
  turnCount_.clear();
  active.clear();
  collided.clear();
  std::size_t cur = 0;
  const bool haveIntervals = !intervals_.empty();
  int lastPercent = -1;
  const std::size_t n = recs_.size();
  auto missing = [&] {
    if (host_.message) host_.message(kAnaMissingMemberCaption, kAnaMissingMemberText, PromptIcon::Information);
  };

  for (std::size_t i = 0; i < n; ++i) {
    currentIndex_ = static_cast<long>(i);
    const Rec& rec = recs_[i];
    const double t = rec.t;
    recordingLength_ = t;
    if (!haveIntervals) {
      turn.clear();
      turnCount_.clear();
      active.clear();
      collided.clear();
    }
    const std::vector<std::string>& partners = haveIntervals ? intervals_[cur].members : kNone;
    const bool inside = haveIntervals && intervals_[cur].start <= t && t <= intervals_[cur].end;
    const std::size_t partnerCount = NonEmpty(partners);
    auto metric = [&](const std::string& ip, int col, int mode, double value, bool pair) {
      AddMetric(ip, col, t, 0, mode, value);
      if (pair && inside) AddPairMetric(ip, partners, 0, mode, value, col);
    };

    if (rec.suffix == 11) {
      const std::string& raw = rec.payload;
      const std::string x = RemoveAll(RemoveAll(RemoveAll(raw, kNewLine), kEscMark), kBsMark);
      const std::string& ip = rec.source;
      const int r = FindMemberRow(ip, true);
      if (r < 0) {
        missing();
        break;
      }
      Member& m = members_[r];
      if (m.lastCommit > 0) {
        const double delta = t - m.lastCommit;
        if (delta > 0.5 && delta <= opt_.inputUpLimit) {
          metric(ip, 7, 1, delta, false);
          metric(ip, 6, 1, delta, false);
        }
        if (opt_.selMethod2 == 4) AddHistogramValue(r, delta, t);
      }
      if (t - m.lastCommit > opt_.disabledTime) m.pauseOffset += t - m.lastTyping;
      m.lastCommit = t;
      const std::string cleanInput = RemoveAll(RemoveAll(RemoveAll(m.currentInput, kNewLine), kEscMark), kBsMark);
      if (!cleanInput.empty() && !x.empty()) {
        m.currentInput.clear();
        const double d = t - m.inputStart;
        if (d > 0 && m.inputStart > 0) {
          metric(ip, 3, 1, d, true);
          if (opt_.selMethod2 == 3 && r >= 1) AddHistogramValue(r, d, t);
          if (opt_.debugList == 2 && host_.drawSpan) host_.drawSpan(m.inputStart, t, r);
          if (d > 0.5) {
            metric(ip, 9, 0, d, false);
            metric(ip, 4, 1, d, false);
          }
          const double chars = static_cast<double>(Count(x));
          const double speed = chars / d * 60;
          if (speed > 0 && speed < 1000) {
            metric(ip, 10, 1, speed, true);
            m.totalInputTime += d;
            m.totalChars += chars;
          }
          const std::string rs = std::to_string(r);
          if (Contains(partners, rs) && partnerCount >= 2) {
            // The turn list can grow long within one interval; turnCount keeps its membership
            // test constant-time (removal happens only while the list is partner-sized).
            if (turn.size() == partnerCount + 1) {
              const std::string first = turn.front();
              for (const auto& p : partners)
                if (!p.empty() && p != first) {
                  turn.push_back(p);
                  ++turnCount_[p];
                }
            }
            if (turn.size() == partnerCount && turnCount_[rs] > 0) {
              if (turn.front() != rs) metric(ip, 23, 0, 1, true);
              Remove(turn, rs);
              turn.push_back(rs);
            } else {
              turn.push_back(rs);
              ++turnCount_[rs];
            }
          }
          m.inputStart = -1;
        }
      }
      if (raw != kNewLine) metric(ip, 2, 0, 1, true);
      const std::size_t nc = Count(x);
      if (nc > 0) {
        metric(ip, 5, 1, static_cast<double>(nc), true);
        if (opt_.selMethod2 == 0 && r >= 1) AddHistogramValue(r, static_cast<double>(nc), t);
      }
      if (static_cast<long>(nc) > opt_.overCharLine) metric(ip, 11, 0, 1, true);
      metric(ip, 18, 0, static_cast<double>(nc), true);
      const std::string rs = std::to_string(r);
      if (Contains(active, rs) && turnCount_[rs] > 0) Remove(active, rs);
    } else if (rec.suffix == 23) {
      const int r = FindMemberRow(rec.source, false);
      if (r < 1) {
        missing();
        break;
      }
      if (rec.payload == "undo") metric(rec.source, 20, 0, 1, true);
      else if (rec.payload == "del") metric(rec.source, 21, 0, 1, true);
    } else if (rec.suffix == 21) {
      if (FindMemberRow(rec.source, false) < 1) {
        missing();
        break;
      }
      const std::size_t comma = rec.payload.find(',');
      const std::string k = rec.payload.substr(0, comma);
      std::string tx = comma == std::string::npos ? std::string() : rec.payload.substr(comma + 1);
      const int z = FindMemberRow(k, true);
      if (z >= 1) {  // an address that names no member (and no free row) is skipped
        Member& m = members_[z];
        const std::string prev = m.currentInput;
        const std::string zs = std::to_string(z);
        if (tx == kEscMark) {
          metric(k, 12, 0, 1, true);
          const double e = static_cast<double>(Count(prev)) + m.pendingBs;
          metric(k, 14, 0, e, true);
          metric(k, 19, 0, 1, false);
          if (opt_.selMethod2 == 1) AddHistogramValue(z, e, t);
        } else if (!tx.empty() && Utf16Length(tx) < Utf16Length(prev) && tx != kNewLine &&
                   tx != kBsMark && prev.compare(0, tx.size(), tx) == 0) {
          const long b = static_cast<long>(Count(prev)) - static_cast<long>(Count(tx));
          m.pendingBs += static_cast<int>(b);
          metric(k, 13, 0, 1, true);
          metric(k, 15, 0, static_cast<double>(b), true);
        } else if (!tx.empty() && Utf16Length(tx) < Utf16Length(prev) && tx != kNewLine &&
                   tx != kBsMark) {
          // a shorter text that is not a backspacing of prev counts nothing
        } else if (tx == kBsMark && prev != kNewLine) {
          const double e = static_cast<double>(Count(prev));
          metric(k, 13, 0, 1, true);
          metric(k, 15, 0, e, true);
          if (opt_.selMethod2 == 2) AddHistogramValue(z, e, t);
          metric(k, 19, 0, 1, false);
        } else if (m.pendingBs >= 1) {
          if (!tx.empty()) {
            if (opt_.selMethod2 == 2) AddHistogramValue(z, m.pendingBs, t);
            m.pendingBs = 0;
          } else {
            tx = prev;
          }
        }
        // Step 5.
        if (IsMarker(tx)) {
          m.currentInput.clear();
          m.inputStart = -1;
          Remove(collided, zs);
        } else {
          if (!Contains(active, zs)) active.push_back(zs);
          else CollisionCheck(z, tx, partners, inside, t);
          if (!tx.empty()) m.currentInput = tx;
        }
        // Step 6.
        if (t - m.lastTyping > opt_.disabledTime) m.inputStart = -1;
        if (!IsMarker(tx) && m.inputStart <= 0) m.inputStart = t;
        m.lastTyping = t;
      }
    }

    const int percent = n ? static_cast<int>(static_cast<double>(i) / n * 100) : 0;
    if (percent != lastPercent) {
      lastPercent = percent;
      Status(std::string(kAnaStatusMain) + " " + std::to_string(percent) + "％");
    }
    Pump();
    if (haveIntervals && t >= intervals_[cur].end && cur + 1 < intervals_.size()) {
      ++cur;
      turn.clear();
      turnCount_.clear();
      active.clear();
      collided.clear();
    }
  }
  currentIndex_ = -1;
}

}  // namespace scriv
