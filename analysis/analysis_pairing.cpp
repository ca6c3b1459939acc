// Input periods, pair intervals, the registered pair list, 入力効率, the proof-reading text and
// the collision check.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_map>

#include "analysis/analysis_engine.h"
#include "analysis/analysis_internal.h"
#include "analysis/count_chars.h"
#include "core/protocol.h"

namespace scriv {

using namespace ana;

namespace {

// Joins surrogate pairs, so D83D DE00 becomes U+1F600; half a pair on its own becomes U+FFFD.
// Three bytes per unit are enough for the reserve, as a pair needs four bytes for its two units.
std::string ToUtf8(const std::u16string& s) {
  std::string out;
  out.reserve(s.size() * 3);
  for (std::size_t i = 0; i < s.size(); ++i) {
    char32_t cp = s[i];
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 &&
        s[i + 1] < 0xE000) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp < 0xE000) {
      cp = 0xFFFD;
    }
    AppendUtf8(out, cp);
  }
  return out;
}

// The fraction is cut, not rounded, and the comma belongs to the result: 3725.9 gives "01:02:05,".
// StageRegisteredPairs builds its list items by joining such pieces.
std::string Hms(double t) {
  const long s = static_cast<long>(std::trunc(t));
  const long h = s / 3600, m = (s - 3600 * h) / 60, sec = s - 3600 * h - 60 * m;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%02ld:%02ld:%02ld,", h, m, sec);
  return buf;
}

}  // namespace

// Stage 4: each member's input periods, from the first typing update of a line to its commit.
void AnalysisEngine::StageInputPeriods() {
  Status(kAnaStatusPeriods);
  // Record indices grouped by address once, so that each row below walks its own records and not
  // the whole log.
  std::vector<std::vector<std::uint32_t>> bySource(addresses_.size());
  for (std::size_t i = 0; i < recs_.size(); ++i) {
    if (recs_[i].suffix == kSuffixCommitted || recs_[i].suffix == kSuffixTyping)
      bySource[recs_[i].source].push_back(static_cast<std::uint32_t>(i));
  }
  const double dt = opt_.disabledTime;
  for (int r = 1; r < rowCount(); ++r) {
    const AnaCell& ipCell = grid_[r][0];
    if (ipCell.empty()) continue;
    auto it = addressIds_.find(ipCell.str());
    if (it != addressIds_.end() && !bySource[it->second].empty()) {
      // -1 means unset: e is the end taken from a commit, s the earliest typing update reached so
      // far, l the time of the last erase mark reached.
      double e = -1, s = -1, l = -1;
      auto emit = [&] {
        // A commit with no typing before it leaves s unset and yields no period.
        if (s > 0 && e > 0) {
          const double rs = RoundTrip16(s), re = RoundTrip16(e);
          if (opt_.debugList == DebugSpans::InputPeriods && host_.drawSpan)
            host_.drawSpan(rs, re, r);
          periods_.push_back({rs, re, r});
        }
      };
      const auto& idx = bySource[it->second];
      // Walks backwards, from a commit to the typing that led to it. With dt 5, updates at 3, 10,
      // 11 and 12 and a commit at 14 give 10 to 14: s moves down to 10, and the gap of 7 before it
      // closes the period.
      for (auto k = idx.rbegin(); k != idx.rend(); ++k) {
        const Rec& rec = recs_[*k];
        const double t = rec.t;
        if (rec.suffix == kSuffixCommitted) {
          emit();
          e = t;
          s = -1;
          l = -1;
        } else if (e >= 0) {
          const std::string_view text = rec.payload();  // the text after the address
          if (text == kNewLine) {
            emit();
            // With e unset, still earlier updates are ignored until the walk reaches the previous
            // commit.
            e = s = l = -1;
          } else {
            // An update joins when it lies less than dt before the next one and, once an erase
            // mark was met, less than dt before that mark too. With dt 5 and a mark at 20, updates
            // at 18 and 16 join, but one at 15 ends the period even though 16 is near.
            const bool near = ((l - t < dt) || l <= 0) && (s - t < dt);
            if (near || s <= 0 || e <= 0) {
              s = t;
              if (text == kEscMark || text == kBsMark) l = t;
            } else {
              emit();
              e = s = l = -1;
            }
          }
        }
      }
      // The walk emits a period when it meets something earlier; the earliest one has nothing
      // before it and is emitted here.
      emit();
    }
    CheckStop();
  }
}

// Stages 5 to 8: change points, pair checks 1 and 2, merging and removal of short intervals.
void AnalysisEngine::StagePairChecks() {
  Status(kAnaStatusChangePoints);
  // The sweep below takes periods in order of start, and StageEfficiency's binary search relies on
  // the same order.
  std::stable_sort(periods_.begin(), periods_.end(),
                   [](const InputPeriod& a, const InputPeriod& b) { return a.start < b.start; });
  std::vector<double> cps;
  cps.reserve(periods_.size() * 2);
  for (const auto& p : periods_) {
    cps.push_back(p.start);
    cps.push_back(p.end);
  }
  std::sort(cps.begin(), cps.end());

  Status(kAnaStatusPairCheck1);
  {
    // Sweep over neighbouring change points; active holds the periods that cover the whole step.
    // Row 1 at 10 to 30 and row 2 at 20 to 40 give 10 to 20 with row 1, 20 to 30 with both, and 30
    // to 40 with row 2.
    std::vector<std::size_t> active;
    std::size_t next = 0;
    for (std::size_t k = 0; k + 1 < cps.size(); ++k) {
      const double c = cps[k], c2 = cps[k + 1];
      while (next < periods_.size() && periods_[next].start <= c) active.push_back(next++);
      // A period dropped here never has to come back, because c2 only grows.
      active.erase(std::remove_if(active.begin(), active.end(),
                                  [&](std::size_t a) { return periods_[a].end < c2; }),
                   active.end());
      if (active.empty()) continue;
      PairInterval pi{c, c2, {}, false};
      for (std::size_t a : active) pi.members.push_back(std::to_string(periods_[a].row));
      // Sorted as text, so "10" comes before "2". What matters is one fixed order, since the merge
      // below compares the lists as they stand.
      std::sort(pi.members.begin(), pi.members.end());
      intervals_.push_back(std::move(pi));
    }
  }

  Status(kAnaStatusPairCheck2);
  if (intervals_.size() >= 2) {
    // For each member, the start of the nearest later interval listing it among those walked so
    // far; the loop runs from back to front to have it ready.
    std::unordered_map<std::string, double> laterStart;
    for (std::size_t kk = intervals_.size() - 1; kk-- > 0;) {
      // A member with two periods meeting at a change point can be listed twice; here it is
      // handled once.
      std::vector<std::string> listed;
      for (const auto& m : intervals_[kk].members)
        if (std::find(listed.begin(), listed.end(), m) == listed.end()) listed.push_back(m);
      for (const auto& m : listed) {
        auto it = laterStart.find(m);
        if (it != laterStart.end() &&
            std::fabs(std::trunc(it->second - intervals_[kk].end)) < opt_.disabledCal) {
          // The member's pause is short enough, so it is added to each interval up to its next own
          // one. Take 0 to 20 with rows 1 and 2, 20 to 25 with row 1, 25 to 40 with both, then a
          // further interval: with disabledCal 10, row 2's gap of 5 puts it into 20 to 25 as well.
          for (std::size_t j = kk + 1; j < intervals_.size(); ++j) {
            auto& mem = intervals_[j].members;
            if (std::find(mem.begin(), mem.end(), m) != mem.end()) break;
            mem.push_back(m);
            std::sort(mem.begin(), mem.end());
          }
        }
        laterStart[m] = intervals_[kk].start;
      }
    }
  }

  Status(kAnaStatusSingle);
  {
    // Merged in place: the list of change points is the largest of the run's lists.
    std::size_t merged = 0;
    for (std::size_t i = 0; i < intervals_.size(); ++i) {
      // List neighbours with equal members become one interval, including a stretch between them
      // in which nobody typed.
      if (merged > 0 && intervals_[merged - 1].members == intervals_[i].members) {
        intervals_[merged - 1].end = intervals_[i].end;
      } else {
        if (merged != i) intervals_[merged] = std::move(intervals_[i]);
        ++merged;
      }
    }
    intervals_.resize(merged);
    // Has to follow the merge: two neighbouring pieces of 10 with the same members survive as one
    // of 20, but each alone would be removed.
    intervals_.erase(std::remove_if(intervals_.begin(), intervals_.end(),
                                    [](const PairInterval& p) { return p.end - p.start < 15; }),
                     intervals_.end());
    intervals_.shrink_to_fit();
  }
}

// Stage 9: the registered pair list, single-member intervals, TotalPairList.
void AnalysisEngine::StageRegisteredPairs() {
  if (opt_.inputPartner) {
    // With registered partners the measured intervals are discarded and rebuilt from
    // totalPairList_, whose items have the form written further down: start, end, then the
    // members.
    intervals_.clear();
    // Items carry whole seconds, so each time is moved to the first typing update strictly after
    // it, in the order of recs_.
    auto firstTypingAfter = [&](double sec, double& out) {
      for (const Rec& r : recs_)
        if (r.suffix == kSuffixTyping && r.t > sec) {
          out = r.t;
          return true;
        }
      return false;
    };
    for (const std::string& item : totalPairList_) {
      const auto f = SplitComma(item);
      if (f.size() < 3) continue;
      int h0, m0, s0, h1, m1, s1;
      if (std::sscanf(f[0].c_str(), "%d:%d:%d", &h0, &m0, &s0) != 3 ||
          std::sscanf(f[1].c_str(), "%d:%d:%d", &h1, &m1, &s1) != 3)
        continue;
      PairInterval pi{0, 0, {}, true};
      if (!firstTypingAfter(h0 * 3600.0 + m0 * 60.0 + s0, pi.start) ||
          !firstTypingAfter(h1 * 3600.0 + m1 * 60.0 + s1, pi.end))
        continue;  // no typing after that time: the item names no stretch of this log
      pi.start = RoundTripShort(pi.start);
      pi.end = RoundTripShort(pi.end);
      // Items end with a comma; skipping empty fields keeps that from adding a nameless member.
      for (std::size_t i = 2; i < f.size(); ++i)
        if (!f[i].empty()) pi.members.push_back(f[i]);
      intervals_.push_back(std::move(pi));
    }
  }
  intervals_.erase(
      std::remove_if(intervals_.begin(), intervals_.end(),
                     [](const PairInterval& p) { return !p.handMade && p.members.size() == 1; }),
      intervals_.end());
  // Only measured intervals rewrite the list; a registered list is input and stays as it is.
  if (!opt_.inputPartner) {
    std::vector<std::string> items;
    for (const auto& p : intervals_) {
      std::string s = Hms(p.start) + Hms(p.end);
      for (const auto& m : p.members) s += m + ",";
      items.push_back(std::move(s));
    }
    // Cutting to whole seconds can make items equal. Sorting brings them together for unique, and
    // the zero-padded hours put them in order of time as well.
    std::sort(items.begin(), items.end());
    items.erase(std::unique(items.begin(), items.end()), items.end());
    totalPairList_ = std::move(items);
  }
  if (opt_.debugList == DebugSpans::PairIntervals && host_.drawSpan)
    for (const auto& p : intervals_) host_.drawSpan(p.start, p.end, 0);
}

// Step 10: the proof-reading text, cut into sentences.
void AnalysisEngine::StageWordChk() {
  Status(kAnaStatusWordChk);
  // The text is replayed, not just collected: commits append to buf, and the edit records "undo"
  // and "del" take text off its end.
  std::u16string buf;
  {
    // At most every committed text, taken at once: a text growing by doubling holds up to
    // three times its length while it moves.
    std::size_t most = 0;
    for (const Rec& r : recs_)
      if (r.suffix == kSuffixCommitted) most += Utf16Length(r.payload());
    buf.reserve(most);
  }
  std::vector<std::size_t> history;  // lengths of the last five appended lines
  // Backs the view in line whenever marks had to be replaced, so it must live at least as long as
  // line.
  std::string kept;
  for (const Rec& r : recs_) {
    if (r.suffix == kSuffixCommitted) {
      std::string_view line = r.payload();
      if (line.find(kNewLine) != std::string_view::npos ||
          line.find(kEscMark) != std::string_view::npos ||
          line.find(kBsMark) != std::string_view::npos) {
        kept = RemoveAll(RemoveAll(ReplaceAll(line, kNewLine, "\r\n"), kEscMark), kBsMark);
        line = kept;
      }
      const std::u16string u = ToUtf16(line);
      buf += u;
      history.push_back(u.size());
      if (history.size() > 5) history.erase(history.begin());
    } else if (r.suffix == kSuffixEdit) {
      if (r.payload() == "undo") {
        // Only five lengths are remembered. A further undo finds none, takes len as 0 and merely
        // trims blanks and line breaks from the end.
        const std::size_t len = history.empty() ? 0 : history.back();
        if (!history.empty()) history.pop_back();
        if (buf.size() < len) {
          buf.clear();
        } else {
          buf.resize(buf.size() - len);
          while (!buf.empty() && buf.back() <= u' ') buf.pop_back();
        }
      } else if (r.payload() == "del") {
        if (buf.size() < 2)
          buf.clear();
        else
          buf.pop_back();
      }
    }
  }
  wordChk_.clear();
  std::size_t from = 0;
  for (;;) {
    std::size_t p = buf.find(u'。', from);
    if (p == std::u16string::npos) break;
    // A question mark before the full stop ends the sentence earlier: "A？B。C" gives "A？" and "B。".
    // The rest after the last full stop, here C, is not listed.
    const auto q = std::find(buf.begin() + static_cast<std::ptrdiff_t>(from),
                             buf.begin() + static_cast<std::ptrdiff_t>(p), u'？');
    if (q != buf.begin() + static_cast<std::ptrdiff_t>(p))
      p = static_cast<std::size_t>(q - buf.begin());
    // A memo line per line break of the sentence.
    const std::string sentence = ToUtf8(buf.substr(from, p + 1 - from));
    std::size_t b = 0;
    for (;;) {
      const std::size_t e = sentence.find("\r\n", b);
      wordChk_.push_back(sentence.substr(b, e == std::string::npos ? std::string::npos : e - b));
      if (e == std::string::npos) break;
      b = e + 2;
    }
    from = p + 1;
  }
}

// Stage 12: 入力効率, the share of each pair interval that each partner spent typing.
void AnalysisEngine::StageEfficiency() {
  Status(kAnaStatusEfficiency);
  // periods_ is sorted by start (stage 5, or as cached).
  for (std::size_t idx = 0; idx < intervals_.size(); ++idx) {
    const PairInterval& pi = intervals_[idx];
    const double d = pi.end - pi.start;
    if (!(d >= opt_.lowerTime)) continue;
    // Typing time per row, from periods lying wholly inside the interval. For 100 to 200, periods
    // of 110 to 130 and 150 to 180 sum to 50, an efficiency of 50; one running past 200 adds
    // nothing.
    std::unordered_map<int, double> work;
    auto it = std::lower_bound(periods_.begin(), periods_.end(), pi.start,
                               [](const InputPeriod& p, double v) { return p.start < v; });
    for (; it != periods_.end() && it->start <= pi.end; ++it)
      if (it->end <= pi.end) work[it->row] += it->end - it->start;
    for (const std::string& ms : pi.members) {
      int m = 0;
      // Members of registered pairs may be any text, so those that are not the number of a filled
      // row are passed over.
      if (!ToInt(ms, m) || m < 1 || m >= rowCount() || grid_[m][0].empty()) continue;
      const double eff = work[m] / d * 100;
      const std::string ip = grid_[m][0].str();
      AddMetric(ip, AnaColumn::InputEfficiency, static_cast<double>(idx), 0, MetricMode::Mean, eff);
      AddPairMetric(ip, pi.members, 0, MetricMode::Mean, eff, AnaColumn::InputEfficiency);
    }
    CheckStop();
  }
}

// 入力被り: readings of two active members' lines that share four characters in a row.
void AnalysisEngine::CollisionCheck(int z, std::string_view text,
                                    const std::vector<std::string>& partners, bool inside,
                                    double t) {
  if (!opt_.useCollisionCheck) return;
  const std::string zs = std::to_string(z);
  // A member already in collided_ starts no new comparison and is not counted a second time.
  if (std::find(collided_.begin(), collided_.end(), zs) != collided_.end()) return;
  if (active_.size() < 2 || Utf16Length(text) < 3) return;
  // Readings are compared rather than the typed text, so the same words match whether or not they
  // are converted yet.
  const std::u16string a = ToUtf16(Reading(std::string(text)));
  if (a.empty()) return;
  const std::vector<std::string> others = active_;
  for (const std::string& os : others) {
    int o = 0;
    if (os == zs || !ToInt(os, o) || o < 1 || o >= static_cast<int>(members_.size())) continue;
    const std::string& line = members_[o].currentInput;
    if (Utf16Length(line) < 3 || IsMarker(line)) continue;
    const std::u16string b = ToUtf16(Reading(line));
    if (b.empty()) continue;
    // Positions count from 1, which leaves 0 in fi and fj to mean that no run has started.
    std::size_t i = 1, j = 1, fi = 0, fj = 0;
    int run = 0;
    bool hit = false;
    while (i <= a.size() && j <= b.size()) {
      if (a[i - 1] == b[j - 1]) {
        // Three equal characters are behind and this is the fourth, so the readings collide.
        if (run == 3) {
          hit = true;
          break;
        }
        if (fi == 0) {
          fi = i;
          fj = j;
        }
        ++run;
        ++i;
        ++j;
      } else {
        run = 0;
        fi = fj = 0;
        // On a mismatch only the position in the longer reading advances; with equal lengths it is
        // the one in a.
        if (a.size() < b.size())
          ++j;
        else
          ++i;
      }
    }
    if (!hit) continue;
    // The run's start decides who is charged. For "abcd" against "xabcd" it is 1 in a and 2 in b,
    // so z is the target; were it later in a, the other member would be.
    const int target = fj >= fi ? z : o;
    const std::string ts = std::to_string(target);
    if (std::find(collided_.begin(), collided_.end(), ts) == collided_.end()) {
      const std::string ip = grid_[target][0].str();
      AddMetric(ip, AnaColumn::Collisions, t, 0, MetricMode::Sum, 1);
      if (inside) AddPairMetric(ip, partners, 0, MetricMode::Sum, 1, AnaColumn::Collisions);
      collided_.push_back(ts);
    }
    // The first colliding partner ends the check, even when the target had been counted before.
    return;
  }
}

}  // namespace scriv
