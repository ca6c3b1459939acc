#include "ui/Scriv_remote.h"

#include <QFont>
#include <QVBoxLayout>

#include "ui/Scriv_main.h"
#include "ui/Scriv_windows.h"

namespace {
const char* const kCaption = "リモコン";
const char* const kGoRecord = "記録";
const char* const kStart5sec = "5秒後、スタート。";
const char* const kTimeFont = "ＭＳ ゴシック";
}  // namespace

TScriv_Remo::TScriv_Remo(ScrivWindows& all)
    : ScrivWindow(all, "TScriv_Remo", QString::fromUtf8(kCaption),
                  Qt::Tool | Qt::WindowStaysOnTopHint) {
  auto* layout = new QVBoxLayout(this);
  GoRecord = new QPushButton(QString::fromUtf8(kGoRecord), this);
  GoRecord->setObjectName("GoRecord");
  GoRecord->setStyleSheet("color: red;");
  Start_5sec = new QCheckBox(QString::fromUtf8(kStart5sec), this);
  Start_5sec->setObjectName("Start_5sec");
  Start_5sec->setChecked(true);
  TimeShow = new QLabel(this);
  TimeShow->setObjectName("TimeShow");
  TimeShow->setAlignment(Qt::AlignCenter);
  TimeShow->setFrameShape(QFrame::Panel);
  QFont font(QString::fromUtf8(kTimeFont));
  font.setPixelSize(64);
  TimeShow->setFont(font);
  TimeShow->setMinimumHeight(80);
  DelayTimer = new QTimer(this);
  DelayTimer->setObjectName("DelayTimer");
  DelayTimer->setInterval(1000);
  layout->addWidget(GoRecord);
  layout->addWidget(Start_5sec);
  layout->addWidget(TimeShow);
  Show();
  connect(GoRecord, &QPushButton::clicked, this, [this] { GoRecordClick(); });
  connect(Start_5sec, &QCheckBox::clicked, this, [this] { Start_5secClick(); });
  connect(DelayTimer, &QTimer::timeout, this, [this] { DelayTimerTimer(); });
}

void TScriv_Remo::Show() {
  TimeShow->setText(QString::fromStdString(countdown_.display()));
  if (countdown_.timerEnabled() && !DelayTimer->isActive()) DelayTimer->start();
  if (!countdown_.timerEnabled()) DelayTimer->stop();
}

void TScriv_Remo::GoRecordClick() {
  all_.Form1->GoClearClick();
  const bool now = countdown_.Click(Start_5sec->isChecked());
  Show();
  if (now) all_.Form1->GoRecordClick();
}

void TScriv_Remo::DelayTimerTimer() {
  const bool start = countdown_.Tick();
  Show();
  if (start) all_.Form1->GoRecordClick();
}

void TScriv_Remo::Start_5secClick() {
  countdown_.OptionChanged(Start_5sec->isChecked());
  Show();
}
