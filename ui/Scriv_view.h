#pragma once
// The timeline view of the replay log: one lane per typist, time to the right. Only the part
// in view is painted (the model of views/timeline_layout.h lists the ticks by time); a click
// moves the replay to that moment.
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QSplitter>
#include <QStaticText>
#include <QStatusBar>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "ui/scriv_window.h"
#include "views/timeline_layout.h"

namespace scriv {
struct PlayData;
}

// What the chart shows beside the model.
struct TimelinePaintOptions {
  int p = scriv::timeline::kDefaultZoom;  // pixels per second
  bool drawCap = false;                   // DrawCap
  bool outputChars = false;               // SelMode "出力文字"
};

// What the window keeps from frame to frame while the model stays: the written texts as
// pictures (by their characters; typists write the same few characters again and again), and
// the frame's working lists, so that a frame allocates next to nothing.
struct TimelineTextCache {
  static constexpr std::size_t kMaxTexts = 8192;  // distinct texts; then it starts again
  struct Picture {
    QImage image;    // the text in black on transparent, kPad pixels around it
    int width = 0;   // the text's laid-out size
    int height = 0;
  };
  static constexpr int kPad = 3;
  std::unordered_map<std::string, Picture> pictures;
  qreal ratio = 0;  // the device pixel ratio the pictures were made for
  // The frame's working lists.
  struct Placed {
    int x, lane;
    bool centred;
    std::size_t tick;
  };
  std::vector<QLine> input, erase, sent;
  std::vector<Placed> texts;
  std::vector<std::array<int, 3>> lastX;
  std::vector<std::pair<int, std::size_t>> lastText;
  void Clear() { pictures.clear(); }
};

// Paints the chart's columns [x0, x0 + width) into painter at x 0 (the background, lane lines,
// the time grid and the ticks in that range). The window and the picture saving both use it.
// A tick line that another of the same kind and lane already drew at the same x is drawn once.
void PaintTimeline(QPainter& painter, const scriv::timeline::Model& model,
                   const TimelinePaintOptions& options, long long x0, int width, int height,
                   TimelineTextCache* cache = nullptr);
// Paints the name column (100 pixels wide).
void PaintNames(QPainter& painter, const scriv::timeline::Model& model, int height);
// Diagnostic spans of the analysis (time span in lane row; row 0 above the first lane).
struct TimelineSpan {
  double t1, t2;
  int row;
};
// Paints the spans over the chart's columns [x0, x0 + width): each a line of pen width 2 from
// x = trunc(p t1) to trunc(p t2) at y = trunc(31 (row - 0.5) + 22), black; those of row 0 (pair
// intervals) alternately red and black, counted from the first span.
void PaintSpans(QPainter& painter, const std::vector<TimelineSpan>& spans, int p, long long x0,
                int width);

class TViewData;

// The chart (Image1): paints the visible part of the model.
class TimelineCanvas : public QWidget {
  Q_OBJECT
 public:
  explicit TimelineCanvas(TViewData& view);
  QSize sizeHint() const override { return {600, 200}; }

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;

 private:
  TViewData& view_;
};

// The name column (Image2).
class TimelineNames : public QWidget {
  Q_OBJECT
 public:
  explicit TimelineNames(TViewData& view);

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  TViewData& view_;
};

class TViewData : public ScrivWindow {
  Q_OBJECT
 public:
  explicit TViewData(ScrivWindows& all);
  ~TViewData() override;

  // ---- Wiring (ScrivWindows sets these) ----
  // The play data list the drawing reads (the Replay window's last load).
  std::function<std::shared_ptr<const scriv::PlayData>()> playData;
  // The analysis window's fixed member rows when its NameStay is checked, else nullopt.
  std::function<std::optional<std::vector<scriv::timeline::Lane>>()> fixedLanes;
  // Moves the replay: position (whole seconds) and the time text; the seek rule follows.
  std::function<void(int playPos, const std::string& timeText)> seekReplay;
  // Selects the time text in the analysis window's PairStart (left) or PairEnd (right).
  std::function<void(bool start, const std::string& timeText)> selectPairTime;
  // Broadcast of a command word while this instance is master.
  std::function<void(const std::string& word)> sendControl;
  // Whether the Replay window is playing.
  std::function<bool()> replayPlaying;

  // The splitter under the toolbar moves only while the replay is not playing.
  bool Splitter1CanResize() const { return !(replayPlaying && replayPlaying()); }
  QSplitter* Splitter1;

  // ---- Handlers ----
  void Button1Click();
  void Image1MouseMove(int x);
  void Image1MouseDown(Qt::MouseButton button, int x);
  void ScrollBar1Change();
  void S1Click();
  void S2Click();
  // Saves the whole chart (or the name column) to path: .png, .svg or else bitmap.
  bool SaveChart(const QString& path) const;
  bool SaveNames(const QString& path) const;
  // Redraws after a load when PlaySync is checked (the loader's hook).
  void RedrawAfterLoad();
  // Scrolls so that replay time t is at the left edge (PlaySync during a replay).
  void ScrollToTime(double t);
  // A diagnostic span of the analysis, drawn over the chart until the next drawing.
  void AddSpan(double t1, double t2, int row);

  const scriv::timeline::Model& model() const { return model_; }
  TimelinePaintOptions paintOptions() const;
  long long chartWidth() const;
  // The chart's left edge in chart pixels (the scroll position).
  long long leftEdge() const { return ScrollBar1->value(); }
  const std::vector<TimelineSpan>& spans() const { return spans_; }
  TimelineTextCache& textCache() { return textCache_; }

  QPushButton* Button1;
  QSpinBox* TimeSpan;
  QCheckBox* DrawCap;
  QComboBox* SelMode;
  QCheckBox* MojinoseAll;
  QCheckBox* PlaySync;
  QPushButton* Button2;
  QLabel* Label3;
  QLabel* Label4;
  TimelineNames* Image2;
  TimelineCanvas* Image1;
  QScrollBar* ScrollBar1;
  QStatusBar* StatusBar1;
  QMenu* PopupMenu1;
  QAction* S1;

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  void UpdateScrollRange();
  QString AskPictureName() const;

  scriv::timeline::Model model_;
  TimelineTextCache textCache_;
  std::vector<TimelineSpan> spans_;
};
