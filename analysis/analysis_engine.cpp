// RunAnalysis, member registration, the metric writers and the main pass.
#include "analysis/analysis_engine.h"

#include <algorithm>
#include <charconv>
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
    case Kind::Empty: return {};
    case Kind::Zero: return "0";
    case Kind::Sum: return FormatFixed(value, 10, 16);
    case Kind::Mean: return FormatTimeText(value);
    case Kind::Text: return text;
  }
  return {};
}

double AnaCell::number() const {
  if (kind != Kind::Text) return value;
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

double RoundTripShort(double v) {
  if (!std::isfinite(v) || v == 0) return ParseLeadingDouble(FormatTimeText(v));
  // FormatTimeText writes these 15 significant digits in its own notation: the same number.
  char buf[40];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, 14);
  return ParseLeadingDouble(std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)));
}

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

bool IsMarker(std::string_view t) { return t == kEscMark || t == kBsMark || t == kNewLine; }

std::string_view RemoveMarks(std::string_view s, std::string& buf) {
  if (s.find(kNewLine) == std::string_view::npos && s.find(kEscMark) == std::string_view::npos &&
      s.find(kBsMark) == std::string_view::npos)
    return s;
  buf = RemoveAll(RemoveAll(RemoveAll(std::string(s), kNewLine), kEscMark), kBsMark);
  return buf;
}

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
  return {"IPアドレス",
          "名前",
          "送信回数",
          "平均入力[秒]",
          "入力ﾊﾞﾗﾂｷ[秒]",
          "字平均[" + u + "]",
          "表出平均[秒]",
          "表出ﾊﾞﾗﾂｷ[秒]",
          "入力効率(%)",
          "作業比率[%]",
          "入文 " + u + "/分",
          "字数超過[回]",
          "消去[ESC]",
          "消去[BS]",
          "消字[ESC/" + u + "]",
          "消字[BS/" + u + "]",
          "総消字[" + u + "]",
          "消字率[%]",
          "総送字[" + u + "]",
          "全消[回]",
          "引戻Undo[回]",
          "引戻del[回]",
          "入力被り[回]",
          "交代乱れ[回]"};
}

int AnalysisEngine::FindMemberRow(const std::string& ip, bool allowFree) const {
  for (int r = 1; r < rowCount(); ++r) {
    const AnaCell& c = grid_[r][0];
    if (c.kind == AnaCell::Kind::Text && c.text == ip) return r;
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
  if (!snap_.laidOut) return out;
  out.reserve(snap_.records + 1);
  {
    std::string s;
    for (std::size_t i = 0; i < snap_.head.size(); ++i) {
      if (i) s += ',';
      s += snap_.head[i];
    }
    out.push_back(std::move(s));
  }
  static const LineStore kNoLines;
  const LineStore& lines = snap_.lines ? *snap_.lines : kNoLines;
  std::vector<std::string> extra;  // fields 4.. of one line
  std::size_t w = 0;
  const auto& writes = snap_.writes;
  std::string source, payload;
  for (std::size_t i = 0; i < snap_.records && i < lines.size(); ++i) {
    double time = 0;
    int port = 0;
    source.clear();
    payload.clear();
    ParseCaptureRecord(lines[i], time, source, port, payload);
    const auto name = snap_.names.find(source);
    std::string s = FormatFixed(time, 0, 6);
    s += ",\"";
    if (name != snap_.names.end()) s += name->second;
    s += "\",";
    s += std::to_string(port);
    s += ",\"";
    s += payload;
    s += '"';
    extra.clear();
    for (; w < writes.size() && writes[w].record == i; ++w) {
      const SnapWrite& sw = writes[w];
      const std::size_t k = sw.field - 4;
      if (extra.size() <= k) extra.resize(k + 1);
      AnaCell c;
      c.kind = sw.kind;
      c.value = sw.value;
      if (sw.text >= 0) c.text = snap_.texts[static_cast<std::size_t>(sw.text)];
      extra[k] = c.str();
    }
    for (const std::string& f : extra) {
      s += ',';
      s += f;
    }
    out.push_back(std::move(s));
  }
  return out;
}

std::size_t AnalysisEngine::Count(std::string_view s) const {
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

void AnalysisEngine::AddMetric(const std::string& ip, AnaColumn column, double time,
                               double threshold, MetricMode mode, double value) {
  const int r = FindMemberRow(ip, true);
  const int col = static_cast<int>(column);
  if (r < 0 || col < 0 || col >= static_cast<int>(grid_[r].size())) return;
  EnsureMemberStores();
  AddMetricAt(r, ip, column, time, threshold, mode, value);
}

void AnalysisEngine::AddMetricAt(int r, const std::string& ip, AnaColumn column, double time,
                                 double threshold, MetricMode mode, double value) {
  const int col = static_cast<int>(column);
  if (r < 0 || col < 0 || col >= static_cast<int>(grid_[r].size())) return;
  AnaCell& c = grid_[r][col];
  if (c.empty()) {
    c.kind = AnaCell::Kind::Zero;
    c.value = 0;
  }
  if (opt_.debugVisible) {
    calcList_.push_back(FormatFixed(time, 0, 6) + "," + ip + "," + std::to_string(col) + "," +
                        FormatFixed(value, 0, 6));
  }
  Member& m = members_[r];
  if (mode == MetricMode::Sum) {
    c.value = RoundTrip16(c.number() + value);
    c.kind = AnaCell::Kind::Sum;
  } else if (mode == MetricMode::Mean) {
    if (value > threshold && col < kAnaColumns) {
      m.sum[col] += value;
      m.count[col] += 1;
      if (!luaRunning_) {
        if (column == AnaColumn::LineChars && m.sizeSamples.size() < kMaxSpreadSamples)
          m.sizeSamples.push_back(value);
        if (column == AnaColumn::ShowSpread && m.intervalSamples.size() < kMaxSpreadSamples)
          m.intervalSamples.push_back(value);
      }
      c.value = RoundTripShort(m.sum[col] / m.count[col]);
      c.kind = AnaCell::Kind::Mean;
    }
  }
  if (opt_.plotColumn == column) {
    if (currentIndex_ >= 0 && static_cast<std::size_t>(currentIndex_) < snap_.records) {
      std::int32_t text = -1;
      if (c.kind == AnaCell::Kind::Text) {
        text = static_cast<std::int32_t>(snap_.texts.size());
        snap_.texts.push_back(c.text);
      }
      snap_.writes.push_back({static_cast<std::uint32_t>(currentIndex_),
                              static_cast<std::uint32_t>(r) + 3, c.value, text, c.kind});
    }
    if (host_.plotPoint) {
      if (mode == MetricMode::Sum) {
        if (column == AnaColumn::WorkRatio && !luaRunning_) {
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
                                   double threshold, MetricMode mode, double value,
                                   AnaColumn column) {
  if (host_.pairMetric) {
    const int row = FindMemberRow(ip, true);
    if (row >= 1) host_.pairMetric(row, partners, threshold, mode, value, column);
  }
  if (opt_.matrixColumn != column) return;
  const int r = FindMemberRow(ip, true);
  if (r < 1) return;
  EnsureMemberStores();
  for (const std::string& ps : partners) {
    int p = 0;
    if (ToInt(ps, p)) AddPairCell(r, p, threshold, mode, value, column);
  }
}

void AnalysisEngine::AddPairMetricAt(int row, const std::vector<std::string>& partners,
                                     const std::vector<int>& partnerRows, double threshold,
                                     MetricMode mode, double value, AnaColumn column) {
  if (row < 1) return;
  if (host_.pairMetric) host_.pairMetric(row, partners, threshold, mode, value, column);
  if (opt_.matrixColumn != column) return;
  for (const int p : partnerRows) AddPairCell(row, p, threshold, mode, value, column);
}

void AnalysisEngine::AddPairCell(int r, int p, double threshold, MetricMode mode, double value,
                                 AnaColumn column) {
  if (p == r || p < 1 || p >= rowCount()) return;
  for (int k = 0; k < (column == AnaColumn::InputEfficiency ? 2 : 1); ++k) {
    AnaCell& c = (k == 0 ? matrix_ : matrix2_)[r + 1][p + 1];
    if (c.empty()) {
      c.kind = AnaCell::Kind::Zero;
      c.value = 0;
    }
    if (mode == MetricMode::Sum) {
      c.value = RoundTrip16(c.number() + value);
      c.kind = AnaCell::Kind::Sum;
      pairSum_[k][r][p] += value;
      pairCount_[k][r][p] += 1;
    } else if (mode == MetricMode::Mean && value > threshold) {
      const int n = pairCount_[k][r][p];
      c.value = RoundTripShort((value + c.number() * n) / (n + 1));
      c.kind = AnaCell::Kind::Mean;
      pairSum_[k][r][p] += value;
      pairCount_[k][r][p] = n + 1;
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

std::uint32_t AnalysisEngine::AddressId(std::string_view address) {
  addressKey_.assign(address);
  const auto it = addressIds_.find(addressKey_);
  if (it != addressIds_.end()) return it->second;
  const auto id = static_cast<std::uint32_t>(addresses_.size());
  addresses_.push_back(addressKey_);
  addressIds_.emplace(addressKey_, id);
  return id;
}

std::string_view AnalysisEngine::KeepText(std::string_view s) {
  if (s.empty()) return {};
  if (textCapacity_ - textUsed_ < s.size()) {
    textCapacity_ = std::max<std::size_t>(s.size(), std::size_t{1} << 20);
    textBlocks_.push_back(std::make_unique<char[]>(textCapacity_));
    textUsed_ = 0;
  }
  char* p = textBlocks_.back().get() + textUsed_;
  std::copy(s.begin(), s.end(), p);
  textUsed_ += s.size();
  return {p, s.size()};
}

std::string_view AnalysisEngine::KeepRecordText(std::string_view s) {
  const std::string_view last = lastKept_;
  if (s.size() <= last.size() && last.compare(0, s.size(), s) == 0) return last.substr(0, s.size());
  // When s begins with last (and so is longer) and last ends the text kept, s's new end is
  // written after it (grow is only read then).
  const std::size_t grow = s.size() - last.size();
  if (!last.empty() && s.compare(0, last.size(), last) == 0 && !textBlocks_.empty() &&
      last.data() + last.size() == textBlocks_.back().get() + textUsed_ &&
      textCapacity_ - textUsed_ >= grow) {
    std::copy(s.begin() + static_cast<std::ptrdiff_t>(last.size()), s.end(),
              textBlocks_.back().get() + textUsed_);
    textUsed_ += grow;
    lastKept_ = {last.data(), s.size()};
    return lastKept_;
  }
  lastKept_ = KeepText(s);
  return lastKept_;
}

void AnalysisEngine::ClearRecords() {
  recs_.clear();
  addresses_.clear();
  addresses_.shrink_to_fit();
  addressIds_.clear();
  textBlocks_.clear();
  textBlocks_.shrink_to_fit();
  textUsed_ = textCapacity_ = 0;
  lastKept_ = {};
}

void AnalysisEngine::ReadRecords(const LineStore& lines, LineStore* drain) {
  ClearRecords();
  std::string source, payload, unescaped;
  constexpr std::string_view kComma = "@[CM]@";
  auto read = [&](std::string_view line) {
    Rec r;
    int port = 0;
    source.clear();
    payload.clear();
    ParseCaptureRecord(line, r.t, source, port, payload);
    r.suffix = PortSuffix(port);
    r.source = AddressId(source);
    // The payload is the line's tail: the records view it where unescaping leaves it alone.
    const std::string_view raw = line.substr(line.size() - payload.size());
    const std::size_t at = raw.find("@[");
    std::string_view text = raw;
    bool viewsLine = true;  // text is part of line
    if (r.suffix == kSuffixTyping) {
      // "typist address,text". With no escape but one "@[CM]@" (and no comma before it) the
      // unescaped payload is the two raw parts joined by a comma.
      std::string_view typist;
      if (at == std::string_view::npos) {
        const std::size_t comma = raw.find(',');
        typist = raw.substr(0, comma);
        text = comma == std::string_view::npos ? std::string_view() : raw.substr(comma + 1);
      } else if (raw.compare(at, kComma.size(), kComma) == 0 &&
                 raw.find("@[", at + 1) == std::string_view::npos &&
                 raw.substr(0, at).find(',') == std::string_view::npos) {
        typist = raw.substr(0, at);
        text = raw.substr(at + kComma.size());
      } else {
        unescaped = UnescapeForAnalysis(std::string(raw));
        const std::string_view u = KeepText(unescaped);
        const std::size_t comma = u.find(',');
        typist = u.substr(0, comma);
        text = comma == std::string_view::npos ? std::string_view() : u.substr(comma + 1);
        viewsLine = false;
      }
      r.typist = AddressId(typist);
    } else if (at != std::string_view::npos) {
      unescaped = UnescapeForAnalysis(std::string(raw));
      text = KeepText(unescaped);
      viewsLine = false;
    }
    // A list that is emptied keeps nothing: the record's text is copied (the line break that
    // follows every commit is the constant's).
    if (drain && viewsLine)
      text = text == kNewLine ? std::string_view(kNewLine) : KeepRecordText(text);
    r.text = text.data();
    r.size = static_cast<std::uint32_t>(text.size());
    recs_.push_back(r);
  };
  if (drain) {
    drain->Drain(read);
  } else {
    for (std::size_t i = 0; i < lines.size(); ++i) read(lines[i]);
  }
}

namespace {
// Thrown by CheckStop; caught by Run only.
struct RunCancelled {};
// Header, mark and reading records come from this program's own pseudo sources ("0.0.0.c",
// "0.0.1.c"); no source under "0.0." is a typist.
constexpr std::string_view kPseudoSourcePrefix = kHeaderSourcePrefix.substr(0, 4);
static_assert(kReadingSourcePrefix.starts_with(kPseudoSourcePrefix));
}  // namespace

void AnalysisEngine::CheckStop() const {
  if (host_.stop.stop_requested()) throw RunCancelled{};
}

std::unique_ptr<AnalysisEngine> AnalysisEngine::CloneForRun() const {
  auto next = std::make_unique<AnalysisEngine>();
  next->opt_ = opt_;
  next->grid_ = grid_;  // NameStay and a valid cache keep the rows
  next->periods_ = periods_;
  next->intervals_ = intervals_;
  next->cachedPeriods_ = cachedPeriods_;
  next->cachedIntervals_ = cachedIntervals_;
  next->cacheValid_ = cacheValid_;
  next->cacheComplete_ = cacheComplete_;
  next->totalPairList_ = totalPairList_;
  next->wordChk_ = wordChk_;  // a run from the cache keeps the proof-reading text
  next->recordingLength_ = recordingLength_;
  next->luaRunning_ = luaRunning_;
  next->EnsureMemberStores();
  return next;
}

// Step 3 of a run: the table laid out, the member rows rebuilt from the records (kept, with
// their result columns cleared, when keepRows), the member stores, the matrices' headers and
// the start of the snapshot table.
void AnalysisEngine::LayOutMembers(const LineStore& lines, bool keepRows) {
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
  if (!keepRows) {
    grid_.assign(2, std::vector<AnaCell>(kAnaColumns));
    LayOutTable();
    // Members in order of appearance: announced ones (join, member search) under their
    // announced name, every other real source without one. Registering an address again
    // without a name changes nothing, so each source is registered once.
    std::vector<char> registered(addresses_.size(), 0);
    for (const Rec& rec : recs_) {
      if (rec.suffix == kSuffixJoin || rec.suffix == kSuffixMemberSearch) {
        const auto fields = SplitComma(std::string(rec.payload()));
        const std::string ip = fields[0];
        const std::string name = rec.suffix == kSuffixJoin ? (fields.size() > 1 ? fields[1] : "")
                                                           : (fields.size() > 2 ? fields[2] : "");
        RegisterMember(ip, name);
      } else if (!registered[rec.source]) {
        registered[rec.source] = 1;
        const std::string& source = addresses_[rec.source];
        if (!source.starts_with(kPseudoSourcePrefix)) RegisterMember(source, "");
      }
    }
  } else {
    // Kept rows: only the result columns are cleared.
    for (std::size_t row = 1; row < grid_.size(); ++row)
      for (std::size_t col = Col(AnaColumn::Sends); col < static_cast<std::size_t>(kAnaColumns);
           ++col)
        grid_[row][col] = AnaCell{};
  }
  members_.assign(grid_.size(), Member{});
  EnsureMemberStores();
  for (int row = 1; row < rowCount(); ++row) {
    for (AnaGrid* m : {&matrix_, &matrix2_}) {
      (*m)[row + 1][0] = grid_[row][0];
      (*m)[0][row + 1] = grid_[row][0];
      (*m)[row + 1][1] = grid_[row][1];
      (*m)[1][row + 1] = grid_[row][1];
    }
  }

  // Snapshot table: the head now, the lines on demand (snapshotLines).
  snap_ = Snapshot{};
  snap_.laidOut = true;
  snap_.head = {"時間", "名前", "port", "データ"};
  for (int row = 1; row < rowCount(); ++row)
    snap_.head.push_back(grid_[row][1].str() + "(" + grid_[row][0].str() + ")");
  snap_.records = oneShot_ ? 0 : recs_.size();
  if (oneShot_) {
    // no lines: the run writes no cells
  } else if (in_ && in_->playDataOwner && in_->playData == &lines) {
    snap_.owner = in_->playDataOwner;
    snap_.lines = &lines;
  } else {
    auto copy = std::make_shared<const LineStore>(lines);
    snap_.lines = copy.get();
    snap_.owner = std::move(copy);
  }
  std::vector<char> named(addresses_.size(), 0);
  for (const Rec& rec : recs_) {
    if (named[rec.source]) continue;
    named[rec.source] = 1;
    const std::string& source = addresses_[rec.source];
    snap_.names.emplace(source, in_ && in_->memberName ? in_->memberName(source) : std::string());
  }
}

// ---- the Lua analysis ----------------------------------------------------------------------

void AnalysisEngine::BeginLuaRun(const AnalysisInput& in, AnalysisHost host) {
  luaIn_ = in;
  in_ = &luaIn_;
  host_ = std::move(host);
  luaRunning_ = true;
  currentIndex_ = -1;
  static const LineStore kNoLines;
  ReadRecords(in.playData ? *in.playData : kNoLines);
  if (!opt_.nameStay) cacheValid_ = false;
  LuaDataInit();
}

void AnalysisEngine::LuaDataInit() {
  if (!luaRunning_) return;
  static const LineStore kNoLines;
  LayOutMembers(luaIn_.playData ? *luaIn_.playData : kNoLines, opt_.nameStay);
}

void AnalysisEngine::EndLuaRun() {
  luaRunning_ = false;
  ClearRecords();
  in_ = nullptr;
  luaIn_ = {};
  host_ = {};
}

void AnalysisEngine::InitMatrices() {
  const std::size_t rows = grid_.size();
  for (int k = 0; k < 2; ++k) {
    pairSum_[k].assign(rows, std::vector<double>(rows, 0.0));
    pairCount_[k].assign(rows, std::vector<int>(rows, 0));
  }
  matrix_.clear();
  matrix2_.clear();
  EnsureMemberStores();
  for (int row = 1; row < rowCount(); ++row)
    for (AnaGrid* m : {&matrix_, &matrix2_}) {
      (*m)[row + 1][0] = grid_[row][0];
      (*m)[0][row + 1] = grid_[row][0];
      (*m)[row + 1][1] = grid_[row][1];
      (*m)[1][row + 1] = grid_[row][1];
    }
}

void AnalysisEngine::SetCellText(int row, int col, std::string text) {
  if (row < 0 || row >= rowCount() || col < 0 || col >= static_cast<int>(grid_[row].size())) return;
  grid_[row][col].setText(std::move(text));
}

void AnalysisEngine::SetColumnCount(int count) {
  count = std::clamp(count, 2, kAnaColumns);
  for (auto& row : grid_) row.resize(static_cast<std::size_t>(count));
}

void AnalysisEngine::SwapMemberRows(int a, int b) {
  if (a == b || a < 1 || b < 1 || a >= rowCount() || b >= rowCount()) return;
  std::swap(grid_[a], grid_[b]);
  EnsureMemberStores();
  std::swap(members_[a], members_[b]);
  const std::string as = std::to_string(a), bs = std::to_string(b);
  for (auto* list : {&periods_, &cachedPeriods_})
    for (InputPeriod& p : *list) p.row = p.row == a ? b : p.row == b ? a : p.row;
  for (auto* list : {&intervals_, &cachedIntervals_})
    for (PairInterval& p : *list)
      for (std::string& m : p.members) m = m == as ? bs : m == bs ? as : m;
}

AnalysisOutcome AnalysisEngine::Run(const AnalysisInput& in, AnalysisHost host) {
  host_ = std::move(host);
  in_ = &in;
  static const LineStore kNoLines;
  oneShot_ = in.disposablePlayData != nullptr;
  const LineStore& lines = oneShot_ ? *in.disposablePlayData
                           : in.playData ? *in.playData
                                         : kNoLines;
  AnalysisOutcome outcome = AnalysisOutcome::Done;
  luaRunning_ = false;
  if (host_.masterBroadcast) host_.masterBroadcast();

  bool early = true;  // failures of the stages before formatting
  try {
    CheckStop();
    Status(kAnaStatusInit);
    calcList_.assign(1, kCalcListHeader);
    if (opt_.debugVisible || opt_.debugList == DebugSpans::InputPeriods) cacheValid_ = false;
    const bool useCache = cacheValid_;
    ReadRecords(lines, in.disposablePlayData);
    CheckStop();

    LayOutMembers(lines, opt_.nameStay || useCache);
    CheckStop();

    if (useCache) {
      periods_ = cachedPeriods_;
      intervals_ = cachedIntervals_;
      if (opt_.debugList == DebugSpans::PairIntervals && host_.drawSpan)
        for (const auto& p : intervals_) host_.drawSpan(p.start, p.end, 0);
    } else {
      cacheComplete_ = false;
      periods_.clear();
      intervals_.clear();
      StageInputPeriods();
      CheckStop();
      StagePairChecks();
      CheckStop();
      StageRegisteredPairs();
      if (!oneShot_) {
        cachedPeriods_ = periods_;
        cachedIntervals_ = intervals_;
      }
      cacheComplete_ = true;
      StageWordChk();
    }
    CheckStop();

    MainPass();
    StageEfficiency();
    CheckStop();
    Status(kAnaStatusHistogram);

    early = false;
    Status(kAnaStatusFormat);
    FormatResults();
    Status(kAnaStatusRadar);
    Status(kAnaStatusFinal);
    SelectColumns();
    Status(kAnaStatusDone);
  } catch (const RunCancelled&) {
    outcome = AnalysisOutcome::Cancelled;
  } catch (const std::exception&) {
    outcome = AnalysisOutcome::Failed;
    if (host_.message)
      host_.message(kAnaErrorCaption, early ? kAnaErrorText : kAnaErrorTextLate, PromptIcon::Error);
    if (early) Status(kAnaStatusFailed);
  }
  currentIndex_ = -1;
  // Step 17. A run that failed before its pairing stages finished leaves no valid cache.
  cacheValid_ = cacheComplete_ && !oneShot_;
  oneShot_ = false;
  ClearRecords();
  in_ = nullptr;
  host_ = {};
  return outcome;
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
  std::size_t interval = 0;  // the pair interval the records are in (or before)
  const bool haveIntervals = !intervals_.empty();
  int lastPercent = -1;
  const std::size_t recordCount = recs_.size();
  auto missing = [&] {
    if (host_.message)
      host_.message(kAnaMissingMemberCaption, kAnaMissingMemberText, PromptIcon::Information);
  };
  // The member table's addresses stay as they are during the pass: each address's row is
  // looked up once, as FindMemberRow(ip, true) and FindMemberRow(ip, false) give it.
  EnsureMemberStores();
  std::vector<int> rowOf(addresses_.size()), memberRowOf(addresses_.size());
  for (std::size_t id = 0; id < addresses_.size(); ++id) {
    rowOf[id] = FindMemberRow(addresses_[id], true);
    memberRowOf[id] = FindMemberRow(addresses_[id], false);
  }
  // The partners of the current pair interval, as numbers (0 where an item is not one).
  std::size_t partnersOf = static_cast<std::size_t>(-1);
  std::vector<int> partnerRows;
  std::size_t partnerCount = 0;
  std::string committedBuf, cleanBuf;

  for (std::size_t index = 0; index < recordCount; ++index) {
    if (index % kProgressInterval == 0) {
      if (host_.progress) host_.progress(index, recordCount);
      CheckStop();
    }
    currentIndex_ = static_cast<long>(index);
    const Rec& rec = recs_[index];
    const double time = rec.t;
    recordingLength_ = time;
    if (!haveIntervals) {
      turn.clear();
      turnCount_.clear();
      active.clear();
      collided.clear();
    }
    const std::vector<std::string>& partners = haveIntervals ? intervals_[interval].members : kNone;
    const bool inside =
        haveIntervals && intervals_[interval].start <= time && time <= intervals_[interval].end;
    if (partnersOf != interval) {
      partnersOf = interval;
      partnerRows.clear();
      for (const std::string& ps : partners) {
        int p = 0;
        partnerRows.push_back(ToInt(ps, p) ? p : 0);
      }
      partnerCount = NonEmpty(partners);
    }
    // Adds to the member's cell and, inside a pair interval, to the pair matrix.
    auto metric = [&](std::uint32_t ip, AnaColumn column, MetricMode mode, double value,
                      bool pair) {
      AddMetricAt(rowOf[ip], addresses_[ip], column, time, 0, mode, value);
      if (pair && inside) AddPairMetricAt(rowOf[ip], partners, partnerRows, 0, mode, value, column);
    };
    auto histogram = [&](HistogramUnit unit, int row, double value) {
      if (opt_.histogramUnit == unit) AddHistogramValue(row, value, time);
    };

    if (rec.suffix == kSuffixCommitted) {
      const std::string_view raw = rec.payload();
      const std::string_view committed = RemoveMarks(raw, committedBuf);
      const std::uint32_t ip = rec.source;
      const int row = rowOf[ip];
      if (row < 0) {
        missing();
        break;
      }
      Member& member = members_[row];
      if (member.lastCommit > 0) {
        const double sinceCommit = time - member.lastCommit;
        if (sinceCommit > 0.5 && sinceCommit <= opt_.inputUpLimit) {
          metric(ip, AnaColumn::ShowSpread, MetricMode::Mean, sinceCommit, false);
          metric(ip, AnaColumn::ShowInterval, MetricMode::Mean, sinceCommit, false);
        }
        histogram(HistogramUnit::ShowInterval, row, sinceCommit);
      }
      if (time - member.lastCommit > opt_.disabledTime)
        member.pauseOffset += time - member.lastTyping;
      member.lastCommit = time;
      const bool haveInput = !RemoveMarks(member.currentInput, cleanBuf).empty();
      if (haveInput && !committed.empty()) {
        member.currentInput.clear();
        const double inputTime = time - member.inputStart;
        if (inputTime > 0 && member.inputStart > 0) {
          metric(ip, AnaColumn::InputTime, MetricMode::Mean, inputTime, true);
          if (row >= 1) histogram(HistogramUnit::InputTime, row, inputTime);
          if (opt_.debugList == DebugSpans::InputSpans && host_.drawSpan)
            host_.drawSpan(member.inputStart, time, row);
          if (inputTime > 0.5) {
            metric(ip, AnaColumn::WorkRatio, MetricMode::Sum, inputTime, false);
            metric(ip, AnaColumn::InputSpread, MetricMode::Mean, inputTime, false);
          }
          const double chars = static_cast<double>(Count(committed));
          const double speed = chars / inputTime * 60;
          if (speed > 0 && speed < 1000) {
            metric(ip, AnaColumn::InputSpeed, MetricMode::Mean, speed, true);
            member.totalInputTime += inputTime;
            member.totalChars += chars;
          }
          const std::string rowText = std::to_string(row);
          if (Contains(partners, rowText) && partnerCount >= 2) {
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
            if (turn.size() == partnerCount && turnCount_[rowText] > 0) {
              if (turn.front() != rowText)
                metric(ip, AnaColumn::TurnBreaks, MetricMode::Sum, 1, true);
              Remove(turn, rowText);
              turn.push_back(rowText);
            } else {
              turn.push_back(rowText);
              ++turnCount_[rowText];
            }
          }
          member.inputStart = -1;
        }
      }
      if (raw != kNewLine) metric(ip, AnaColumn::Sends, MetricMode::Sum, 1, true);
      const std::size_t charCount = Count(committed);
      if (charCount > 0) {
        metric(ip, AnaColumn::LineChars, MetricMode::Mean, static_cast<double>(charCount), true);
        if (row >= 1) histogram(HistogramUnit::SentChars, row, static_cast<double>(charCount));
      }
      if (static_cast<long>(charCount) > opt_.overCharLine)
        metric(ip, AnaColumn::OverLength, MetricMode::Sum, 1, true);
      metric(ip, AnaColumn::SentChars, MetricMode::Sum, static_cast<double>(charCount), true);
      const std::string rowText = std::to_string(row);
      if (Contains(active, rowText) && turnCount_[rowText] > 0) Remove(active, rowText);
    } else if (rec.suffix == kSuffixEdit) {
      if (memberRowOf[rec.source] < 1) {
        missing();
        break;
      }
      if (rec.payload() == "undo")
        metric(rec.source, AnaColumn::UndoRecalls, MetricMode::Sum, 1, true);
      else if (rec.payload() == "del")
        metric(rec.source, AnaColumn::DelRecalls, MetricMode::Sum, 1, true);
    } else if (rec.suffix == kSuffixTyping) {
      if (memberRowOf[rec.source] < 1) {
        missing();
        break;
      }
      // "typist address,text": the text the typist's input line holds now.
      const std::uint32_t typist = rec.typist;
      std::string_view typed = rec.payload();
      const int typistRow = rowOf[typist];
      if (typistRow >= 1) {  // an address that names no member (and no free row) is skipped
        Member& member = members_[typistRow];
        const std::string& previous = member.currentInput;  // changed only at step 5
        const std::string typistRowText = std::to_string(typistRow);
        if (typed == kEscMark) {
          metric(typist, AnaColumn::EscErases, MetricMode::Sum, 1, true);
          const double erased = static_cast<double>(Count(previous)) + member.pendingBs;
          metric(typist, AnaColumn::EscErasedChars, MetricMode::Sum, erased, true);
          metric(typist, AnaColumn::ClearAll, MetricMode::Sum, 1, false);
          histogram(HistogramUnit::EscErasedChars, typistRow, erased);
        } else if (!typed.empty() && Utf16Length(typed) < Utf16Length(previous) &&
                   typed != kNewLine && typed != kBsMark &&
                   previous.compare(0, typed.size(), typed) == 0) {
          const long backspaced =
              static_cast<long>(Count(previous)) - static_cast<long>(Count(typed));
          member.pendingBs += static_cast<int>(backspaced);
          metric(typist, AnaColumn::BsErases, MetricMode::Sum, 1, true);
          metric(typist, AnaColumn::BsErasedChars, MetricMode::Sum, static_cast<double>(backspaced),
                 true);
        } else if (!typed.empty() && Utf16Length(typed) < Utf16Length(previous) &&
                   typed != kNewLine && typed != kBsMark) {
          // a shorter text that is not a backspacing of previous counts nothing
        } else if (typed == kBsMark && previous != kNewLine) {
          const double erased = static_cast<double>(Count(previous));
          metric(typist, AnaColumn::BsErases, MetricMode::Sum, 1, true);
          metric(typist, AnaColumn::BsErasedChars, MetricMode::Sum, erased, true);
          histogram(HistogramUnit::BsErasedChars, typistRow, erased);
          metric(typist, AnaColumn::ClearAll, MetricMode::Sum, 1, false);
        } else if (member.pendingBs >= 1) {
          if (!typed.empty()) {
            histogram(HistogramUnit::BsErasedChars, typistRow, member.pendingBs);
            member.pendingBs = 0;
          } else {
            typed = previous;
          }
        }
        // Step 5.
        const bool marker = IsMarker(typed);
        if (marker) {
          member.currentInput.clear();
          member.inputStart = -1;
          Remove(collided, typistRowText);
        } else {
          if (!Contains(active, typistRowText))
            active.push_back(typistRowText);
          else
            CollisionCheck(typistRow, typed, partners, inside, time);
          if (!typed.empty() && typed.data() != member.currentInput.data())
            member.currentInput.assign(typed);
        }
        // Step 6.
        if (time - member.lastTyping > opt_.disabledTime) member.inputStart = -1;
        if (!marker && member.inputStart <= 0) member.inputStart = time;
        member.lastTyping = time;
      }
    }

    const int percent =
        recordCount ? static_cast<int>(static_cast<double>(index) / recordCount * 100) : 0;
    if (percent != lastPercent) {
      lastPercent = percent;
      Status(std::string(kAnaStatusMain) + " " + std::to_string(percent) + "％");
    }
    if (haveIntervals && time >= intervals_[interval].end && interval + 1 < intervals_.size()) {
      ++interval;
      turn.clear();
      turnCount_.clear();
      active.clear();
      collided.clear();
    }
  }
  currentIndex_ = -1;
  if (host_.progress) host_.progress(recordCount, recordCount);
}

}  // namespace scriv
