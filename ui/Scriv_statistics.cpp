#include "ui/Scriv_statistics.h"

#include <QChart>
#include <QChartView>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineSeries>
#include <QMetaObject>
#include <QPointer>
#include <QValueAxis>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

#include "analysis/analysis_engine.h"
#include "core/codec.h"
#include "core/error_report.h"
#include "replay/play_data.h"
#include "session/analyze_file.h"
#include "ui/Scriv_ana.h"
#include "ui/Scriv_main.h"
#include "ui/Scriv_windows.h"
#include "views/statistics_files.h"

namespace {
const char* const kCaption = "統計機能";
const char* const kStart = "集計開始";
const char* const kCancel = "中止";
const char* const kRefresh = "更新(&R)";
const char* const kInputter = "◆解析対象者名";
const char* const kGraph = "◆グラフ";
const char* const kAskCaption = "確認";
const char* const kAsk =
    "統計を開始します。\r\n現在の解析機能画面がクリアされますがよろしいですか？";
const char* const kByName = "ファイル一覧";
const char* const kByTime = "更新日時順（ここで選択）";
const char* const kDone = "集計が終わりました。";
const char* const kCancelled = "集計を中止しました。";
const char* const kProgress = "集計中・・・ %1/%2 %3";

QString Q(const std::string& s) { return QString::fromStdString(scriv::DisplayText(s)); }
}  // namespace

TScriv_Stat::TScriv_Stat(ScrivWindows& all)
    : ScrivWindow(all, "TScriv_Stat", QString::fromUtf8(kCaption), Qt::Window) {
  FileListBox1 = new QListWidget(this);
  FileListBox1->setObjectName("FileListBox1");
  FileListBox1->setSelectionMode(QAbstractItemView::ExtendedSelection);
  FileListBox2 = new QListWidget(this);
  FileListBox2->setObjectName("FileListBox2");
  FileListBox2->setSelectionMode(QAbstractItemView::ExtendedSelection);
  SelectInputter = new QComboBox(this);
  SelectInputter->setObjectName("SelectInputter");
  SelectInputter->setEditable(true);
  SelectInputter->setMinimumWidth(160);
  PlotSel = new QComboBox(this);
  PlotSel->setObjectName("PlotSel");
  TAnalyzeList = new QTableWidget(this);
  TAnalyzeList->setObjectName("TAnalyzeList");
  TAnalyzeList->setEditTriggers(QAbstractItemView::NoEditTriggers);
  TAnalyzeList->horizontalHeader()->setVisible(false);
  TAnalyzeList->verticalHeader()->setVisible(false);
  auto* chart = new QChart;
  chart->legend()->setVisible(false);
  Chart1 = new QChartView(chart, this);
  Chart1->setObjectName("Chart1");
  Chart1->setMinimumHeight(160);
  Button1 = new QPushButton(QString::fromUtf8(kStart), this);
  Button1->setObjectName("Button1");
  CancelButton = new QPushButton(QString::fromUtf8(kCancel), this);
  CancelButton->setObjectName("CancelButton");
  StatProgress = new QProgressBar(this);
  StatProgress->setObjectName("StatProgress");
  StatusBar1 = new QStatusBar(this);
  StatusBar1->setObjectName("StatusBar1");
  StatusBar1->setSizeGripEnabled(false);
  StatusBar1->addPermanentWidget(StatProgress);
  PopupMenu1 = new QMenu(this);
  R1 = PopupMenu1->addAction(QString::fromUtf8(kRefresh));
  R1->setObjectName("R1");
  for (QListWidget* l : {FileListBox1, FileListBox2}) {
    l->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(l, &QWidget::customContextMenuRequested, this,
            [this, l](const QPoint& at) { PopupMenu1->popup(l->viewport()->mapToGlobal(at)); });
  }

  auto* files = new QVBoxLayout;
  files->addWidget(new QLabel(QString::fromUtf8(kByName), this));
  files->addWidget(FileListBox1, 1);
  files->addWidget(new QLabel(QString::fromUtf8(kByTime), this));
  files->addWidget(FileListBox2, 2);
  auto* choices = new QHBoxLayout;
  choices->addWidget(new QLabel(QString::fromUtf8(kInputter), this));
  choices->addWidget(SelectInputter);
  choices->addWidget(new QLabel(QString::fromUtf8(kGraph), this));
  choices->addWidget(PlotSel);
  choices->addWidget(Button1);
  choices->addWidget(CancelButton);
  choices->addStretch(1);
  auto* right = new QVBoxLayout;
  right->addLayout(choices);
  right->addWidget(TAnalyzeList, 1);
  right->addWidget(Chart1, 1);
  auto* body = new QHBoxLayout;
  body->addLayout(files);
  body->addLayout(right, 1);
  auto* lay = new QVBoxLayout(this);
  lay->addLayout(body, 1);
  lay->addWidget(StatusBar1);
  resize(900, 560);

  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(CancelButton, &QPushButton::clicked, this, [this] { CancelButtonClick(); });
  connect(R1, &QAction::triggered, this, [this] { R1Click(); });
  R1Click();
  UpdateControls();
  all.Form1->SetReadyBit(TForm1::kReadyStat);
}

TScriv_Stat::~TScriv_Stat() {
  if (!thread_.joinable()) return;
  channel_->Disown();
  thread_.request_stop();
  // The run checks its stop between files and often within an analysis; a file still loading
  // past the bound is left to finish on its own (it touches only its own data and channel).
  std::unique_lock lock(channel_->mutex);
  const bool ended =
      channel_->endedChanged.wait_for(lock, kJoinBound, [this] { return channel_->ended; });
  lock.unlock();
  if (ended)
    thread_.join();
  else
    thread_.detach();
}

void TScriv_Stat::UpdateControls() {
  Button1->setEnabled(!running_);
  CancelButton->setEnabled(running_);
  StatProgress->setVisible(running_);
}

void TScriv_Stat::showEvent(QShowEvent* e) {
  ScrivWindow::showEvent(e);
  FormShow();
}

void TScriv_Stat::closeEvent(QCloseEvent* e) {
  CancelButtonClick();
  ScrivWindow::closeEvent(e);
}

// PlotSel's items and the typist names come from the analysis window.
void TScriv_Stat::FormShow() {
  const TAnalyzeWnd& ana = *all_.AnalyzeWnd;
  const int plot = PlotSel->currentIndex();
  PlotSel->clear();
  for (int i = 0; i < ana.PlotSel->count(); ++i) PlotSel->addItem(ana.PlotSel->itemText(i));
  PlotSel->setCurrentIndex(plot >= 0 ? plot : ana.PlotSel->currentIndex());
  const QString typist = SelectInputter->currentText();
  SelectInputter->clear();
  for (int r = 1; r < ana.engine().rowCount(); ++r)
    SelectInputter->addItem(Q(ana.engine().cell(r, 1)));
  SelectInputter->setEditText(typist);
}

void TScriv_Stat::R1Click() {
  const std::string folder = paths().dataFolder;
  const std::vector<std::string> names = scriv::statistics::CapFiles(folder);
  FileListBox1->clear();
  FileListBox2->clear();
  for (const auto& n : names) FileListBox1->addItem(QString::fromStdString(n));
  for (const auto& n : scriv::statistics::ByModificationTime(folder, names))
    FileListBox2->addItem(QString::fromStdString(n));
}

void TScriv_Stat::Button1Click() {
  if (running_) return;
  if (!prompt().askYesNo(kAskCaption, kAsk, scriv::PromptIcon::Question)) return;
  TAnalyzeWnd& ana = *all_.AnalyzeWnd;
  ana.ClearForStatistics();
  // Titles: "ファイル名" and the analysis titles of columns 2..23.
  const std::vector<std::string> titles = scriv::statistics::Titles(ana.engine().columnTitles());
  TAnalyzeList->clear();
  TAnalyzeList->setColumnCount(static_cast<int>(titles.size()));
  TAnalyzeList->setRowCount(1);
  for (int c = 0; c < static_cast<int>(titles.size()); ++c)
    TAnalyzeList->setItem(0, c, new QTableWidgetItem(Q(titles[static_cast<std::size_t>(c)])));
  const int plot = PlotSel->currentIndex();
  PlotSel->clear();
  for (int i = 0; i < ana.PlotSel->count(); ++i) PlotSel->addItem(ana.PlotSel->itemText(i));
  PlotSel->setCurrentIndex(std::max(0, plot));
  QChart* chart = Chart1->chart();
  chart->removeAllSeries();
  for (QAbstractAxis* a : chart->axes()) {
    chart->removeAxis(a);
    delete a;
  }
  series_ = new QLineSeries;
  series_->setPointsVisible(true);
  chart->addSeries(series_);
  auto* x = new QValueAxis;
  x->setLabelFormat("%d");
  auto* y = new QValueAxis;
  chart->addAxis(x, Qt::AlignBottom);
  chart->addAxis(y, Qt::AlignLeft);
  series_->attachAxis(x);
  series_->attachAxis(y);

  // The files selected in FileListBox2, in the list's order (oldest first).
  std::vector<std::string> files;
  for (int i = 0; i < FileListBox2->count(); ++i)
    if (FileListBox2->item(i)->isSelected()) files.push_back(FileListBox2->item(i)->text().toStdString());
  running_ = true;
  StatProgress->setRange(0, std::max<int>(1, static_cast<int>(files.size())));
  StatProgress->setValue(0);
  UpdateControls();

  const unsigned generation = ++generation_;
  const std::string folder = paths().dataFolder;
  const std::string typist = SelectInputter->currentText().toStdString();
  scriv::AnalysisOptions options = ana.CurrentOptions();
  options.nameStay = false;  // every log brings its own members
  const std::vector<std::string> pairs = ana.engine().totalPairList();
  // A run reports through a channel of its own; the window drops reports of earlier runs.
  auto channel = std::make_shared<Channel>();
  channel->owner = this;
  if (channel_) channel_->Disown();
  channel_ = channel;
  auto post = [channel, generation](std::function<void(TScriv_Stat&)> fn) {
    std::lock_guard lock(channel->mutex);
    TScriv_Stat* w = channel->owner;
    if (!w) return;
    QMetaObject::invokeMethod(
        w,
        [w, channel, generation, fn = std::move(fn)] {
          if (channel->owner == w && w->generation_ == generation) fn(*w);
        },
        Qt::QueuedConnection);
  };
  if (thread_.joinable()) {
    thread_.request_stop();
    thread_.detach();  // it reports to no one any more and ends at its next stop check
  }
  thread_ = std::jthread([files, folder, typist, options, pairs, post, channel](std::stop_token stop) {
    const int total = static_cast<int>(files.size());
    for (int i = 0; i < total && !stop.stop_requested(); ++i) {
      const std::string& name = files[static_cast<std::size_t>(i)];
      std::vector<std::string> row;
      scriv::RunGuarded(
          "statistics",
          [&] {
            scriv::PlayData data;
            scriv::LoadPlayDataFile(folder + "/" + name, {}, data);
            scriv::AnalysisEngine engine;
            engine.setOptions(options);
            engine.setTotalPairList(pairs);
            scriv::AnalysisHost host;
            host.stop = stop;
            if (scriv::AnalyzePlayData(engine, data, host))
              row = scriv::statistics::RowFor(engine, typist, name);
          },
          [] {});
      if (stop.stop_requested()) break;
      post([row, i, total, name](TScriv_Stat& w) {
        if (!row.empty()) w.AddRow(row);
        w.FileDone(i + 1, total, name);
      });
    }
    const bool cancelled = stop.stop_requested();
    post([cancelled](TScriv_Stat& w) { w.Finish(cancelled); });
    channel->MarkEnded();
  });
}

void TScriv_Stat::AddRow(const std::vector<std::string>& row) {
  const int r = TAnalyzeList->rowCount();
  TAnalyzeList->setRowCount(r + 1);
  for (int c = 0; c < static_cast<int>(row.size()); ++c)
    TAnalyzeList->setItem(r, c, new QTableWidgetItem(Q(row[static_cast<std::size_t>(c)])));
  double value = 0;
  if (series_ && scriv::statistics::PointValue(row, PlotSel->currentIndex(), value)) {
    series_->append(r - 1, value);
    QChart* chart = Chart1->chart();
    double top = value, bottom = value;
    for (const QPointF& p : series_->points()) top = std::max(top, p.y()), bottom = std::min(bottom, p.y());
    for (QAbstractAxis* a : chart->axes())
      if (auto* v = qobject_cast<QValueAxis*>(a)) {
        if (a->alignment() == Qt::AlignBottom)
          v->setRange(0, std::max(1, r - 1));
        else
          v->setRange(std::min(0.0, bottom), top + std::max(1.0, (top - bottom) * 0.05));
      }
  }
}

void TScriv_Stat::FileDone(int done, int total, const std::string& name) {
  StatProgress->setValue(done);
  StatusBar1->showMessage(
      QString::fromUtf8(kProgress).arg(done).arg(total).arg(QString::fromStdString(name)));
}

void TScriv_Stat::CancelButtonClick() {
  if (!running_) return;
  thread_.request_stop();
  // The thread's last reports are dropped; the rows collected so far stay.
  ++generation_;
  Finish(true);
}

void TScriv_Stat::Finish(bool cancelled) {
  running_ = false;
  StatusBar1->showMessage(QString::fromUtf8(cancelled ? kCancelled : kDone));
  UpdateControls();
  emit RunEnded();
}
