#pragma once
// The timeline view's model: lanes (one per typist), the ticks and characters of every record,
// the geometry of lanes and time, and the click that moves the replay. No drawing here: the
// window paints what this lists, and only the part that is in view.
#include <cstddef>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/line_store.h"

namespace scriv {

struct PlayData;

namespace timeline {

// Layout constants of the view.
inline constexpr int kNameColumnWidth = 100;
inline constexpr int kLaneHeight = 30;
inline constexpr int kTopMargin = 20;
inline constexpr int kGap = 1;
inline constexpr int kNameOffset = 2;
inline constexpr int kMaxLanes = 120;  // members beyond these are not drawn
inline constexpr int kMinZoom = 1;
inline constexpr int kMaxZoom = 300;
inline constexpr int kDefaultZoom = 10;

// y of the line above lane r (21 for lane 0), of its top and bottom.
constexpr int LaneLineY(int r) { return kTopMargin + kGap + (kLaneHeight + kGap) * r; }
constexpr int LaneTop(int r) { return LaneLineY(r) + 1; }
constexpr int LaneBottom(int r) { return LaneLineY(r + 1); }
// Height of the chart and of the name column for that many lanes (at least one).
constexpr int ChartHeight(int lanes) {
  return (kLaneHeight + kGap) * (lanes < 1 ? 1 : lanes) + kTopMargin + 2;
}
// x of time t at p pixels per second.
long long TimeX(double t, int p);
// Pen width of a sent line: p div 2 within 1..5.
int SentPenWidth(int p);
// Width of the chart: the replay length (whole seconds) times p.
long long ChartWidth(int playPosMax, int p);

// One lane: the member's address and name.
struct Lane {
  std::string ip;
  std::string name;
};

enum class TickKind : unsigned char {
  Input,  // a typing update (green)
  Erase,  // an erasing typing update or characters taken back (purple)
  Sent,   // a committed line (blue, width SentPenWidth)
};

// One tick of a lane, with the characters it may write.
struct Tick {
  double t = 0;
  int lane = 0;
  TickKind kind = TickKind::Input;
  // Characters written when DrawCap shows the input characters (centred on x), or the committed
  // text when it shows the output characters (from x on). Empty: nothing written.
  std::string text;
};

// The whole chart as records give it, independent of the zoom. Ticks are in record order;
// byTime is their order by time (for drawing only the part in view).
struct Model {
  std::vector<Lane> lanes;  // at least one lane is drawn even when this is empty
  std::vector<Tick> ticks;
  std::vector<std::size_t> byTime;
  int playPosMax = 0;
  int laneCount() const { return lanes.empty() ? 1 : static_cast<int>(lanes.size()); }
  // Ticks whose x lies within [x0, x1] (plus margin pixels either side for written text), as
  // a range of byTime.
  std::pair<std::size_t, std::size_t> VisibleRange(long long x0, long long x1, int p,
                                                   int margin) const;
};

struct Options {
  // The lanes in this order instead of the log's members (the analysis window's fixed names).
  std::vector<Lane> fixedLanes;
  bool useFixedLanes = false;
  bool allCharacters = false;  // MojinoseAll
  // The analysis window's reading cache: a typed text found here is replaced by its reading.
  const std::unordered_map<std::string, std::string>* readings = nullptr;
};

// Builds the lanes and the ticks from the play data list.
Model Build(const PlayData& data, const Options& options);
// The members in lane order from the play data list: every source not beginning with "0.0."
// in order of first appearance, named from the member name map ("？" when it has none).
std::vector<Lane> LogLanes(const PlayData& data);

// The click at x with p pixels per second: the replay position (whole seconds) and the time
// text "%02d:%02d:%02d" shown.
struct Seek {
  double seconds = 0;  // x / p
  int playPos = 0;     // trunc(seconds)
  std::string timeText;
};
Seek SeekAt(int x, int p);
// The status text of the mouse at x: "%02d:%02d:%02d" of x div p.
std::string MouseTimeText(int x, int p);

// Grid lines of the time axis within [x0, x1]: x, top y of the line, and label (minute lines).
struct GridLine {
  long long x;
  int top;
  std::string label;  // "%02d:%02d:00" on minute lines, else empty
};
std::vector<GridLine> GridLines(long long x0, long long x1, long long chartWidth, int p);

}  // namespace timeline
}  // namespace scriv
