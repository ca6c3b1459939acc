#include "ui/Scriv_play.h"

#include <QFormLayout>
#include <QVBoxLayout>

#include "ui/Scriv_balwnd.h"
#include "ui/Scriv_main.h"
#include "ui/Scriv_windows.h"

namespace {
const char* const kCaption = "再生指示";
const char* const kTabSend = "送信設定";
const char* const kTabBalloon = "バルーン";
const char* const kTabLoad = "読込設定";
const char* const kTabSpeed = "速度設定";
const char* const kVBroadcast = "データを全班員へ送る";
const char* const kIgnoreAddGroup = "班構成は変更しない";
const char* const kEnabledRubi = "ルビで入力者を表示";
const char* const kEnabledColor = "送信文章に色づけする。";
const char* const kSend8mon = "8人モニターに自PCの入力を表示する。";
const char* const kInputStartTime = "入力開始時間";
const char* const kListLock = "現在の色を保持";
const char* const kBalCheck = "字幕はバルーンで表示";
const char* const kBalModes[] = {"順次に表示", "できるだけ下に表示"};
const char* const kAnonymous = "入力者匿名";

QCheckBox* Check(QWidget* parent, const char* name, const char* caption, bool on) {
  auto* c = new QCheckBox(QString::fromUtf8(caption), parent);
  c->setObjectName(QString::fromLatin1(name));
  c->setChecked(on);
  return c;
}
}  // namespace

TTPlayWnd::TTPlayWnd(ScrivWindows& all)
    : ScrivWindow(all, "TTPlayWnd", QString::fromUtf8(kCaption)) {
  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName("PageControl1");

  auto* send = new QWidget;
  VBroadcastEnabled = Check(send, "VBroadcastEnabled", kVBroadcast, true);
  VBroadcastEnabled->setTristate(true);
  IgnoreAddGroup = Check(send, "IgnoreAddGroup", kIgnoreAddGroup, true);
  EnabledRubi = Check(send, "EnabledRubi", kEnabledRubi, false);
  EnabledColor = Check(send, "EnabledColor", kEnabledColor, false);
  Send8mon_Client = Check(send, "Send8mon_Client", kSend8mon, true);
  auto* sendLay = new QVBoxLayout(send);
  for (QWidget* w : {static_cast<QWidget*>(VBroadcastEnabled), static_cast<QWidget*>(IgnoreAddGroup),
                     static_cast<QWidget*>(EnabledRubi), static_cast<QWidget*>(EnabledColor),
                     static_cast<QWidget*>(Send8mon_Client)})
    sendLay->addWidget(w);
  sendLay->addStretch();
  PageControl1->addTab(send, QString::fromUtf8(kTabSend));

  auto* bal = new QWidget;
  BalCheck = Check(bal, "BalCheck", kBalCheck, false);
  BalWnd_Mode = new QComboBox(bal);
  BalWnd_Mode->setObjectName("BalWnd_Mode");
  for (const char* m : kBalModes) BalWnd_Mode->addItem(QString::fromUtf8(m));
  BalShowTime = new QSpinBox(bal);
  BalShowTime->setObjectName("BalShowTime");
  BalShowTime->setRange(1, 60);
  BalShowTime->setValue(5);
  auto* balLay = new QFormLayout(bal);
  balLay->addRow(BalCheck);
  balLay->addRow(BalWnd_Mode);
  balLay->addRow(BalShowTime);
  PageControl1->addTab(bal, QString::fromUtf8(kTabBalloon));

  auto* load = new QWidget;
  InputUser_Anonymous = Check(load, "InputUser_Anonymous", kAnonymous, false);
  InputStartTime = Check(load, "InputStartTime", kInputStartTime, false);
  ListLock = Check(load, "ListLock", kListLock, false);
  auto* loadLay = new QVBoxLayout(load);
  loadLay->addWidget(InputUser_Anonymous);
  loadLay->addWidget(InputStartTime);
  loadLay->addWidget(ListLock);
  loadLay->addStretch();
  PageControl1->addTab(load, QString::fromUtf8(kTabLoad));

  auto* speed = new QWidget;
  PlaySpeed = new QSlider(Qt::Horizontal, speed);
  PlaySpeed->setObjectName("PlaySpeed");
  PlaySpeed->setRange(1, 200);
  PlaySpeed->setValue(100);
  SpeedPercent = new QLabel(speed);
  SpeedPercent->setObjectName("SpeedPercent");
  auto* speedLay = new QVBoxLayout(speed);
  speedLay->addWidget(PlaySpeed);
  speedLay->addWidget(SpeedPercent);
  speedLay->addStretch();
  PageControl1->addTab(speed, QString::fromUtf8(kTabSpeed));

  auto* lay = new QVBoxLayout(this);
  lay->addWidget(PageControl1);

  connect(VBroadcastEnabled, &QCheckBox::stateChanged, this, [this] { VBroadcastEnabledClick(); });
  connect(IgnoreAddGroup, &QCheckBox::toggled, this, [this] { IgnoreAddGroupClick(); });
  connect(EnabledRubi, &QCheckBox::toggled, this, [this] { EnabledRubiClick(); });
  connect(EnabledColor, &QCheckBox::toggled, this, [this] { EnabledColorClick(); });
  connect(Send8mon_Client, &QCheckBox::toggled, this, [this] { Send8mon_ClientClick(); });
  connect(InputStartTime, &QCheckBox::toggled, this, [this] { InputStartTimeClick(); });
  connect(ListLock, &QCheckBox::toggled, this, [this] { ListLockClick(); });
  connect(PlaySpeed, &QSlider::valueChanged, this, [this] { PlaySpeedChange(); });
  connect(BalCheck, &QCheckBox::toggled, this, [this] { BalCheckClick(); });
  connect(BalShowTime, &QSpinBox::valueChanged, this, [this] { BalShowTimeChange(); });
  connect(BalWnd_Mode, &QComboBox::currentIndexChanged, this, [this] { BalWnd_ModeChange(); });
  connect(InputUser_Anonymous, &QCheckBox::toggled, this, [this] { InputUser_AnonymousClick(); });
  PlaySpeedChange();

  all.Form1->SetReadyBit(TForm1::kReadyPlay);
  for (int i = 0; i < kBalloonCount; ++i)
    balloons_[static_cast<std::size_t>(i)] = std::make_unique<TScriv_Bal>(all, i);
}

TTPlayWnd::~TTPlayWnd() = default;

void TTPlayWnd::PlaySpeedChange() {
  SpeedPercent->setText(QString::number(PlaySpeed->value()) + QStringLiteral(" %"));
}
