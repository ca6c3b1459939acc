#include "ui/Scriv_main.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QProcess>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "adapters/error_log_switch.h"
#include "adapters/qt_net.h"
#include "net/participation.h"
#include "net/recording_control.h"
#include "session/recorder_session.h"
#include "core/ini_file.h"
#include "ui/Scriv_about.h"
#include "ui/Scriv_advwnd.h"
#include "ui/Scriv_playwave.h"
#include "ui/Scriv_ana.h"
#include "ui/Scriv_play.h"
#include "ui/Scriv_recop.h"
#include "ui/Scriv_runmode.h"
#include "ui/Scriv_windows.h"
#include "core/codec.h"
#include "core/protocol.h"

namespace {
// Static texts of the window.
const char* const kCaption = "Scrivlog2";
const char* const kStatusStarting = "起動準備をしています・・・";
const char* const kStatusReady = "準備完了";
const char* const kCloseCaption = "終了の確認";
const char* const kCloseText = "前回の記録がファイルに保存されていません。\r\n続行しますか？";
const char* const kIniErrorCaption = "エラー";
const char* const kIniErrorText = "設定ファイルを保存できませんでした。\r\n";
const char* const kTracepost = "Tracepost";
const char* const kButton1 = "記録Op";
const char* const kButton1Hint = "記録時に使う、指導者向けのオプションメニューです。";
const char* const kButton2 = "音声Op";
const char* const kPanel3 = "初めて使う人へ";
const char* const kPanel4 = "運用モード選定";
const char* const kTntLabel2 = "about...";
const char* const kGoRecord = "記録";
const char* const kGoStop = "停止";
const char* const kGoClear = "クリア";
const char* const kGoSave = "保存";
const char* const kGoLoad = "読み込み";
const char* const kGoPlay = "再生";
const char* const kGaugeLabel = "目安メモリ使用量";
const char* const kJoinWork = "班参加";
const char* const kLeaveWork = "班離脱";
const char* const kMembers = "参加メンバー";
const char* const kUserNameLabel = "名前";
const char* const kUserName = "通信記録";
const char* const kAllChannels = "全CH(1-12)";
const char* const kPageFilter = "IP制限";
const char* const kFilterIPEnable = "記録するデータのＩＰを制限";
const char* const kWhiteIPLabel = "記録を許可するＩＰ";
const char* const kAddIP = "+";
const char* const kDelIP = "×";
const char* const kPageOption = "オプション";
const char* const kNoRecord6712 = "メインウィンドウモニタを記録しない。（メモリ節約）";
const char* const kYomiRecDisable = "入力詳細記録を止める";
const char* const kUseKumomo = "Kumomo　記録・再生モード";
const char* const kUseSorano = "Sorano＆Pelomi　記録・再生モード";
const char* const kRecPlayDualMode = "記録・再生を連動させる";
const char* const kVoxbridgeMode = "Voxbridge　バイパスモード";
const char* const kPageRaw = "直接記録";
const char* const kRawNote1 = "●表示機裏で通信全体を直接記録するモードです。";
const char* const kRawNote2 = "Vista/7ではScrivlogを管理者モードで起動してください。";
const char* const kUseWinsock = "Windows標準機能で記録";
const char* const kUseWinPCap = "WinPCapをつかって記録";
const char* const kLabel5 = "WinPCapを入手";
const char* const kRawOn = "通信ON";
const char* const kRawOff = "通信OFF";
const char* const kOnlyOwnInput = "一人入力モード";
const char* const kDupExcept = "重複表示の回避";
const char* const kDupExceptHint = "Windows7では、選択が必要です。";
const char* const kEnabledRun = "このScrivlog2を、他のScrivlog2と連動します。";
const char* const kGoMaster = "制御マスター機になる";
const char* const kReceiver = "受信機";
const char* const kButton3 = "モニタ";
const char* const kPageOffer = "お願い";
const char* const kOfferHeading = "※ご利用の皆様へお願い※";
const char* const kOfferLines[] = {
    "ご愛用下さり、ありがとうございます。",
    "",
    "現在、Scrivlogシステムの安定性に関する",
    "レポートファイルが記録されています。",
    "（Scrivlog_SysError.Log)",
    "",
    "改良への大きな手助けとなります。",
    "お時間のあるときでかまいませんので",
    "ログ送信にご協力ください。",
};
const char* const kButton4 = "ログ送信";
const char* const kPageExplain = "(説明)";
const char* const kExplain =
    "★参加記録\n"
    "Mojirenの班に無言のメンバーとして参加し、班の通信を記録します。\n"
    "IPアドレス、チャンネル、班を選んで「班参加」を押してください。\n"
    "同じPCでMojirenが通信ポートを使っているときは参加できません。\n"
    "\n"
    "★直接記録\n"
    "班に参加せず、ネットワーク上の通信全体を直接記録します。\n"
    "管理者の権限が必要です。スライド等の操作は記録できない場合があります。";

QString U(const char* s) { return QString::fromUtf8(s); }

template <class W>
W* Named(W* w, const char* name) {
  w->setObjectName(QString::fromLatin1(name));
  return w;
}

QPushButton* Button(QWidget* parent, const char* name, const char* caption) {
  return Named(new QPushButton(U(caption), parent), name);
}

QCheckBox* Check(QWidget* parent, const char* name, const char* caption, bool on = false) {
  auto* c = Named(new QCheckBox(U(caption), parent), name);
  c->setChecked(on);
  return c;
}

ClickLabel* Panel(QWidget* parent, const char* name, const char* caption, const char* css) {
  auto* l = Named(new ClickLabel(U(caption), parent), name);
  l->setAlignment(Qt::AlignCenter);
  l->setStyleSheet(QString::fromLatin1(css));
  l->setCursor(Qt::PointingHandCursor);
  return l;
}
}  // namespace

TForm1::TForm1(ScrivWindows& all) : ScrivWindow(all, "TForm1", U(kCaption)) {
  BuildFrame();
  ConnectHandlers();
  ConnectRecorder();
  // FormCreate: point the exception reporter at the system error log and turn it on.
  if (auto* reporting = scriv::ErrorLogSwitch::OfApplication()) {
    reporting->setErrorLogPath(paths().sysErrorLog);
    reporting->setReporting(true);
  }
  SetReadyBit(kReadyCreated);
}

TForm1::~TForm1() {
  if (auto* reporting = scriv::ErrorLogSwitch::OfApplication()) reporting->setReporting(false);
}

// ---- Layout ---------------------------------------------------------------------------

void TForm1::BuildFrame() {
  PageControl1 = Named(new QTabWidget(this), "PageControl1");
  PageControl1->addTab(FilterIP = BuildFilterPage(), U(kPageFilter));
  PageControl1->addTab(BuildOptionPage(), U(kPageOption));
  PageControl1->addTab(RAW = BuildRawPage(), U(kPageRaw));
  PageControl1->addTab(TabSheet1 = BuildExplainPage(), U(kPageExplain));
  PageControl1->addTab(forSendOffer = BuildOfferPage(), U(kPageOffer));
  PageControl1->setTabVisible(PageControl1->indexOf(forSendOffer), false);
  PageControl1->setCurrentIndex(0);

  Button1 = Button(this, "Button1", kButton1);
  Button1->setToolTip(U(kButton1Hint));
  Button2 = Button(this, "Button2", kButton2);
  Panel3 = Panel(this, "Panel3", kPanel3,
                 "background-color: blue; color: yellow; font-weight: bold; padding: 4px;");
  Panel4 = Panel(this, "Panel4", kPanel4,
                 "background-color: green; color: white; font-weight: bold; padding: 4px;");
  TntLabel2 = Panel(this, "TntLabel2", kTntLabel2,
                    "color: navy; font-style: italic; text-decoration: underline;");

  EnabledRun = Check(this, "EnabledRun", kEnabledRun);
  GoMaster = Button(this, "GoMaster", kGoMaster);
  PrintMaster = Named(new QLabel(U(kReceiver), this), "PrintMaster");
  PrintMaster->setAlignment(Qt::AlignCenter);
  PrintMaster->setStyleSheet("background-color: silver; padding: 2px;");
  Button3 = Button(this, "Button3", kButton3);

  SelectLog = Named(new QPlainTextEdit(this), "SelectLog");
  SelectLog->setReadOnly(true);
  StatusLine = Named(new QLabel(U(kStatusStarting), this), "StatusLine");
  StatusLine->setFrameShape(QFrame::StyledPanel);

  Timer1 = Named(new QTimer(this), "Timer1");
  Timer1->setInterval(500);
  Timer2 = Named(new QTimer(this), "Timer2");
  Timer2->setInterval(1000);
  Loadini = Named(new QTimer(this), "Loadini");
  Loadini->setInterval(500);
  Loadini->start();

  auto* top = new QHBoxLayout;
  top->addWidget(Panel3);
  top->addWidget(Panel4);
  top->addWidget(Button1);
  top->addWidget(Button2);
  top->addStretch();
  top->addWidget(TntLabel2);

  auto* link = new QHBoxLayout;
  link->addWidget(EnabledRun);
  link->addWidget(GoMaster);
  link->addWidget(PrintMaster);
  link->addWidget(Button3);

  auto* middle = new QHBoxLayout;
  middle->addWidget(BuildNetworkBox());
  middle->addWidget(PageControl1, 1);

  auto* lay = new QVBoxLayout(this);
  lay->addLayout(top);
  lay->addLayout(middle);
  lay->addLayout(link);
  lay->addWidget(SelectLog, 1);
  lay->addWidget(BuildRecordBox());
  lay->addWidget(StatusLine);
  resize(760, 560);
}

QWidget* TForm1::BuildNetworkBox() {
  auto* box = new QWidget(this);
  IPAddr = Named(new QComboBox(box), "IPAddr");
  WorkCH = Named(new QComboBox(box), "WorkCH");
  for (int ch = 1; ch <= 12; ++ch) WorkCH->addItem(QStringLiteral("%1 CH").arg(ch));
  WorkCH->addItem(U(kAllChannels));
  WorkGroup = Named(new QComboBox(box), "WorkGroup");
  for (char g = 'A'; g <= 'L'; ++g)
    WorkGroup->addItem(QString(QLatin1Char(g)) + QString::fromUtf8("班"));
  UserName = Named(new QLineEdit(U(kUserName), box), "UserName");
  JoinWork = Button(box, "JoinWork", kJoinWork);
  LeaveWork = Button(box, "LeaveWork", kLeaveWork);
  JoinList = Named(new QListWidget(box), "JoinList");

  auto* lay = new QGridLayout(box);
  lay->addWidget(IPAddr, 0, 0, 1, 2);
  lay->addWidget(WorkCH, 1, 0);
  lay->addWidget(WorkGroup, 1, 1);
  lay->addWidget(new QLabel(U(kUserNameLabel), box), 2, 0);
  lay->addWidget(UserName, 2, 1);
  lay->addWidget(JoinWork, 3, 0);
  lay->addWidget(LeaveWork, 3, 1);
  lay->addWidget(new QLabel(U(kMembers), box), 4, 0, 1, 2);
  lay->addWidget(JoinList, 5, 0, 1, 2);
  return box;
}

QWidget* TForm1::BuildRecordBox() {
  auto* box = new QWidget(this);
  GoRecord = Button(box, "GoRecord", kGoRecord);
  GoRecord->setStyleSheet("color: red;");
  GoStop = Button(box, "GoStop", kGoStop);
  GoStop->setStyleSheet("color: navy;");
  GoClear = Button(box, "GoClear", kGoClear);
  GoSave = Button(box, "GoSave", kGoSave);
  GoLoad = Button(box, "GoLoad", kGoLoad);
  GoPlay = Button(box, "GoPlay", kGoPlay);
  CGauge1 = Named(new QProgressBar(box), "CGauge1");
  CGauge1->setRange(0, 100);
  CGauge1->setValue(0);
  // Blue on a pale background; the percentage stands beside the bar, where it stays readable.
  CGauge1->setStyleSheet(
      "QProgressBar { background-color: #e8f0ff; } QProgressBar::chunk { background-color: blue; "
      "}");
  CGauge1->setTextVisible(false);
  auto* percent = Named(new QLabel(box), "CGauge1Percent");
  percent->setMinimumWidth(percent->fontMetrics().horizontalAdvance(QStringLiteral("100 %")) + 4);
  percent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  connect(CGauge1, &QProgressBar::valueChanged, percent,
          [percent](int v) { percent->setText(QStringLiteral("%1 %").arg(v)); });
  percent->setText(QStringLiteral("0 %"));
  auto* lay = new QHBoxLayout(box);
  for (QPushButton* b : {GoRecord, GoStop, GoClear, GoSave, GoLoad, GoPlay}) lay->addWidget(b);
  lay->addWidget(new QLabel(U(kGaugeLabel), box));
  lay->addWidget(CGauge1);
  lay->addWidget(percent);
  return box;
}

QWidget* TForm1::BuildFilterPage() {
  auto* page = Named(new QWidget, "FilterIP");
  FilterIPEnable = Check(page, "FilterIPEnable", kFilterIPEnable);
  WhiteIPList = Named(new QListWidget(page), "WhiteIPList");
  IPEdit = Named(new QLineEdit(page), "IPEdit");
  IPEdit->setInputMask(QString());
  AddIP = Button(page, "AddIP", kAddIP);
  DelIP = Button(page, "DelIP", kDelIP);
  auto* edit = new QHBoxLayout;
  edit->addWidget(IPEdit);
  edit->addWidget(AddIP);
  edit->addWidget(DelIP);
  auto* lay = new QVBoxLayout(page);
  lay->addWidget(FilterIPEnable);
  lay->addWidget(new QLabel(U(kWhiteIPLabel), page));
  lay->addWidget(WhiteIPList);
  lay->addLayout(edit);
  return page;
}

QWidget* TForm1::BuildOptionPage() {
  auto* page = Named(new QWidget, "TabOption");
  NoRecord6712 = Check(page, "NoRecord6712", kNoRecord6712);
  YomiRecDisable = Check(page, "YomiRecDisable", kYomiRecDisable, true);
  UseKumomo = Check(page, "UseKumomo", kUseKumomo);
  UseSorano = Check(page, "UseSorano", kUseSorano);
  RecPlayDualMode = Check(page, "RecPlayDualMode", kRecPlayDualMode);
  VoxbridgeMode = Check(page, "VoxbridgeMode", kVoxbridgeMode);
  auto* lay = new QVBoxLayout(page);
  for (QCheckBox* c :
       {NoRecord6712, YomiRecDisable, UseKumomo, UseSorano, RecPlayDualMode, VoxbridgeMode})
    lay->addWidget(c);
  lay->addStretch();
  return page;
}

QWidget* TForm1::BuildRawPage() {
  auto* page = Named(new QWidget, "RAW");
  UseWinsock = Named(new QRadioButton(U(kUseWinsock), page), "UseWinsock");
  UseWinsock->setChecked(true);
  LanIFList = Named(new QComboBox(page), "LanIFList");
  UseWinPCap = Named(new QRadioButton(U(kUseWinPCap), page), "UseWinPCap");
  ListBox1 = Named(new QComboBox(page), "ListBox1");
  Label5 = Panel(page, "Label5", kLabel5, "color: blue; text-decoration: underline;");
  RawOn = Button(page, "RawOn", kRawOn);
  RawOff = Button(page, "RawOff", kRawOff);
  OnlyOwnInput = Check(page, "OnlyOwnInput", kOnlyOwnInput);
  DupExcept = Check(page, "DupExcept", kDupExcept);
  DupExcept->setToolTip(U(kDupExceptHint));
  auto* lay = new QGridLayout(page);
  lay->addWidget(new QLabel(U(kRawNote1), page), 0, 0, 1, 2);
  lay->addWidget(new QLabel(U(kRawNote2), page), 1, 0, 1, 2);
  lay->addWidget(UseWinsock, 2, 0);
  lay->addWidget(LanIFList, 2, 1);
  lay->addWidget(UseWinPCap, 3, 0);
  lay->addWidget(ListBox1, 3, 1);
  lay->addWidget(Label5, 4, 1);
  lay->addWidget(RawOn, 5, 0);
  lay->addWidget(RawOff, 5, 1);
  lay->addWidget(OnlyOwnInput, 6, 0);
  lay->addWidget(DupExcept, 6, 1);
  return page;
}

QWidget* TForm1::BuildOfferPage() {
  auto* page = Named(new QWidget, "forSendOffer");
  auto* lay = new QVBoxLayout(page);
  auto* heading = new QLabel(U(kOfferHeading), page);
  heading->setStyleSheet("font-weight: bold;");
  lay->addWidget(heading);
  QStringList lines;
  for (const char* l : kOfferLines) lines << U(l);
  lay->addWidget(Named(new QLabel(lines.join(QLatin1Char('\n')), page), "OfferText"));
  Button4 = Button(page, "Button4", kButton4);
  lay->addWidget(Button4);
  lay->addStretch();
  return page;
}

QWidget* TForm1::BuildExplainPage() {
  auto* page = Named(new QWidget, "TabSheet1");
  auto* text = Named(new QPlainTextEdit(U(kExplain), page), "ExplainText");
  text->setReadOnly(true);
  auto* lay = new QVBoxLayout(page);
  lay->addWidget(text);
  return page;
}

void TForm1::ConnectHandlers() {
  auto click = [this](QAbstractButton* b, void (TForm1::*h)()) {
    connect(b, &QAbstractButton::clicked, this, [this, h] { (this->*h)(); });
  };
  auto check = [this](QAbstractButton* b, void (TForm1::*h)()) {
    connect(b, &QAbstractButton::toggled, this, [this, h] { (this->*h)(); });
  };
  auto label = [this](ClickLabel* l, void (TForm1::*h)()) {
    connect(l, &ClickLabel::clicked, this, [this, h] { (this->*h)(); });
  };
  auto timer = [this](QTimer* t, void (TForm1::*h)()) {
    connect(t, &QTimer::timeout, this, [this, h] { (this->*h)(); });
  };
  auto select = [this](QComboBox* c, void (TForm1::*h)()) {
    connect(c, &QComboBox::activated, this, [this, h] { (this->*h)(); });
  };
  click(Button1, &TForm1::Button1Click);
  click(Button2, &TForm1::Button2Click);
  label(Panel3, &TForm1::Panel3Click);
  label(Panel4, &TForm1::Panel4Click);
  label(TntLabel2, &TForm1::TntLabel2Click);
  click(Button4, &TForm1::Button4Click);
  click(GoRecord, &TForm1::GoRecordClick);
  click(GoStop, &TForm1::GoStopClick);
  click(GoClear, &TForm1::GoClearClick);
  click(GoSave, &TForm1::GoSaveClick);
  click(GoLoad, &TForm1::GoLoadClick);
  click(GoPlay, &TForm1::GoPlayClick);
  timer(Timer1, &TForm1::Timer1Timer);
  timer(Timer2, &TForm1::Timer2Timer);
  timer(Loadini, &TForm1::LoadiniTimer);
  select(IPAddr, &TForm1::IPAddrSelect);
  select(WorkCH, &TForm1::WorkCHSelect);
  select(WorkGroup, &TForm1::WorkGroupSelect);
  click(JoinWork, &TForm1::JoinWorkClick);
  click(LeaveWork, &TForm1::LeaveWorkClick);
  check(FilterIPEnable, &TForm1::FilterIPEnableClick);
  click(AddIP, &TForm1::AddIPClick);
  click(DelIP, &TForm1::DelIPClick);
  check(NoRecord6712, &TForm1::NoRecord6712Click);
  check(YomiRecDisable, &TForm1::YomiRecDisableClick);
  check(UseKumomo, &TForm1::UseKumomoClick);
  check(UseSorano, &TForm1::UseSoranoClick);
  check(RecPlayDualMode, &TForm1::RecPlayDualModeClick);
  check(VoxbridgeMode, &TForm1::VoxbridgeModeClick);
  check(OnlyOwnInput, &TForm1::OnlyOwnInputClick);
  check(DupExcept, &TForm1::DupExceptClick);
  click(RawOn, &TForm1::RawOnClick);
  click(RawOff, &TForm1::RawOffClick);
  click(UseWinsock, &TForm1::UseWinsockEnter);
  click(UseWinPCap, &TForm1::UseWinPCapEnter);
  label(Label5, &TForm1::Label5Click);
  check(EnabledRun, &TForm1::EnabledRunClick);
  click(GoMaster, &TForm1::GoMasterClick);
  click(Button3, &TForm1::Button3Click);
}

// ---- Operations -------------------------------------------------------------------------

void TForm1::AddLog(const std::string& line) {
  SelectLog->appendPlainText(QString::fromStdString(scriv::DisplayText(line)));
}
void TForm1::SetStatus(const std::string& text) {
  StatusLine->setText(QString::fromStdString(scriv::DisplayText(text)));
}
void TForm1::SetCaption(const std::string& caption) {
  setWindowTitle(QString::fromStdString(caption));
}
std::string TForm1::StatusText() const { return StatusLine->text().toStdString(); }

std::vector<std::string> TForm1::WhiteIPItems() const {
  return all_.recorder->participation().options().whiteIPList;
}

void TForm1::SetWhiteIPItems(const std::vector<std::string>& items) {
  net().setWhiteIPList(items);
  UpdateControls();
}

// ---- Handlers ---------------------------------------------------------------------------

void TForm1::showEvent(QShowEvent* e) {
  ScrivWindow::showEvent(e);
  if (!e->spontaneous()) FormShow();
}

void TForm1::FormShow() {
  // IdIPAddrMon1: the list starts from the first reading with "【通信OFF】" selected.
  const std::vector<std::string> addresses = scriv::QtAddressMonitor::ReadLocalAddresses();
  net().AddressesChanged(addresses);
  net().setAddressIndex(0);
  StartAddressMonitor(addresses);
  UpdateControls();
  SetReadyBit(kReadyShown);
  Timer2->start();
  // Only a report in the start folder brings the request page up, not the data folder's log.
  if (QFileInfo::exists(QString::fromStdString(paths().startFolder) + "/" +
                        scriv::kSysErrorLogName))
    PageControl1->setCurrentWidget(forSendOffer);
}

void TForm1::LoadiniTimer() {
  if ((readyMask_ & kReadyComplete) != kReadyComplete) return;
  Loadini->stop();
  QDir::setCurrent(QString::fromStdString(paths().startFolder));
  const scriv::IniFile ini =
      scriv::IniFile::Load(paths().startFolder + "/" + scriv::kSettingsFileName);
  all_.settings().Load(ini);
  all_.AnalyzeWnd->ClearReuseResult();
  all_.PlayVoice->setSettingsLoaded(true);
  settingsLoaded_ = true;
  net().setReady(true);
  SetStatus(kStatusReady);
  repaint();
  QCoreApplication::processEvents();
  // A recording whose process died left its journal in the data folder.
  rec().OfferJournalRecovery();
}

bool TForm1::FormCloseQuery() {
  if (currentFileName() == scriv::kUntitled &&
      !prompt().askYesNo(kCloseCaption, kCloseText, scriv::PromptIcon::Question, true))
    return false;

  all_.TPlayWnd->VStopClick();
  RawOffClick();
  LeaveWorkClick();

  QDir::setCurrent(QString::fromStdString(paths().startFolder));
  const std::string path = paths().startFolder + "/" + scriv::kSettingsFileName;
  scriv::IniFile ini = scriv::IniFile::Load(path);
  all_.settings().Save(ini);
  try {
    ini.Save(path);
  } catch (const std::exception& e) {
    // Closing goes on: the options of this run are lost, nothing else.
    prompt().message(kIniErrorCaption, std::string(kIniErrorText) + path + "\r\n" + e.what(),
                     scriv::PromptIcon::Error);
  }

  all_.PlayVoice->ReleaseExternalEngine();
  closing_ = true;
  net().setClosing(true);
  return true;
}

void TForm1::closeEvent(QCloseEvent* e) {
  if (closing_ || FormCloseQuery()) {
    e->accept();
    emit closed();
  } else {
    e->ignore();
  }
}

void TForm1::Button1Click() { all_.RecOp->ShowRestore(); }
void TForm1::Button2Click() { all_.PlayVoice->ShowRestore(); }
void TForm1::Panel3Click() { all_.AdviceWindow->ShowRestore(); }
void TForm1::Panel4Click() { all_.RunMode->ShowRestore(); }
void TForm1::TntLabel2Click() { all_.Form2->ShowRestore(); }

void TForm1::Button4Click() {
  const QString start = QString::fromStdString(paths().startFolder);
  const QString program = start + "/" + kTracepost;
  if (!QFileInfo(program).isFile()) return;
  // An argument vector, never a shell line; nothing is waited for.
  QProcess::startDetached(program, {}, start);
}
