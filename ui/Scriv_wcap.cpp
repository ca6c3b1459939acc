/*
 * Puts a drawing surface over the screen: a screenshot is taken into a bitmap and freehand strokes
 * are painted onto it with the mouse. The window has two shapes, a toolbar strip along the top of
 * the screen and a full-screen form with the picture under the toolbar. Button1Click fills both
 * BackGround and the layer's bitmap; strokes go only into the bitmap, so Button2Click can restore
 * it from BackGround. The picture omits the toolbar's height, which lets its pixels line up with
 * the screen when the window is full size. Stepping through sentences joins these parts: shrink,
 * move the analysis window on, capture, enlarge.
 */
#include "ui/Scriv_wcap.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

#include "ui/Scriv_ana.h"
#include "ui/Scriv_main.h"
#include "ui/Scriv_windows.h"

namespace {
const char* const kCaption = "画面書き込みツール（スクリーンショット）";
const int kToolbarHeight = 34;

QPushButton* Button(QWidget* parent, const char* name, const char* caption) {
  auto* b = new QPushButton(QString::fromUtf8(caption), parent);
  b->setObjectName(QString::fromLatin1(name));
  // The toolbar fits a small screen: each button as wide as its caption.
  b->setFixedWidth(b->fontMetrics().horizontalAdvance(b->text()) + 16);
  return b;
}
}  // namespace

// ---- colour grid --------------------------------------------------------------------------

ColorGrid::ColorGrid(QWidget* parent) : QWidget(parent) {
  setMinimumSize(sizeHint());
  setCursor(Qt::PointingHandCursor);
}

// An index outside 0 to 15 is clamped, so the colour table is never read past its ends.
const QColor& ColorGrid::Standard(int i) {
  // Black, maroon, green, olive, navy, purple, teal, grey, silver, red, lime, yellow, blue,
  // fuchsia, aqua, white.
  static const QColor colours[16] = {
      QColor(0, 0, 0),       QColor(128, 0, 0),   QColor(0, 128, 0),   QColor(128, 128, 0),
      QColor(0, 0, 128),     QColor(128, 0, 128), QColor(0, 128, 128), QColor(128, 128, 128),
      QColor(192, 192, 192), QColor(255, 0, 0),   QColor(0, 255, 0),   QColor(255, 255, 0),
      QColor(0, 0, 255),     QColor(255, 0, 255), QColor(0, 255, 255), QColor(255, 255, 255)};
  return colours[std::clamp(i, 0, 15)];
}

void ColorGrid::SetForegroundIndex(int i) {
  i = std::clamp(i, 0, 15);
  // Choosing the current colour again neither repaints nor emits changed. The window's constructor
  // therefore has to read the starting colour itself.
  if (i == foreground_) return;
  foreground_ = i;
  update();
  emit changed();
}

void ColorGrid::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // The cell width must be worked out exactly as in mousePressEvent, or clicks would pick a
  // neighbour of the painted cell. The minimum of 1 keeps that method from dividing by zero in a
  // very narrow grid.
  const int w = std::max(1, (width() - 2) / 16);
  for (int i = 0; i < 16; ++i) {
    const QRect cell(1 + i * w, 1, w - 1, height() - 3);
    p.fillRect(cell, Standard(i));
    p.setPen(i == foreground_ ? QPen(Qt::white, 2) : QPen(Qt::darkGray, 1));
    p.drawRect(cell);
  }
  // The dashed frame comes after the loop because it reaches one pixel beyond the cell, where the
  // next cell's painting would cover it.
  const QRect fg(1 + foreground_ * w, 1, w - 1, height() - 3);
  p.setPen(QPen(Qt::black, 1, Qt::DashLine));
  p.drawRect(fg.adjusted(-1, -1, 1, 1));
}

void ColorGrid::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  const int w = std::max(1, (width() - 2) / 16);
  // With a width of 322 each cell takes 20 pixels, so a click at x 45 gives 44 / 20 = 2, green. At
  // x 321 the result is 16, which SetForegroundIndex clamps to 15.
  SetForegroundIndex((static_cast<int>(e->position().x()) - 1) / w);
}

// ---- the picture -------------------------------------------------------------------------

void PaintLayerView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::white);
  // The bitmap is drawn unscaled from the top left corner, so a mouse position in this widget is
  // also a bitmap pixel. The stroke code relies on this and converts nothing.
  if (!bitmap.isNull()) p.drawImage(0, 0, bitmap);
}
void PaintLayerView::mousePressEvent(QMouseEvent* e) {
  emit mouseDown(e->button(), e->position().toPoint());
}
void PaintLayerView::mouseMoveEvent(QMouseEvent* e) { emit mouseMove(e->position().toPoint()); }
void PaintLayerView::mouseReleaseEvent(QMouseEvent* e) {
  emit mouseUp(e->button(), e->position().toPoint());
}

// ---- the window --------------------------------------------------------------------------

TScrivW::TScrivW(ScrivWindows& all)
    : ScrivWindow(all, "TScrivW", QString::fromUtf8(kCaption),
                  Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  Panel1 = new QWidget(this);
  Panel1->setObjectName("Panel1");
  Panel1->setFixedHeight(kToolbarHeight);
  Button1 = Button(Panel1, "Button1", "写");
  Button4 = Button(Panel1, "Button4", "書込開始");
  Button3 = Button(Panel1, "Button3", "待機");
  Button2 = Button(Panel1, "Button2", "字消");
  Button5 = Button(Panel1, "Button5", "終了");
  CColorGrid1 = new ColorGrid(Panel1);
  CColorGrid1->setObjectName("CColorGrid1");
  getMojirenOnly = new QCheckBox(QString::fromUtf8("Mojirenのみ取得"), Panel1);
  getMojirenOnly->setObjectName("getMojirenOnly");
  Panel3 = new QLabel(QString::fromUtf8("査読"), Panel1);
  Panel3->setObjectName("Panel3");
  Panel3->setStyleSheet("background: black; color: white; padding: 2px 6px;");
  Button6 = Button(Panel1, "Button6", "←");
  Button7 = Button(Panel1, "Button7", "→");
  auto* bar = new QHBoxLayout(Panel1);
  bar->setContentsMargins(4, 2, 4, 2);
  // The casts give the list one element type, and its order is the order on the toolbar.
  for (QWidget* w : {static_cast<QWidget*>(Button1), static_cast<QWidget*>(Button4),
                     static_cast<QWidget*>(Button3), static_cast<QWidget*>(Button2),
                     static_cast<QWidget*>(Button5), static_cast<QWidget*>(CColorGrid1),
                     static_cast<QWidget*>(getMojirenOnly), static_cast<QWidget*>(Panel3),
                     static_cast<QWidget*>(Button6), static_cast<QWidget*>(Button7)})
    bar->addWidget(w);
  bar->addStretch(1);

  PaintLayer = new PaintLayerView(this);
  PaintLayer->setObjectName("PaintLayer");
  PaintLayer->setCursor(Qt::CrossCursor);
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(0);
  lay->addWidget(Panel1);
  // The stretch gives the layer all the height the fixed toolbar leaves. In the strip form that is
  // nothing, so only the toolbar shows.
  lay->addWidget(PaintLayer, 1);
  setAttribute(Qt::WA_OpaquePaintEvent, false);

  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
  connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
  connect(Button4, &QPushButton::clicked, this, [this] { Button4Click(); });
  connect(Button5, &QPushButton::clicked, this, [this] { Button5Click(); });
  connect(Button6, &QPushButton::clicked, this, [this] { Button6Click(); });
  connect(Button7, &QPushButton::clicked, this, [this] { Button7Click(); });
  connect(CColorGrid1, &ColorGrid::changed, this, [this] { CColorGrid1Change(); });
  connect(PaintLayer, &PaintLayerView::mouseDown, this,
          [this](Qt::MouseButton b, QPoint at) { PaintLayerMouseDown(b, at); });
  connect(PaintLayer, &PaintLayerView::mouseMove, this,
          [this](QPoint at) { PaintLayerMouseMove(at); });
  connect(PaintLayer, &PaintLayerView::mouseUp, this,
          [this](Qt::MouseButton b, QPoint at) { PaintLayerMouseUp(b, at); });
  CColorGrid1Change();
  // Form1 must already exist here. The bit is set last, once the widgets and connections are in
  // place.
  all.Form1->SetReadyBit(TForm1::kReadyWcap);
}

QRect TScrivW::ScreenRect() const {
  QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
  return s ? s->geometry() : QRect(0, 0, 800, 600);
}

void TScrivW::showEvent(QShowEvent* e) {
  ScrivWindow::showEvent(e);
  FormShow();
}

void TScrivW::FormShow() {
  // The drawing bitmap takes the size of the screen; what it shows stays.
  const QSize size = ScreenRect().size();
  // A null bitmap has size 0 x 0, so the first show also comes through here and gets a white
  // sheet. Later, an existing picture keeps its place at the top left; a smaller screen crops it
  // and a larger one adds white.
  if (PaintLayer->bitmap.size() != size) {
    QImage sized(size, QImage::Format_RGB32);
    sized.fill(Qt::white);
    if (!PaintLayer->bitmap.isNull()) {
      QPainter p(&sized);
      p.drawImage(0, 0, PaintLayer->bitmap);
    }
    PaintLayer->bitmap = sized;
  }
  CColorGrid1Change();
  Button3Click();
}

void TScrivW::Button1Click() {
  Panel1->setEnabled(false);
  QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
  const QRect screenRect = ScreenRect();
  const int top = Panel1->height();
  QImage picture;
  std::optional<FoundWindow> window;
  // If no such window is found, the capture falls back to the whole screen below the toolbar.
  if (getMojirenOnly->isChecked()) window = FindWindowByClass(kMojirenClass);
  if (window && window->rect.isValid() && s) {
    // The window's pixels where the window is on the screen below the toolbar.
    sourceRect_ = window->rect;
    sourceWasWindow_ = true;
    picture = QImage(screenRect.width(), screenRect.height() - top, QImage::Format_RGB32);
    picture.fill(Qt::white);
    const QPixmap px = s->grabWindow(window->id);
    QPainter p(&picture);
    // Screen coordinates become picture coordinates by taking off the screen's origin and the
    // toolbar's height. On a screen at (0, 0) with the toolbar 34 high, a window at (100, 200)
    // lands at (100, 166).
    p.drawPixmap(window->rect.left() - screenRect.left(),
                 window->rect.top() - screenRect.top() - top, px);
  } else {
    // The whole screen below the toolbar.
    sourceRect_ = QRect(0, top, screenRect.width(), screenRect.height() - top);
    sourceWasWindow_ = false;
    QPixmap px;
    if (s) px = s->grabWindow(0, 0, top, sourceRect_.width(), sourceRect_.height());
    picture = px.isNull() ? QImage() : px.toImage().convertToFormat(QImage::Format_RGB32);
    // On a scaled display the grab has more pixels than the logical rectangle: at ratio 2, an area
    // of 1920 x 1046 arrives as 3840 x 2092. It is drawn down to logical size so that mouse
    // positions still match. A failed grab leaves a white picture.
    if (picture.size() != sourceRect_.size()) {
      QImage sized(sourceRect_.size(), QImage::Format_RGB32);
      sized.fill(Qt::white);
      if (!picture.isNull()) {
        QPainter p(&sized);
        p.drawImage(sized.rect(), picture);
      }
      picture = sized;
    }
  }
  BackGround = picture;
  PaintLayer->bitmap = picture.copy();
  PaintLayer->update();
  Panel1->setEnabled(true);
}

// Removes every stroke made since the last capture at once; there is no undo of single strokes.
void TScrivW::Button2Click() {
  PaintLayer->bitmap = BackGround.copy();
  PaintLayer->update();
}

void TScrivW::Button3Click() {
  writing_ = false;
  const QRect s = ScreenRect();
  // The maximised state has to end first, because the strip's geometry is that of a normal window.
  if (isMaximized()) showNormal();
  setGeometry(s.x(), s.y(), s.width(), Panel1->height());
}

void TScrivW::Button4Click() {
  writing_ = true;
  setGeometry(ScreenRect());
  showMaximized();
}

void TScrivW::Button5Click() {
  writing_ = false;
  // Ends a stroke still in progress, since the hidden layer may not receive the button's release.
  drawing_ = false;
  if (isMaximized()) showNormal();
  hide();
}

void TScrivW::Button6Click() { StepSentence(previousSentence); }
void TScrivW::Button7Click() { StepSentence(nextSentence); }

void TScrivW::StepSentence(const std::function<void()>& step) {
  // Shrinking to the strip uncovers the analysis window before it moves to another sentence.
  Button3Click();
  all_.AnalyzeWnd->ShowRestore();
  if (step) step();
  // Lets the analysis window handle its pending repaint, so that the capture shows the new
  // sentence. An empty step skips only the move; the capture still follows.
  QCoreApplication::processEvents();
  AnalysisScreenCopy();
  Button4Click();
}

void TScrivW::AnalysisScreenCopy() {
  ShowRestore();
  TAnalyzeWnd& ana = *all_.AnalyzeWnd;
  ana.PageControl1->setCurrentWidget(ana.PageControl2);
  ana.showMaximized();
  QCoreApplication::processEvents();
  // The box must be off for Button1Click to take the whole screen, and it stays off afterwards.
  getMojirenOnly->setChecked(false);
  Button1Click();
  Button4Click();
}

void TScrivW::CColorGrid1Change() {
  penColor_ = CColorGrid1->ForegroundColor();
  penWidth_ = kPenWidth;
}

void TScrivW::PaintLayerMouseDown(Qt::MouseButton button, QPoint at) {
  if (button == Qt::LeftButton) drawing_ = true;
  last_ = at;
}

void TScrivW::PaintLayerMouseMove(QPoint at) {
  if (drawing_ && !PaintLayer->bitmap.isNull()) {
    // The pen is read again for each segment, so it always matches the grid's current choice.
    CColorGrid1Change();
    QPainter p(&PaintLayer->bitmap);
    p.setPen(QPen(penColor_, penWidth_, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(last_, at);
    PaintLayer->update();
  }
  // The position is kept even when nothing is drawn, so each segment starts where the previous
  // event ended. A press and release without a move leaves no mark.
  last_ = at;
}

void TScrivW::PaintLayerMouseUp(Qt::MouseButton button, QPoint at) {
  if (button == Qt::LeftButton) drawing_ = false;
  last_ = at;
}
