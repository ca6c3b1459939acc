#include "ui/Scriv_balwnd.h"

#include <QShowEvent>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/Scriv_main.h"
#include "ui/Scriv_windows.h"

namespace {
const char* const kCaption = "吹き出し表示";
const char* const kFontFamily = "ＭＳ ゴシック";

QString Css(int bgr) {
  return QString::asprintf("#%02x%02x%02x", bgr & 0xff, (bgr >> 8) & 0xff, (bgr >> 16) & 0xff);
}
}  // namespace

TScriv_Bal::TScriv_Bal(ScrivWindows& all, int tag)
    : ScrivWindow(all, "TScriv_Bal", QString::fromUtf8(kCaption),
                  Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      tag_(tag) {
  setAttribute(Qt::WA_ShowWithoutActivating);
  CaptionPanel = new QLabel(this);
  CaptionPanel->setObjectName("CaptionPanel");
  CaptionPanel->setWordWrap(true);
  CaptionPanel->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->addWidget(CaptionPanel);
  Timer1 = new QTimer(this);
  Timer1->setObjectName("Timer1");
  Timer1->setInterval(5000);
  Timer1->setSingleShot(false);
  Timer2 = new QTimer(this);
  Timer2->setObjectName("Timer2");
  Timer2->setInterval(50);
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
  connect(Timer2, &QTimer::timeout, this, [this] { Timer2Timer(); });
  resize(500, 60);
  ApplyStyle();
  all.Form1->SetReadyBit(TForm1::kReadyBalloon);
}

void TScriv_Bal::SetFontColor(int c) {
  fontColor_ = c;
  ApplyStyle();
}

void TScriv_Bal::SetFontSize(int pt) {
  fontSize_ = pt;
  ApplyStyle();
}

void TScriv_Bal::SetBackColor(int c) {
  backColor_ = c;
  ApplyStyle();
}

void TScriv_Bal::SetText(const QString& text) {
  CaptionPanel->setText(text);
  CaptionPanel->setFixedWidth(width());
  resize(width(),
         std::max(CaptionPanel->heightForWidth(width()), CaptionPanel->sizeHint().height()));
}

void TScriv_Bal::ApplyStyle() {
  setStyleSheet(QStringLiteral("background-color: %1;").arg(Css(backColor_)));
  CaptionPanel->setStyleSheet(QStringLiteral("color: %1; font-family: \"%2\"; font-size: %3pt;")
                                  .arg(Css(fontColor_), QString::fromUtf8(kFontFamily))
                                  .arg(fontSize_ > 0 ? fontSize_ : 1));
}

void TScriv_Bal::showEvent(QShowEvent* e) {
  ScrivWindow::showEvent(e);
  if (!e->spontaneous()) FormShow();
}

void TScriv_Bal::FormShow() {
  // Shown again while fading: the fade stops and the display time starts over.
  Timer2->stop();
  opacity_ = 255;
  setWindowOpacity(1.0);
  Timer1->start();
}

void TScriv_Bal::Timer1Timer() {
  Timer1->stop();
  Timer2->start();
  opacity_ = 255;
  setWindowOpacity(1.0);
}

void TScriv_Bal::Timer2Timer() {
  if (opacity_ > 50) {
    opacity_ -= 50;
    setWindowOpacity(opacity_ / 255.0);
    return;
  }
  Timer2->stop();
  hide();
  if (onSlotCleared) onSlotCleared(tag_);
  opacity_ = 255;
  setWindowOpacity(1.0);
}
