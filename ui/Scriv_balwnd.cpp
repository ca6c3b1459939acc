#include "ui/Scriv_balwnd.h"

#include <QVBoxLayout>

#include "ui/Scriv_main.h"
#include "ui/Scriv_windows.h"

namespace {
const char* const kCaption = "吹き出し表示";

QString Css(int bgr) {
  return QString::asprintf("#%02x%02x%02x", bgr & 0xff, (bgr >> 8) & 0xff, (bgr >> 16) & 0xff);
}
}  // namespace

TScriv_Bal::TScriv_Bal(ScrivWindows& all, int tag)
    : ScrivWindow(all, "TScriv_Bal", QString::fromUtf8(kCaption),
                  Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      tag_(tag) {
  Label1 = new QLabel(this);
  Label1->setObjectName("Label1");
  Label1->setWordWrap(true);
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(Label1);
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

void TScriv_Bal::ApplyStyle() {
  setStyleSheet(QStringLiteral("background-color: %1;").arg(Css(backColor_)));
  Label1->setStyleSheet(QStringLiteral("color: %1; font-size: %2pt;").arg(Css(fontColor_)).arg(fontSize_ > 0 ? fontSize_ : 1));
}
