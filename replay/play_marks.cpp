#include "replay/play_marks.h"

#include <string>

#include "core/record_text.h"
#include "core/protocol.h"
#include "core/text.h"

namespace scriv {

namespace {
bool TimeOf(std::string_view line, double& time, int& port) {
  std::string source, payload;
  return ParseCaptureRecord(line, time, source, port, payload);
}
}  // namespace

std::string MarkLine(double time, int channelIndex, bool end, const std::string& label) {
  // "%10.13f,0.0.0.%d,%d,%s"
  return FormatFixed(time, 10, 13) + "," + HeaderSource(channelIndex) + (end ? ",1," : ",0,") +
         label;
}

bool InsertMark(LineStore& lines, double time, const std::string& line) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    double t = 0;
    int port = 0;
    if (TimeOf(lines[i], t, port) && t >= time) {
      lines.insert(i, line);
      return true;
    }
  }
  return false;
}

bool DeleteMark(LineStore& lines, double time) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    double t = 0;
    int port = -1;
    if (TimeOf(lines[i], t, port) && t >= time && (port == 0 || port == 1)) {
      lines.erase(i);
      return true;
    }
  }
  return false;
}

bool ColorSwap::Click(std::vector<ColorRow>& list, int r, int column) {
  if (r < 1 || column < 0 || column > 1 || static_cast<std::size_t>(r) >= list.size()) return false;
  const auto at = static_cast<std::size_t>(r);
  if (!pending) {
    row = at;
    cells = list[at];
    pending = true;
    return true;
  }
  if (row < list.size()) {
    list[row] = list[at];
    list[at] = cells;
  }
  pending = false;
  return true;
}

const char* SendModeHint(SendMode mode) {
  switch (mode) {
    case SendMode::Individual: return "データを個別におくります。";
    case SendMode::All: return "データを全員に送付します。（モード１）";
    case SendMode::Limited: return "データを全員に送付します。（モード２）";
  }
  return "";
}

}  // namespace scriv
