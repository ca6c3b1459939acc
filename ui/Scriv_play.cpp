#include "ui/Scriv_play.h"

#include <QCloseEvent>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMetaObject>
#include <QScreen>
#include <QStyle>
#include <QTabBar>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "adapters/replay_bridge.h"
#include "net/participation.h"
#include "net/udp.h"
#include "session/recorder_session.h"
#include "session/link_state.h"
#include "session/replay_session.h"
#include "ui/Scriv_balwnd.h"
#include "ui/Scriv_fwd.h"
#include "ui/Scriv_main.h"
#include "ui/Scriv_playwave.h"
#include "ui/Scriv_windows.h"
#include "ui/grid_layout.h"
#include "core/codec.h"

namespace {
const char* const kCaption = "再生指示";
const char* const kTabSend = "送信設定";
const char* const kTabBalloon = "バルーン";
const char* const kTabNarrow = "絞り込み";
const char* const kTabMarks = "マーク";
const char* const kTabLoad = "読込設定";
const char* const kTabSpeed = "速度設定";

QCheckBox* Check(QWidget* parent, const char* name, const char* caption, bool on) {
  auto* c = new QCheckBox(QString::fromUtf8(caption), parent);
  c->setObjectName(QString::fromLatin1(name));
  c->setChecked(on);
  return c;
}
QPushButton* Button(QWidget* parent, const char* name, const char* caption) {
  auto* b = new QPushButton(QString::fromUtf8(caption), parent);
  b->setObjectName(QString::fromLatin1(name));
  return b;
}
QLabel* Label(QWidget* parent, const char* name, const char* text) {
  auto* l = new QLabel(QString::fromUtf8(text), parent);
  l->setObjectName(QString::fromLatin1(name));
  return l;
}
QTableWidget* Grid(QWidget* parent, const char* name, int columns) {
  auto* g = new QTableWidget(0, columns, parent);
  g->setObjectName(QString::fromLatin1(name));
  g->setEditTriggers(QAbstractItemView::NoEditTriggers);
  g->verticalHeader()->hide();
  return g;
}
QTableView* View(QWidget* parent, const char* name, QAbstractItemModel* model) {
  auto* v = new QTableView(parent);
  v->setObjectName(QString::fromLatin1(name));
  v->setModel(model);
  v->setEditTriggers(QAbstractItemView::NoEditTriggers);
  v->verticalHeader()->hide();
  return v;
}
QString Q(const std::string& s) { return QString::fromStdString(scriv::DisplayText(s)); }
}  // namespace

TTPlayWnd::TTPlayWnd(ScrivWindows& all)
    : ScrivWindow(all, "TTPlayWnd", QString::fromUtf8(kCaption)),
      session_(*all.replay),
      bridge_(*all.replayBridge),
      shown_(session_.snapshot()),
      hooks_(*this) {
  BuildControls();
  ConnectHandlers();
  WireLoader();
  ConnectBridge();
  PlaySpeedChange();

  all.Form1->SetReadyBit(TForm1::kReadyPlay);
  for (int i = 0; i < kBalloonCount; ++i)
    balloons_[static_cast<std::size_t>(i)] = std::make_unique<TScriv_Bal>(all, i);
}

TTPlayWnd::~TTPlayWnd() = default;

void TTPlayWnd::SetSender(scriv::DatagramSender* sender) { session_.setSender(sender); }
void TTPlayWnd::SetCaptureLog(const scriv::LineStore* log) { session_.setCaptureLog(log); }
const scriv::PlayData& TTPlayWnd::Data() const { return *session_.snapshot(); }

void TTPlayWnd::BuildControls() {
  auto* top = new QHBoxLayout;
  VPlay = Button(this, "VPlay", "再生");
  VStop = Button(this, "VStop", "停止");
  VReload = Button(this, "VReload", "更新");
  DatSave = Button(this, "DatSave", "書き出し");
  Button1 = Button(this, "Button1", "転送");
  GoAna = Button(this, "GoAna", "解析");
  GoView = Button(this, "GoView", "可視化");
  Button2 = Button(this, "Button2", "モニタ");
  Button6 = Button(this, "Button6", "画面写");
  FileProperty = Button(this, "FileProperty", "Ｆ情報");
  for (QWidget* w :
       {VPlay, VStop, VReload, DatSave, Button1, GoAna, GoView, Button2, Button6, FileProperty})
    top->addWidget(w);

  auto* pos = new QHBoxLayout;
  PlayPos = new QSlider(Qt::Horizontal, this);
  PlayPos->setObjectName("PlayPos");
  PlayPos->setRange(0, 0);
  Button3 = Button(this, "Button3", "←");
  PlayTime = Label(this, "PlayTime", "00:00:00");
  NextViewData = Label(this, "NextViewData", "00:00:00");
  pos->addWidget(Button3);
  pos->addWidget(PlayPos, 1);
  pos->addWidget(PlayTime);
  pos->addWidget(NextViewData);

  timeListModel_ = std::make_unique<PlayTimeListModel>(shown_);
  inputLineModel_ = std::make_unique<PlayInputLineModel>(shown_);
  TimeList2 = View(this, "TimeList2", timeListModel_.get());
  TimeList2->setContextMenuPolicy(Qt::CustomContextMenu);
  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName("PopupMenu1");
  auto action = [this](const char* name, const char* caption, QKeySequence key) {
    QAction* a = PopupMenu1->addAction(QString::fromUtf8(caption));
    a->setObjectName(QString::fromLatin1(name));
    if (!key.isEmpty()) {
      a->setShortcut(key);
      a->setShortcutContext(Qt::WidgetShortcut);
      TimeList2->addAction(a);
    }
    return a;
  };
  F1 = action("F1", "フォント変更(&F)", {});
  S1 = action("S1", "開始マーク追加(&S)", QKeySequence(Qt::Key_Insert));
  E1 = action("E1", "終了マーク追加(&E)", QKeySequence(Qt::SHIFT | Qt::Key_Insert));
  A1 = action("A1", "選択範囲にマーク追加(&A)", QKeySequence(Qt::CTRL | Qt::Key_Insert));
  D1 = action("D1", "マーク削除(&D)", QKeySequence(Qt::Key_Delete));
  InputLineList = View(this, "InputLineList", inputLineModel_.get());  // titles "時間", "文章"
  InputLineList->hide();
  ColorList = Grid(this, "ColorList", 3);
  ColorList->horizontalHeader()->hide();

  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName("PageControl1");
  auto* send = new QWidget;
  VBroadcastEnabled = Check(send, "VBroadcastEnabled", "データを全班員へ送る", true);
  VBroadcastEnabled->setTristate(true);
  IgnoreAddGroup = Check(send, "IgnoreAddGroup", "班構成は変更しない", true);
  EnabledRubi = Check(send, "EnabledRubi", "ルビで入力者を表示", false);
  EnabledColor = Check(send, "EnabledColor", "送信文章に色づけする。", false);
  Send8mon_Client = Check(send, "Send8mon_Client", "8人モニターに自PCの入力を表示する。", true);
  PlayRepeat = Check(send, "PlayRepeat", "再生リピート", false);
  AllCHCopySend = Check(send, "AllCHCopySend", "全CHコピー送信", false);
  auto* sendLay = new QVBoxLayout(send);
  for (QWidget* w : {VBroadcastEnabled, IgnoreAddGroup, EnabledRubi, EnabledColor, Send8mon_Client,
                     PlayRepeat, AllCHCopySend})
    sendLay->addWidget(w);
  sendLay->addStretch();
  PageControl1->addTab(send, QString::fromUtf8(kTabSend));

  auto* bal = new QWidget;
  BalCheck = Check(bal, "BalCheck", "字幕はバルーンで表示", false);
  BalWnd_Mode = new QComboBox(bal);
  BalWnd_Mode->setObjectName("BalWnd_Mode");
  BalWnd_Mode->addItems({QString::fromUtf8("順次に表示"), QString::fromUtf8("できるだけ下に表示")});
  BalShowTime = new QSpinBox(bal);
  BalShowTime->setObjectName("BalShowTime");
  BalShowTime->setRange(1, 60);
  BalShowTime->setValue(5);
  Button8 = Button(bal, "Button8", "フォント");
  Button9 = Button(bal, "Button9", "背景");
  Button10 = Button(bal, "Button10", "←");
  Button11 = Button(bal, "Button11", "→");
  auto* balLay = new QFormLayout(bal);
  balLay->addRow(BalCheck);
  balLay->addRow(BalWnd_Mode);
  balLay->addRow(BalShowTime);
  auto* balButtons = new QHBoxLayout;
  for (QWidget* w : {Button8, Button9, Button10, Button11}) balButtons->addWidget(w);
  balLay->addRow(balButtons);
  PageControl1->addTab(bal, QString::fromUtf8(kTabBalloon));

  auto* narrow = new QWidget;
  SelectCH = Check(narrow, "SelectCH", "CH限定", false);
  UseCh = new QComboBox(narrow);
  UseCh->setObjectName("UseCh");
  for (int i = 1; i <= 12; ++i) UseCh->addItem(QString::number(i) + "CH");
  SelectMember = Check(narrow, "SelectMember", "入力者限定", false);
  SelectName = new QComboBox(narrow);
  SelectName->setObjectName("SelectName");
  auto* narrowLay = new QFormLayout(narrow);
  narrowLay->addRow(SelectCH, UseCh);
  narrowLay->addRow(SelectMember, SelectName);
  PageControl1->addTab(narrow, QString::fromUtf8(kTabNarrow));

  auto* marks = new QWidget;
  SendRenrakuMk = Check(marks, "SendRenrakuMk", "連絡窓", true);
  SendTeropMk = Check(marks, "SendTeropMk", "テロップ", true);
  auto* marksLay = new QVBoxLayout(marks);
  marksLay->addWidget(SendRenrakuMk);
  marksLay->addWidget(SendTeropMk);
  marksLay->addStretch();
  PageControl1->addTab(marks, QString::fromUtf8(kTabMarks));

  auto* load = new QWidget;
  InputUser_Anonymous = Check(load, "InputUser_Anonymous", "入力者匿名", false);
  InputStartTime = Check(load, "InputStartTime", "入力開始時間", false);
  InputwithESC = Check(load, "InputwithESC", "ESC考慮", true);
  InputwithESC->setVisible(false);
  ListLock = Check(load, "ListLock", "現在の色を保持", false);
  auto* loadLay = new QVBoxLayout(load);
  for (QWidget* w : {InputUser_Anonymous, InputStartTime, InputwithESC, ListLock})
    loadLay->addWidget(w);
  loadLay->addStretch();
  PageControl1->addTab(load, QString::fromUtf8(kTabLoad));

  auto* speed = new QWidget;
  PlaySpeed = new QSlider(Qt::Horizontal, speed);
  PlaySpeed->setObjectName("PlaySpeed");
  PlaySpeed->setRange(1, 200);
  PlaySpeed->setValue(100);
  SpeedPercent = Label(speed, "SpeedPercent", "");
  Button4 = Button(speed, "Button4", "▲");
  Button5 = Button(speed, "Button5", "▼");
  Button7 = Button(speed, "Button7", "○");
  auto* speedLay = new QVBoxLayout(speed);
  speedLay->addWidget(PlaySpeed);
  speedLay->addWidget(SpeedPercent);
  auto* speedButtons = new QHBoxLayout;
  for (QWidget* w : {Button4, Button5, Button7}) speedButtons->addWidget(w);
  speedLay->addLayout(speedButtons);
  speedLay->addStretch();
  PageControl1->addTab(speed, QString::fromUtf8(kTabSpeed));

  Status = Label(this, "Status", "");

  auto* lists = new QHBoxLayout;
  lists->addWidget(TimeList2, 3);
  auto* right = new QVBoxLayout;
  right->addWidget(ColorList, 1);
  right->addWidget(PageControl1, 1);
  lists->addLayout(right, 2);
  auto* lay = new QVBoxLayout(this);
  lay->addLayout(top);
  lay->addLayout(pos);
  lay->addLayout(lists, 1);
  lay->addWidget(InputLineList);
  lay->addWidget(Status);

  SizeColumns();
  // Every tab of the settings stays reachable without scroll arrows.
  PageControl1->setUsesScrollButtons(false);
  PageControl1->tabBar()->setElideMode(Qt::ElideNone);
  resize(980, 600);
}

void TTPlayWnd::SizeColumns() {
  // Titles "☆", "時間", "名前", "入力" come from the model. The mark column is as wide as its
  // star, time and name show whole, the text takes the rest.
  TimeList2->horizontalHeader()->setStretchLastSection(true);
  TimeList2->horizontalHeader()->setMinimumSectionSize(1);
  {
    const QString star = QString::fromUtf8("☆");
    QHeaderView* h = TimeList2->horizontalHeader();
    const int title = QFontMetrics(h->font()).horizontalAdvance(star) +
                      2 * h->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, h) + 2;
    TimeList2->setColumnWidth(0, std::max(scriv::ui::ColumnWidthFor(TimeList2, star), title));
  }
  scriv::ui::FitColumn(TimeList2, 1, QString::fromUtf8("00:00:00\"000"));
  scriv::ui::FitColumn(TimeList2, 2, scriv::ui::WidestName());
  // Address and name show whole; the colour number takes the rest.
  ColorList->horizontalHeader()->setStretchLastSection(true);
  ColorList->setColumnWidth(0, scriv::ui::ColumnWidthFor(ColorList, scriv::ui::WidestAddress()));
  ColorList->setColumnWidth(1, scriv::ui::ColumnWidthFor(ColorList, scriv::ui::WidestName()));
  ColorList->setMinimumWidth(ColorList->columnWidth(0) + ColorList->columnWidth(1) +
                             ColorList->horizontalHeader()->defaultSectionSize() / 2 +
                             2 * ColorList->frameWidth());
}

void TTPlayWnd::ConnectHandlers() {
  auto click = [this](QPushButton* b, void (TTPlayWnd::*fn)()) {
    connect(b, &QPushButton::clicked, this, [this, fn] { (this->*fn)(); });
  };
  click(VPlay, &TTPlayWnd::VPlayClick);
  click(VStop, &TTPlayWnd::VStopClick);
  click(VReload, &TTPlayWnd::VReloadClick);
  click(DatSave, &TTPlayWnd::DatSaveClick);
  click(Button1, &TTPlayWnd::Button1Click);
  click(GoAna, &TTPlayWnd::GoAnaClick);
  click(GoView, &TTPlayWnd::GoViewClick);
  click(Button2, &TTPlayWnd::Button2Click);
  click(Button6, &TTPlayWnd::Button6Click);
  click(FileProperty, &TTPlayWnd::FilePropertyClick);
  click(Button3, &TTPlayWnd::Button3Click);
  click(Button4, &TTPlayWnd::Button4Click);
  click(Button5, &TTPlayWnd::Button5Click);
  click(Button7, &TTPlayWnd::Button7Click);
  click(Button8, &TTPlayWnd::Button8Click);
  click(Button9, &TTPlayWnd::Button9Click);
  click(Button10, &TTPlayWnd::Button10Click);
  click(Button11, &TTPlayWnd::Button11Click);
  connect(F1, &QAction::triggered, this, [this] { F1Click(); });
  connect(S1, &QAction::triggered, this, [this] { S1Click(); });
  connect(E1, &QAction::triggered, this, [this] { E1Click(); });
  connect(A1, &QAction::triggered, this, [this] { A1Click(); });
  connect(D1, &QAction::triggered, this, [this] { D1Click(); });
  connect(TimeList2, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { PopupMenu1->popup(TimeList2->viewport()->mapToGlobal(p)); });
  // The current cell of a list moved (by the user, or by a program step that is not silent).
  connect(TimeList2->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& cur) {
            if (!silentSelect_) TimeList2SelectCell(cur.isValid() ? cur.row() : -1);
          });
  connect(InputLineList->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& cur) {
            if (!silentSelect_) InputLineListSelectCell(cur.isValid() ? cur.row() : -1);
          });
  connect(ColorList, &QTableWidget::cellPressed, this,
          [this](int r, int c) { ColorListMouseDown(r, c); });
  connect(PlayPos, &QSlider::valueChanged, this, [this] { PlayPosChange(); });
  connect(PlaySpeed, &QSlider::valueChanged, this, [this] { PlaySpeedChange(); });
  connect(VBroadcastEnabled, &QCheckBox::stateChanged, this, [this] { VBroadcastEnabledClick(); });
  connect(IgnoreAddGroup, &QCheckBox::toggled, this, [this] { IgnoreAddGroupClick(); });
  connect(EnabledRubi, &QCheckBox::toggled, this, [this] { EnabledRubiClick(); });
  connect(EnabledColor, &QCheckBox::toggled, this, [this] { EnabledColorClick(); });
  connect(Send8mon_Client, &QCheckBox::toggled, this, [this] { Send8mon_ClientClick(); });
  for (QCheckBox* c : {PlayRepeat, AllCHCopySend, SendRenrakuMk, SendTeropMk})
    connect(c, &QCheckBox::toggled, this, [this] { ApplyOptions(); });
  connect(InputStartTime, &QCheckBox::toggled, this, [this] { InputStartTimeClick(); });
  connect(ListLock, &QCheckBox::toggled, this, [this] { ListLockClick(); });
  connect(BalCheck, &QCheckBox::toggled, this, [this] { BalCheckClick(); });
  connect(BalShowTime, &QSpinBox::valueChanged, this, [this] { BalShowTimeChange(); });
  connect(BalWnd_Mode, &QComboBox::currentIndexChanged, this, [this] { BalWnd_ModeChange(); });
  connect(InputUser_Anonymous, &QCheckBox::toggled, this, [this] { InputUser_AnonymousClick(); });
  // The main window's send settings reach a replay under way (its handlers, connected first,
  // have put them into the participation state by then).
  TForm1& m = *all_.Form1;
  for (QCheckBox* c : {m.UseKumomo, m.VoxbridgeMode, m.OnlyOwnInput})
    connect(c, &QCheckBox::toggled, this, [this] { ApplyOptions(); });
}

// ---- Bridge and loader wiring ------------------------------------------------------------

void TTPlayWnd::Control(const std::string& word) {
  if (all_.link.master() && broadcastControl) broadcastControl(word);
}

void TTPlayWnd::ConnectBridge() {
  // The bridge delivers the engine's callbacks here, on the window thread, in their order.
  using scriv::ReplayBridge;
  connect(&bridge_, &ReplayBridge::controlWord, this, [this](const std::string& word) {
    if (broadcastControl) broadcastControl(word);
  });
  connect(&bridge_, &ReplayBridge::statusChanged, this,
          [this](const std::string& s) { Status->setText(Q(s)); });
  connect(&bridge_, &ReplayBridge::nextViewTextChanged, this,
          [this](const std::string& s) { NextViewData->setText(Q(s)); });
  connect(&bridge_, &ReplayBridge::positionChanged, this,
          [this](const std::string& s, int seconds) {
            PlayTime->setText(Q(s));
            SetPlayPosSilently(seconds);
          });
  connect(&bridge_, &ReplayBridge::playingChanged, this, [this](bool on) {
    playing_ = on;
    UpdateControls();
  });
  connect(&bridge_, &ReplayBridge::inputLineSelected, this,
          [this](int row) { SelectCellSilently(InputLineList, row, 0); });
  // Row 0 of the data is the title row.
  connect(&bridge_, &ReplayBridge::timeRowSelected, this,
          [this](int row) { SelectCellSilently(TimeList2, row - 1, 1); });
  connect(&bridge_, &ReplayBridge::balloonShown, this,
          [this](const std::string& text) { ShowBalloonText(text); });
  // "班構成は変更しない" set elsewhere (the forwarding window): shown without running the handler.
  connect(&bridge_, &ReplayBridge::ignoreAddGroupChanged, this, [this](bool on) {
    const QSignalBlocker block(IgnoreAddGroup);
    IgnoreAddGroup->setChecked(on);
  });
}

void TTPlayWnd::WireLoader() {
  // The loader runs inside a command on the window thread: its hooks may touch the windows.
  scriv::LoadHooks h;
  h.sendControl = [this](const std::string& word) {
    if (broadcastControl) broadcastControl(word);
  };
  h.setCaption = [this](const std::string& c) { setWindowTitle(Q(c)); };
  h.setStatus = [this](const std::string& s) { Status->setText(Q(s)); };
  h.stopRecording = [this] { all_.Form1->GoStopClick(); };
  h.joinWork = [this] {
    if (joinWork) joinWork();
  };
  h.showWindow = [this] { show(); };
  h.clearInputMonitor = [this] { bridge_.ClearMonitor(); };
  h.setButtonsEnabled = [this](bool on) {
    VReload->setEnabled(on);
    VPlay->setEnabled(on);
  };
  // The voice settings of the header records, handed to the voice window in their order once
  // the load is over (opening a file waits for it to load).
  auto toVoice = [this](auto fn) {
    QMetaObject::invokeMethod(
        this, [this, fn] { if (all_.PlayVoice) fn(*all_.PlayVoice); }, Qt::QueuedConnection);
  };
  h.openVoiceFile = [toVoice](const std::string& path) {
    toVoice([path](TPlayVoice& v) { v.OpenSoundFile(path); });
  };
  h.setPlayWithData = [toVoice](bool on) {
    toVoice([on](TPlayVoice& v) { v.PlayWithData->setChecked(on); });
  };
  h.setVoiceSpeed = [toVoice](int speed) {
    toVoice([speed](TPlayVoice& v) { v.PlaySpeed->setValue(speed); });
  };
  h.setVoiceStartPosition = [toVoice](int seconds) {
    toVoice([seconds](TPlayVoice& v) {
      v.SelLen->setValue(seconds);
      v.SelLenChange();
    });
  };
  session_.setLoadHooks(std::move(h));
}

scriv::SendOptions TTPlayWnd::CollectOptions() {
  scriv::SendOptions o;
  switch (VBroadcastEnabled->checkState()) {
    case Qt::Unchecked: o.mode = scriv::SendMode::Individual; break;
    case Qt::Checked: o.mode = scriv::SendMode::All; break;
    case Qt::PartiallyChecked: o.mode = scriv::SendMode::Limited; break;
  }
  o.EnabledRubi = EnabledRubi->isChecked();
  o.EnabledColor = EnabledColor->isChecked();
  o.Send8mon_Client = Send8mon_Client->isChecked();
  o.PlayRepeat = PlayRepeat->isChecked();
  o.AllCHCopySend = AllCHCopySend->isChecked();
  o.PlayWithData = all_.PlayVoice && all_.PlayVoice->PlayWithData->isChecked();
  o.SendTeropMk = SendTeropMk->isChecked();
  o.SendRenrakuMk = SendRenrakuMk->isChecked();
  o.BalCheck = BalCheck->isChecked();
  // The main window's modes and address, from the participation state.
  const scriv::Participation& n = all_.recorder->participation();
  o.UseKumomo = n.options().useKumomo;
  o.VoxbridgeMode = n.options().voxbridgeMode;
  o.OnlyOwnInput = n.options().onlyOwnInput;
  // No own-screen echo while "【通信OFF】" is selected (or no address could be bound).
  o.networkUnavailable = n.networkUnavailable();
  o.oneDirectCaptureRunning = all_.Form1->OneDirectCaptureRunning();
  o.ownAddress = n.selectedAddressText();
  if (broadcastFor) {
    o.broadcastAddress = broadcastFor(o.ownAddress);
  } else if (auto row = scriv::FindLocalIpv4(o.ownAddress)) {
    o.broadcastAddress = row->broadcast;
  }
  // The master role, the group filter and the input monitor's settings are the session's.
  return o;
}

void TTPlayWnd::ApplyOptions() { session_.ApplyOptions(CollectOptions()); }

// ---- Tables -----------------------------------------------------------------------------

void TTPlayWnd::RefreshTables() {
  shown_ = session_.snapshot();
  {
    // The views read the tables on demand. A reset clears a view's current cell: it comes back
    // silently where it was (on the last row when the list became shorter), as when the lists
    // were refilled in place.
    const QModelIndex timeCell = TimeList2->currentIndex();
    const QModelIndex lineCell = InputLineList->currentIndex();
    const bool silent = std::exchange(silentSelect_, true);
    timeListModel_->Reset();
    inputLineModel_->Reset();
    SizeColumns();  // a reset gives the columns their default widths
    auto restore = [this](QTableView* list, QModelIndex cell) {
      const int rows = list->model()->rowCount();
      if (cell.isValid() && rows > 0)
        SelectCellSilently(list, std::min(cell.row(), rows - 1), cell.column());
    };
    restore(TimeList2, timeCell);
    restore(InputLineList, lineCell);
    silentSelect_ = silent;
  }
  RefreshColorList();
  {
    const QSignalBlocker block(SelectName);
    SelectName->clear();
    for (const auto& s : shown_->SelectName) SelectName->addItem(Q(s));
    SelectName->setCurrentIndex(SelectName->findText(Q(shown_->SelectNameChosen)));
  }
  {
    const QSignalBlocker block(PlayPos);
    PlayPos->setMaximum(shown_->PlayPosMax);
    PlayPos->setValue(session_.playPos());
  }
  if (all_.Scv_Fwd) all_.Scv_Fwd->ShowLists();
}

void TTPlayWnd::RefreshColorList() {
  const std::vector<scriv::ColorRow> list =
      session_.colorList();  // the swap changes it between loads
  ColorList->setRowCount(static_cast<int>(list.size()));
  for (std::size_t r = 0; r < list.size(); ++r) {
    const auto& row = list[r];
    const std::string cells[3] = {row.ip, row.name, row.colour};
    for (int c = 0; c < 3; ++c) {
      auto* item = new QTableWidgetItem(Q(cells[c]));
      if (swap_.pending && swap_.row == r) item->setBackground(Qt::red);
      ColorList->setItem(static_cast<int>(r), c, item);
    }
  }
}

void TTPlayWnd::SelectCellSilently(QTableView* list, int row, int column) {
  const bool silent = std::exchange(silentSelect_, true);
  list->setCurrentIndex(list->model()->index(row, column));
  silentSelect_ = silent;
}

void TTPlayWnd::SetPlayPosSilently(int value) {
  settingPlayPos_ = true;
  PlayPos->setValue(value);
  settingPlayPos_ = false;
}

// ---- Balloons ---------------------------------------------------------------------------

void TTPlayWnd::ShowBalloonText(const std::string& text) {
  const QRect area = QGuiApplication::primaryScreen()
                         ? QGuiApplication::primaryScreen()->availableGeometry()
                         : QRect(0, 0, 1024, 768);
  auto fade = [](TScriv_Bal& b) {
    int c = b.BackColor(), out = 0;
    for (int shift : {0, 8, 16}) {
      int byte = (c >> shift) & 0xFF;
      byte = byte > 0xDF ? 0xFF : byte + 0x20;
      out |= byte << shift;
    }
    b.SetBackColor(out);
  };
  auto place = [&](TScriv_Bal& b, int slotsFromBottom) {
    b.SetBackColor(colorDialogColor_);
    b.SetText(Q(text));
    b.move(area.right() + 1 - b.width(), area.bottom() + 1 - b.height() * slotsFromBottom);
    b.show();
  };
  if (BalWnd_Mode->currentIndex() == 1) {  // "できるだけ下に表示"
    for (int i = 0; i < kBalloonCount; ++i) {
      TScriv_Bal& b = Balloon(i);
      if (b.isVisible()) {
        fade(b);
        continue;
      }
      place(b, i + 1);
      break;
    }
    return;
  }
  balloonCounter_ = (balloonCounter_ + 1) % kBalloonCount;  // "順次に表示"
  place(Balloon(balloonCounter_), 11 - balloonCounter_);
  for (int i = 0; i < kBalloonCount; ++i)
    if (i != balloonCounter_ && Balloon(i).isVisible()) fade(Balloon(i));
}

// ---- Hooks for the main window ----------------------------------------------------------

bool TTPlayWndReplayHooks::replaying() const { return w_.Playing(); }
bool TTPlayWndReplayHooks::hasUnsavedChanges() const { return w_.Edited(); }
void TTPlayWndReplayHooks::stop() { w_.VStopClick(); }
void TTPlayWndReplayHooks::play() { w_.VPlayClick(); }
void TTPlayWndReplayHooks::resetState() { w_.ResetState(); }
void TTPlayWndReplayHooks::clearUnsavedChanges() { w_.ClearEdited(); }
void TTPlayWndReplayHooks::setSpeedTo100() { w_.PlaySpeed->setValue(100); }
void TTPlayWndReplayHooks::showAndReload() {
  w_.ShowRestore();
  w_.VReloadClick();
}
void TTPlayWndReplayHooks::applyKumomoOptions() {
  w_.IgnoreAddGroup->setChecked(true);
  w_.VBroadcastEnabled->setCheckState(Qt::Checked);
  w_.EnabledRubi->setChecked(false);
  w_.EnabledColor->setChecked(false);
}
