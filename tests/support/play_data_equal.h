/*
 * Lambdas compare the containers by size and then element by element, and a fixed chain of checks
 * goes through the members one after another. The chain stops at the first mismatch, so a later
 * difference stays hidden until the earlier one is gone. Returning a name instead of a bool lets a
 * test compare the result with an empty string and show the field in its failure text.
 */
#pragma once
// Compares two loaded play data objects field by field: the name of the first field that
// differs, or empty when every table, list and flag is the same.
#include <string>

#include "replay/play_data.h"

namespace scriv::test {

inline std::string PlayDataDifference(const PlayData& a, const PlayData& b) {
  auto sameRows = [](const KeyValueList& x, const KeyValueList& y) {
    // Equal sizes must be settled first, because the loop bounds its index by x alone and reads y
    // with it. Order counts too: the same pairs in another order are a difference.
    if (x.size() != y.size()) return false;
    for (std::size_t i = 0; i < x.size(); ++i)
      if (x.row(i).key != y.row(i).key || x.row(i).value != y.row(i).value) return false;
    return true;
  };
  auto sameTimeList = [](const TimeTable& x, const TimeTable& y) {
    if (x.size() != y.size()) return false;
    // kColumns is fixed for the type, so only the number of rows needs the size check above.
    for (std::size_t r = 0; r < x.size(); ++r)
      for (std::size_t c = 0; c < TimeTable::kColumns; ++c)
        if (x[r][c] != y[r][c]) return false;
    return true;
  };
  auto sameLineMap = [](const LineMap& x, const LineMap& y) {
    if (x.size() != y.size()) return false;
    for (std::size_t i = 0; i < x.size(); ++i)
      if (x.row(i).key != y.row(i).key || x.row(i).value != y.row(i).value) return false;
    return true;
  };
  auto sameColours = [](const std::vector<ColorRow>& x, const std::vector<ColorRow>& y) {
    if (x.size() != y.size()) return false;
    for (std::size_t i = 0; i < x.size(); ++i)
      if (x[i].ip != y[i].ip || x[i].name != y[i].name || x[i].colour != y[i].colour) return false;
    return true;
  };
  if (!(a.lines == b.lines)) return "lines";
  if (!sameRows(a.memberNames, b.memberNames)) return "memberNames";
  if (!sameTimeList(a.TimeList2, b.TimeList2)) return "TimeList2";
  if (!sameLineMap(a.InputLineList, b.InputLineList)) return "InputLineList";
  if (!sameColours(a.ColorList, b.ColorList)) return "ColorList";
  if (a.PlayPosMax != b.PlayPosMax) return "PlayPosMax";
  if (a.voiceOffset != b.voiceOffset) return "voiceOffset";
  if (a.multiChannel != b.multiChannel) return "multiChannel";
  if (a.atok != b.atok) return "atok";
  if (a.loadWarningsShown != b.loadWarningsShown) return "loadWarningsShown";
  if (a.SelectName != b.SelectName) return "SelectName";
  if (a.SelectNameChosen != b.SelectNameChosen) return "SelectNameChosen";
  if (a.JoinList != b.JoinList) return "JoinList";
  if (!sameRows(a.PropList, b.PropList)) return "PropList";
  if (!(a.PairStart == b.PairStart)) return "PairStart";
  if (!(a.PairEnd == b.PairEnd)) return "PairEnd";
  if (a.readingCache != b.readingCache) return "readingCache";
  return {};
}

}  // namespace scriv::test
