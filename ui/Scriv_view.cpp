#include "ui/Scriv_view.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QSplitter>
#include <QSvgGenerator>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <climits>
#include <cmath>

#include "core/prompt.h"
#include "replay/play_data.h"
#include "ui/Scriv_main.h"
#include "ui/Scriv_windows.h"

namespace {
// A splitter whose handle moves only while canResize says so (Splitter1CanResize).
class GuardedSplitter : public QSplitter {
 public:
  GuardedSplitter(Qt::Orientation o, std::function<bool()> canResize, QWidget* parent)
      : QSplitter(o, parent), canResize_(std::move(canResize)) {}

 protected:
  QSplitterHandle* createHandle() override { return new Handle(orientation(), this); }

 private:
  class Handle : public QSplitterHandle {
   public:
    Handle(Qt::Orientation o, GuardedSplitter* parent) : QSplitterHandle(o, parent), s_(parent) {}

   protected:
    void mousePressEvent(QMouseEvent* e) override {
      if (!s_->canResize_()) return e->ignore();
      QSplitterHandle::mousePressEvent(e);
    }
    void mouseMoveEvent(QMouseEvent* e) override {
      if (!s_->canResize_()) return e->ignore();
      QSplitterHandle::mouseMoveEvent(e);
    }

   private:
    GuardedSplitter* s_;
  };
  std::function<bool()> canResize_;
};
}  // namespace

namespace {
namespace tl = scriv::timeline;

const char* const kCaption = "データ可視化";
const char* const kDraw = "作図";
const char* const kZoom = "時間軸のズーム";
const char* const kTimes = "倍";
const char* const kDrawCap = "文字載せ";
const char* const kInputChars = "入力文字";
const char* const kOutputChars = "出力文字";
const char* const kAllKinds = "（載）文字種all";
const char* const kPlaySync = "再生と連動";
const char* const kSavePicture = "画像保存";
const char* const kLegend = "【凡例】緑・・・入力　青・・・送信　紫・・・消去";
const char* const kClickHint = "★マウス左クリックで、再生画面へ時間指定できます。";
const char* const kSaveAsFile = "画像ファイルとして保存（&S)";
const char* const kDefaultPicture = "可視化結果.bmp";
const char* const kPictureFilter =
    "ビットマップ (*.bmp)|*.bmp|PNG (*.png)|*.png|SVG (*.svg)|*.svg";
const char* const kFont = "ＭＳ ゴシック";
const char* const kSaveFailedCaption = "エラー";
const char* const kSaveFailed = "画像を保存できませんでした。";

QFont TimelineFont(int pixels) {
  QFont f(QString::fromUtf8(kFont));
  f.setStyleHint(QFont::Monospace);
  f.setPixelSize(pixels);
  return f;
}

const QColor kInput(0, 128, 0);     // green
const QColor kSent(0, 0, 255);      // blue
const QColor kErase(128, 0, 128);   // purple

// Saves what paint draws (w x h) to path: SVG by its extension, else a picture format by its
// extension (bitmap when there is none).
bool SavePicture(const QString& path, int w, int h, const std::function<void(QPainter&)>& paint) {
  const QString ext = QFileInfo(path).suffix().toLower();
  if (ext == "svg") {
    QSvgGenerator svg;
    svg.setFileName(path);
    svg.setSize(QSize(w, h));
    svg.setViewBox(QRect(0, 0, w, h));
    QPainter p;
    if (!p.begin(&svg)) return false;
    paint(p);
    return p.end();
  }
  QImage image(w, h, QImage::Format_RGB32);
  if (image.isNull()) return false;
  {
    QPainter p(&image);
    paint(p);
  }
  return image.save(path, ext == "png" ? "PNG" : "BMP");
}
}  // namespace

// ---- Painting ---------------------------------------------------------------------------

void PaintTimeline(QPainter& p, const tl::Model& m, const TimelinePaintOptions& o, long long x0,
                   int width, int height, TimelineTextCache* cache) {
  const int pp = std::max(1, o.p);
  // The chart ends at the replay's length; what lies beyond it in the window stays blank.
  const long long chartW = tl::ChartWidth(m.playPosMax, pp);
  if (chartW - x0 < width) {
    p.fillRect(QRect(0, 0, width, height), QColor(240, 240, 240));
    width = static_cast<int>(std::max<long long>(0, chartW - x0));
    if (width == 0) return;
  }
  p.save();
  p.setClipRect(QRect(0, 0, width, height));
  p.fillRect(QRect(0, 0, width, height), Qt::white);
  const int lanes = m.laneCount();
  // Lane lines.
  p.setPen(QPen(Qt::black, 1));
  p.drawLine(0, tl::LaneLineY(0), width, tl::LaneLineY(0));
  for (int i = 0; i < lanes; ++i) p.drawLine(0, tl::LaneLineY(i + 1), width, tl::LaneLineY(i + 1));
  // Time grid.
  p.setPen(QPen(Qt::black, 1, Qt::DashDotLine));
  const QFont small = TimelineFont(6);
  p.setFont(small);
  for (const tl::GridLine& g : tl::GridLines(x0, x0 + width, chartW, pp)) {
    const int x = static_cast<int>(g.x - x0);
    p.drawLine(x, g.top, x, height);
    if (!g.label.empty()) {
      const QString label = QString::fromStdString(g.label);
      const int w = p.fontMetrics().horizontalAdvance(label);
      p.drawText(x - w / 2, 10, label);
    }
  }
  // Ticks in view (and text that reaches into view from a little outside).
  const QFont font = TimelineFont(10);
  p.setFont(font);
  const QFontMetrics fm(font);
  const int textH = fm.height();
  const bool inputText = o.drawCap && !o.outputChars;
  const bool outputText = o.drawCap && o.outputChars;
  const int shorten = outputText ? textH : 0;
  const auto [first, last] = m.VisibleRange(x0, x0 + width, pp, outputText ? 2000 : 200);
  TimelineTextCache local;
  TimelineTextCache& c = cache ? *cache : local;
  std::vector<QLine>& input = c.input;
  std::vector<QLine>& erase = c.erase;
  std::vector<QLine>& sent = c.sent;
  std::vector<TimelineTextCache::Placed>& texts = c.texts;
  input.clear(), erase.clear(), sent.clear(), texts.clear();
  // The last x drawn per lane and kind: ticks at the same pixel are drawn once.
  const std::size_t laneSlots = static_cast<std::size_t>(std::min(lanes, tl::kMaxLanes));
  c.lastX.assign(laneSlots, {INT_MIN, INT_MIN, INT_MIN});
  // Of the texts at one pixel of a lane only the last is drawn (it covers the others).
  c.lastText.assign(laneSlots, {INT_MIN, 0});
  auto text = [&](int lane, int x, bool centred, std::size_t tick) {
    auto& [lx, at] = c.lastText[static_cast<std::size_t>(lane)];
    if (lx == x && at < texts.size()) {
      texts[at] = {x, lane, centred, tick};
      return;
    }
    lx = x;
    at = texts.size();
    texts.push_back({x, lane, centred, tick});
  };
  auto line = [&](std::vector<QLine>& lines, int kind, int lane, int x, int top, int bottom) {
    int& lastAt = c.lastX[static_cast<std::size_t>(lane)][static_cast<std::size_t>(kind)];
    if (lastAt == x) return;
    lastAt = x;
    lines.emplace_back(x, top, x, bottom);
  };
  for (std::size_t k = first; k < last; ++k) {
    const std::size_t index = m.byTime[k];
    const tl::Tick& t = m.ticks[index];
    const int x = static_cast<int>(tl::TimeX(t.t, pp) - x0);
    const int top = tl::LaneTop(t.lane);
    const int bottom = tl::LaneBottom(t.lane) - shorten;
    switch (t.kind) {
      case tl::TickKind::Input:
        line(input, 0, t.lane, x, top, bottom);
        if (inputText && !t.text.empty()) text(t.lane, x, true, index);
        break;
      case tl::TickKind::Erase:
        line(erase, 1, t.lane, x, top, bottom);
        break;
      case tl::TickKind::Sent:
        line(sent, 2, t.lane, x, top, bottom);
        if (outputText && !t.text.empty()) text(t.lane, x, false, index);
        break;
    }
  }
  p.setPen(QPen(kInput, 1));
  p.drawLines(input.data(), static_cast<int>(input.size()));
  p.setPen(QPen(kErase, 1));
  p.drawLines(erase.data(), static_cast<int>(erase.size()));
  p.setPen(QPen(kSent, tl::SentPenWidth(pp), Qt::SolidLine, Qt::FlatCap));
  p.drawLines(sent.data(), static_cast<int>(sent.size()));
  p.setPen(Qt::black);
  if (!cache) {
    // A picture being saved (SVG keeps the texts as text): each text laid out and drawn.
    for (const TimelineTextCache::Placed& t : texts) {
      QStaticText s(QString::fromStdString(m.ticks[t.tick].text));
      s.setTextFormat(Qt::PlainText);
      s.prepare(QTransform(), font);
      const int w = static_cast<int>(s.size().width());
      const int x = t.centred ? t.x - w / 2 : t.x;
      if (x > width || x + w < 0) continue;
      p.drawStaticText(x, tl::LaneBottom(t.lane) - static_cast<int>(s.size().height()), s);
    }
    p.restore();
    return;
  }
  // On screen each distinct text is drawn once into a picture, which the frames then copy.
  const qreal ratio = p.device() ? p.device()->devicePixelRatio() : 1.0;
  if (c.ratio != ratio || c.pictures.size() > TimelineTextCache::kMaxTexts) {
    c.pictures.clear();
    c.ratio = ratio;
  }
  constexpr int pad = TimelineTextCache::kPad;
  for (const TimelineTextCache::Placed& t : texts) {
    const std::string& chars = m.ticks[t.tick].text;
    auto found = c.pictures.find(chars);
    if (found == c.pictures.end()) {
      QStaticText s(QString::fromStdString(chars));
      s.setTextFormat(Qt::PlainText);
      s.prepare(QTransform(), font);
      TimelineTextCache::Picture pic;
      pic.width = static_cast<int>(s.size().width());
      pic.height = static_cast<int>(s.size().height());
      const QSizeF logical(std::ceil(s.size().width()) + 2 * pad,
                           std::ceil(s.size().height()) + 2 * pad);
      pic.image = QImage((logical * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
      pic.image.setDevicePixelRatio(ratio);
      pic.image.fill(Qt::transparent);
      {
        QPainter ip(&pic.image);
        ip.setFont(font);
        ip.setPen(Qt::black);
        ip.drawStaticText(pad, pad, s);
      }
      found = c.pictures.emplace(chars, std::move(pic)).first;
    }
    const TimelineTextCache::Picture& pic = found->second;
    const int x = t.centred ? t.x - pic.width / 2 : t.x;
    if (x > width || x + pic.width < 0) continue;
    p.drawImage(QPoint(x - pad, tl::LaneBottom(t.lane) - pic.height - pad), pic.image);
  }
  p.restore();
}

void PaintSpans(QPainter& p, const std::vector<TimelineSpan>& spans, int pixelsPerSecond,
                long long x0, int width) {
  const int pp = std::max(1, pixelsPerSecond);
  const QPen black(Qt::black, 2), red(Qt::red, 2);
  bool redNext = true;
  for (const TimelineSpan& s : spans) {
    const QPen* pen = &black;
    if (s.row == 0) {
      if (redNext) pen = &red;
      redNext = !redNext;
    }
    const long long a = tl::TimeX(s.t1, pp) - x0, b = tl::TimeX(s.t2, pp) - x0;
    if (std::max(a, b) < -2 || std::min(a, b) > width + 2) continue;
    p.setPen(*pen);
    const int y = static_cast<int>(std::trunc(31 * (s.row - 0.5) + 22));
    p.drawLine(static_cast<int>(std::clamp<long long>(a, -4, width + 4)), y,
               static_cast<int>(std::clamp<long long>(b, -4, width + 4)), y);
  }
}

void PaintNames(QPainter& p, const tl::Model& m, int height) {
  p.fillRect(QRect(0, 0, tl::kNameColumnWidth, height), Qt::white);
  p.setPen(QPen(Qt::black, 1));
  const int lanes = m.laneCount();
  p.drawLine(0, tl::LaneLineY(0), tl::kNameColumnWidth, tl::LaneLineY(0));
  for (int i = 0; i < lanes; ++i)
    p.drawLine(0, tl::LaneLineY(i + 1), tl::kNameColumnWidth, tl::LaneLineY(i + 1));
  const QFont font = TimelineFont(10);
  p.setFont(font);
  const QFontMetrics fm(font);
  for (std::size_t i = 0; i < m.lanes.size() && i < static_cast<std::size_t>(tl::kMaxLanes); ++i)
    p.drawText(0, tl::LaneLineY(static_cast<int>(i)) + tl::kNameOffset + fm.ascent(),
               QString::fromStdString(m.lanes[i].name));
}

// ---- Chart widgets ------------------------------------------------------------------------

TimelineCanvas::TimelineCanvas(TViewData& view) : QWidget(&view), view_(view) {
  setObjectName("Image1");
  setMouseTracking(true);
  setCursor(Qt::CrossCursor);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void TimelineCanvas::paintEvent(QPaintEvent*) {
  QPainter p(this);
  PaintTimeline(p, view_.model(), view_.paintOptions(), view_.leftEdge(), width(), height(),
                &view_.textCache());
  PaintSpans(p, view_.spans(), view_.paintOptions().p, view_.leftEdge(), width());
}

void TimelineCanvas::mouseMoveEvent(QMouseEvent* e) {
  view_.Image1MouseMove(static_cast<int>(e->position().x() + view_.leftEdge()));
}

void TimelineCanvas::mousePressEvent(QMouseEvent* e) {
  view_.Image1MouseDown(e->button(), static_cast<int>(e->position().x() + view_.leftEdge()));
}

TimelineNames::TimelineNames(TViewData& view) : QWidget(&view), view_(view) {
  setObjectName("Image2");
  setFixedWidth(tl::kNameColumnWidth);
}

void TimelineNames::paintEvent(QPaintEvent*) {
  QPainter p(this);
  PaintNames(p, view_.model(), height());
}

// ---- The window ---------------------------------------------------------------------------

TViewData::TViewData(ScrivWindows& all)
    : ScrivWindow(all, "TViewData", QString::fromUtf8(kCaption), Qt::Window) {
  Button1 = new QPushButton(QString::fromUtf8(kDraw), this);
  Button1->setObjectName("Button1");
  TimeSpan = new QSpinBox(this);
  TimeSpan->setObjectName("TimeSpan");
  TimeSpan->setRange(tl::kMinZoom, tl::kMaxZoom);
  TimeSpan->setValue(tl::kDefaultZoom);
  DrawCap = new QCheckBox(QString::fromUtf8(kDrawCap), this);
  DrawCap->setObjectName("DrawCap");
  SelMode = new QComboBox(this);
  SelMode->setObjectName("SelMode");
  SelMode->addItem(QString::fromUtf8(kInputChars));
  SelMode->addItem(QString::fromUtf8(kOutputChars));
  MojinoseAll = new QCheckBox(QString::fromUtf8(kAllKinds), this);
  MojinoseAll->setObjectName("MojinoseAll");
  PlaySync = new QCheckBox(QString::fromUtf8(kPlaySync), this);
  PlaySync->setObjectName("PlaySync");
  Button2 = new QPushButton(QString::fromUtf8(kSavePicture), this);
  Button2->setObjectName("Button2");
  Label3 = new QLabel(QString::fromUtf8(kLegend), this);
  Label3->setObjectName("Label3");
  Label4 = new QLabel(QString::fromUtf8(kClickHint), this);
  Label4->setObjectName("Label4");
  Image2 = new TimelineNames(*this);
  Image1 = new TimelineCanvas(*this);
  ScrollBar1 = new QScrollBar(Qt::Horizontal, this);
  ScrollBar1->setObjectName("ScrollBar1");
  StatusBar1 = new QStatusBar(this);
  StatusBar1->setObjectName("StatusBar1");
  StatusBar1->setSizeGripEnabled(false);
  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName("PopupMenu1");
  S1 = PopupMenu1->addAction(QString::fromUtf8(kSaveAsFile));
  S1->setObjectName("S1");
  Image1->setContextMenuPolicy(Qt::CustomContextMenu);

  auto* tools = new QHBoxLayout;
  tools->addWidget(Button1);
  tools->addWidget(new QLabel(QString::fromUtf8(kZoom), this));
  tools->addWidget(TimeSpan);
  tools->addWidget(new QLabel(QString::fromUtf8(kTimes), this));
  tools->addWidget(DrawCap);
  tools->addWidget(SelMode);
  tools->addWidget(MojinoseAll);
  tools->addWidget(PlaySync);
  tools->addWidget(Button2);
  tools->addStretch(1);
  auto* hints = new QHBoxLayout;
  hints->addWidget(Label3);
  hints->addSpacing(16);
  hints->addWidget(Label4);
  hints->addStretch(1);
  auto* chart = new QVBoxLayout;
  chart->setSpacing(0);
  chart->addWidget(Image1, 1);
  chart->addWidget(ScrollBar1);
  auto* body = new QHBoxLayout;
  body->setSpacing(0);
  body->addWidget(Image2);
  body->addLayout(chart, 1);
  // The splitter under the toolbar.
  Splitter1 = new GuardedSplitter(
      Qt::Vertical, [this] { return Splitter1CanResize(); }, this);
  Splitter1->setObjectName("Splitter1");
  Splitter1->setChildrenCollapsible(false);
  auto* top = new QWidget(Splitter1);
  auto* topBox = new QVBoxLayout(top);
  topBox->setContentsMargins(0, 0, 0, 0);
  topBox->addLayout(tools);
  topBox->addLayout(hints);
  auto* bottom = new QWidget(Splitter1);
  bottom->setLayout(body);
  body->setContentsMargins(0, 0, 0, 0);
  Splitter1->addWidget(top);
  Splitter1->addWidget(bottom);
  Splitter1->setStretchFactor(1, 1);
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(Splitter1, 1);
  lay->addWidget(StatusBar1);
  resize(900, 420);

  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(Button2, &QPushButton::clicked, this, [this] { S2Click(); });
  connect(S1, &QAction::triggered, this, [this] { S1Click(); });
  connect(Image1, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { PopupMenu1->popup(Image1->mapToGlobal(at)); });
  connect(ScrollBar1, &QScrollBar::valueChanged, this, [this] { ScrollBar1Change(); });
  // Keys other than digits and editing keys never reach the zoom box's text.
  TimeSpan->setKeyboardTracking(false);
  for (QWidget* w : {static_cast<QWidget*>(DrawCap), static_cast<QWidget*>(MojinoseAll)})
    connect(static_cast<QCheckBox*>(w), &QCheckBox::clicked, this, [this] { Image1->update(); });
  connect(SelMode, &QComboBox::currentIndexChanged, this, [this] { Image1->update(); });
  all.Form1->SetReadyBit(TForm1::kReadyView);
}

TViewData::~TViewData() = default;

TimelinePaintOptions TViewData::paintOptions() const {
  TimelinePaintOptions o;
  o.p = TimeSpan->value();
  o.drawCap = DrawCap->isChecked();
  o.outputChars = SelMode->currentIndex() == 1;
  return o;
}

long long TViewData::chartWidth() const {
  return tl::ChartWidth(model_.playPosMax, TimeSpan->value());
}

void TViewData::Button1Click() {
  if (sendControl) sendControl("go_GraphW");
  tl::Options o;
  if (fixedLanes) {
    if (auto lanes = fixedLanes()) {
      o.useFixedLanes = true;
      o.fixedLanes = std::move(*lanes);
    }
  }
  o.allCharacters = MojinoseAll->isChecked();
  static const scriv::PlayData kNoData;
  const std::shared_ptr<const scriv::PlayData> data = playData ? playData() : nullptr;
  // The reading cache the analysis reads: the one the load filled from the log.
  o.readings = data ? &data->readingCache : nullptr;
  model_ = tl::Build(data ? *data : kNoData, o);
  textCache_.Clear();
  spans_.clear();
  const int h = tl::ChartHeight(model_.laneCount());
  Image1->setMinimumHeight(h);
  Image2->setMinimumHeight(h);
  UpdateScrollRange();
  Image1->update();
  Image2->update();
}

void TViewData::RedrawAfterLoad() {
  if (PlaySync->isChecked()) Button1Click();
}

void TViewData::UpdateScrollRange() {
  const long long max = std::max<long long>(1, chartWidth() - Image1->width());
  ScrollBar1->setRange(0, static_cast<int>(std::min<long long>(max, INT32_MAX)));
  ScrollBar1->setPageStep(std::max(1, Image1->width()));
  ScrollBar1->setSingleStep(std::max(1, static_cast<int>(max / 100)));
}

void TViewData::resizeEvent(QResizeEvent* e) {
  ScrivWindow::resizeEvent(e);
  UpdateScrollRange();
}

void TViewData::ScrollBar1Change() { Image1->update(); }

void TViewData::ScrollToTime(double t) {
  ScrollBar1->setValue(static_cast<int>(tl::TimeX(t, TimeSpan->value())));
}

void TViewData::AddSpan(double t1, double t2, int row) {
  spans_.push_back({t1, t2, row});
  Image1->update();
}

void TViewData::Image1MouseMove(int x) {
  StatusBar1->showMessage(QString::fromStdString(tl::MouseTimeText(x, TimeSpan->value())));
}

void TViewData::Image1MouseDown(Qt::MouseButton button, int x) {
  const tl::Seek s = tl::SeekAt(x, TimeSpan->value());
  if (seekReplay) seekReplay(s.playPos, s.timeText);
  if (selectPairTime && (button == Qt::LeftButton || button == Qt::RightButton))
    selectPairTime(button == Qt::LeftButton, tl::MouseTimeText(x, TimeSpan->value()));
}

QString TViewData::AskPictureName() const {
  const auto chosen = prompt().chooseSaveFile(kSavePicture, kPictureFilter, kDefaultPicture);
  return chosen ? QString::fromStdString(*chosen) : QString();
}

bool TViewData::SaveChart(const QString& path) const {
  const long long w = std::max<long long>(1, chartWidth());
  if (w > 32767 * 16) return false;  // larger than any picture format holds in memory here
  const int h = tl::ChartHeight(model_.laneCount());
  const TimelinePaintOptions o = paintOptions();
  return SavePicture(path, static_cast<int>(w), h, [&](QPainter& p) {
    PaintTimeline(p, model_, o, 0, static_cast<int>(w), h);
    PaintSpans(p, spans_, o.p, 0, static_cast<int>(w));
  });
}

bool TViewData::SaveNames(const QString& path) const {
  const int h = tl::ChartHeight(model_.laneCount());
  return SavePicture(path, tl::kNameColumnWidth, h,
                     [&](QPainter& p) { PaintNames(p, model_, h); });
}

void TViewData::S1Click() {
  const QString path = AskPictureName();
  if (!path.isEmpty() && !SaveChart(path))
    prompt().message(kSaveFailedCaption, kSaveFailed, scriv::PromptIcon::Error);
}

void TViewData::S2Click() {
  const QString path = AskPictureName();
  if (!path.isEmpty() && !SaveNames(path))
    prompt().message(kSaveFailedCaption, kSaveFailed, scriv::PromptIcon::Error);
}
