/*
 * Runs the analysis of the play data and shows its result as tables, text and charts.
 * TntButton1Click copies the options from the controls into engine_, gives a clone to the worker
 * and returns; the worker's signals then bring status, progress and the end of the run back, and
 * RunFinished replaces engine_ with the finished clone. Button2Click instead runs a Lua script on
 * the window thread, writing straight into engine_. The flags running_ and scriptRunning_ keep the
 * two kinds of run from overlapping, and each accepted run ends with RunEnded.
 */
#include "ui/Scriv_ana.h"

#include <QCloseEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QVBoxLayout>

#include "adapters/analysis_worker.h"
#include <QCoreApplication>
#include <filesystem>

#include "analysis/lua_host.h"
#include "scriv_version.h"
#include "ui/Scriv_ana_lua.h"
#include "ui/Scriv_expt.h"
#include "ui/Scriv_playwave.h"
#include "session/analyze_file.h"
#include "core/prompt.h"
#include "replay/play_data.h"
#include "ui/Scriv_main.h"
#include "ui/Scriv_ana_morph.h"
#include "ui/Scriv_windows.h"
#include "ui/grid_layout.h"
#include "core/codec.h"

namespace {
const char* const kCaption = "解析画面";
const char* const kRun = "解析";
const char* const kRunScript = "拡張解析";
const char* const kCancel = "中止";
const char* const kCancelled = "解析を中止しました。";
const char* const kNameStay = "名前の配置を固定";
const char* const kTotalCalInput = "入文を合計から計算";
const char* const kOverCharLine = "★字数超過の判定ライン";
const char* const kChasenPath = "/usr/bin/chasen";
const char* const kCabochaPath = "/usr/bin/cabocha";
const char* const kTimePlotMode = "横軸を時間で表示する";
const char* const kPlotEnabled = "グラフに点を表示";
const char* const kMakeGraph = "グラフをユーザ毎に作る";
const char* const kBarProt = "棒グラフにする";
const char* const kCollision = "入力被りを判定する";
const char* const kCountWordSense = "全角換算で数える";
const char* const kLowerTime = "効率下限";
const char* const kDisabledTime = "入力判定";
const char* const kDisabledCal = "連携下限";
const char* const kInputUpLimit = "入力上限";
const char* const kMatrixSelect = "計算種類";
const char* const kSelMethod2 = "横軸の単位";
const char* const kSelMethod2Items[] = {"送信したとき時の文字数", "ESCで消された時の文字数",
                                        "BSで消された時の文字数", "入力→送信までの時間",
                                        "表出→表出間の時間"};

QCheckBox* Check(QWidget* parent, const char* name, const char* caption, bool on = false) {
  auto* c = new QCheckBox(QString::fromUtf8(caption), parent);
  c->setObjectName(QString::fromLatin1(name));
  c->setChecked(on);
  return c;
}

QSpinBox* Spin(QWidget* parent, const char* name, int low, int high, int value) {
  auto* s = new QSpinBox(parent);
  s->setObjectName(QString::fromLatin1(name));
  s->setRange(low, high);
  s->setValue(value);
  return s;
}

// The built-in headers are hidden because the column titles arrive as the first row of the cells.
// The header still supplies the default column width and row height.
QTableWidget* Grid(QWidget* parent, const char* name) {
  auto* g = new QTableWidget(parent);
  g->setObjectName(QString::fromLatin1(name));
  g->setEditTriggers(QAbstractItemView::NoEditTriggers);
  g->horizontalHeader()->setVisible(false);
  g->verticalHeader()->setVisible(false);
  g->horizontalHeader()->setDefaultSectionSize(80);
  g->verticalHeader()->setDefaultSectionSize(24);
  return g;
}
}  // namespace

TAnalyzeWnd::TAnalyzeWnd(ScrivWindows& all)
    : ScrivWindow(all, "TAnalyzeWnd", QString::fromUtf8(kCaption)) {
  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName("PageControl1");
  TAnalyzeList = Grid(this, "TAnalyzeList");
  Matrix = Grid(this, "Matrix");
  // IP and name stay in view (columns 0 and 1); the matrix's partner columns are headed by an
  // address and a name too.
  new scriv::ui::FrozenColumns(TAnalyzeList, 2);
  new scriv::ui::FrozenColumns(Matrix, 2);
  // The default width is the largest of the present one and those needed for the widest address
  // and the widest name, since a partner column may be headed by either.
  Matrix->horizontalHeader()->setDefaultSectionSize(
      std::max({Matrix->horizontalHeader()->defaultSectionSize(),
                scriv::ui::ColumnWidthFor(Matrix, scriv::ui::WidestAddress()),
                scriv::ui::ColumnWidthFor(Matrix, scriv::ui::WidestName())}));

  TntButton1 = new QPushButton(QString::fromUtf8(kRun), this);
  TntButton1->setObjectName("TntButton1");
  Button2 = new QPushButton(QString::fromUtf8(kRunScript), this);
  Button2->setObjectName("Button2");
  CancelButton = new QPushButton(QString::fromUtf8(kCancel), this);
  CancelButton->setObjectName("CancelButton");
  StatusBar1 = new QStatusBar(this);
  StatusBar1->setObjectName("StatusBar1");
  StatusBar1->setSizeGripEnabled(false);
  AnalyzeProgress = new QProgressBar(this);
  AnalyzeProgress->setObjectName("AnalyzeProgress");
  AnalyzeProgress->setRange(0, 100);
  AnalyzeProgress->setMaximumWidth(200);
  // A permanent widget sits at the right end of the bar and is not covered by the temporary texts
  // that SetStatus shows.
  StatusBar1->addPermanentWidget(AnalyzeProgress);

  v_LowerTime = Spin(this, "v_LowerTime", 0, 100, 10);
  v_DisabledTime = Spin(this, "v_DisabledTime", 0, 100, 10);
  v_DisabledCal = Spin(this, "v_DisabledCal", 0, 100, 30);
  v_InputUpLimit = Spin(this, "v_InputUpLimit", 1, 120, 30);
  MatrixSelect = new QComboBox(this);
  MatrixSelect->setObjectName("MatrixSelect");
  SelMethod2 = new QComboBox(this);
  SelMethod2->setObjectName("SelMethod2");
  for (const char* item : kSelMethod2Items) SelMethod2->addItem(QString::fromUtf8(item));
  SelMethod2->setCurrentIndex(0);

  NameStay = Check(this, "NameStay", kNameStay);
  TotalCalInput = Check(this, "TotalCalInput", kTotalCalInput);
  OverCharLine = Spin(this, "OverCharLine", 1, 200, 15);
  ChasenPath = new QLineEdit(QString::fromUtf8(kChasenPath), this);
  ChasenPath->setObjectName("ChasenPath");
  CabochaPath = new QLineEdit(QString::fromUtf8(kCabochaPath), this);
  CabochaPath->setObjectName("CabochaPath");
  TimePlotMode = Check(this, "TimePlotMode", kTimePlotMode);
  PlotEnabled = Check(this, "PlotEnabled", kPlotEnabled);
  MakeGraph_ByUser = Check(this, "MakeGraph_ByUser", kMakeGraph);
  BarProtEnable = Check(this, "BarProtEnable", kBarProt);
  UseCollisionCheck = Check(this, "UseCollisionCheck", kCollision);
  CountWordSense = Check(this, "CountWordSense", kCountWordSense, true);

  auto* options = new QFormLayout;
  auto* runButtons = new QHBoxLayout;
  runButtons->addWidget(TntButton1);
  runButtons->addWidget(Button2);
  runButtons->addWidget(CancelButton);
  options->addRow(runButtons);
  options->addRow(QString::fromUtf8(kLowerTime), v_LowerTime);
  options->addRow(QString::fromUtf8(kDisabledTime), v_DisabledTime);
  options->addRow(QString::fromUtf8(kDisabledCal), v_DisabledCal);
  options->addRow(QString::fromUtf8(kInputUpLimit), v_InputUpLimit);
  options->addRow(QString::fromUtf8(kOverCharLine), OverCharLine);
  options->addRow(QString::fromUtf8(kMatrixSelect), MatrixSelect);
  options->addRow(QString::fromUtf8(kSelMethod2), SelMethod2);
  options->addRow(NameStay);
  options->addRow(TotalCalInput);
  options->addRow(UseCollisionCheck);
  options->addRow(CountWordSense);
  options->addRow(TimePlotMode);
  options->addRow(PlotEnabled);
  options->addRow(MakeGraph_ByUser);
  options->addRow(BarProtEnable);
  auto* body = new QHBoxLayout;
  body->addWidget(PageControl1, 1);
  body->addLayout(options);
  auto* lay = new QVBoxLayout(this);
  lay->addLayout(body, 1);
  lay->addWidget(StatusBar1);

  resize(980, 620);

  // The connections below use this window as their context, so signals raised on the worker thread
  // are delivered on the window thread, where widgets may be touched.
  worker_ = std::make_unique<scriv::AnalysisWorker>();
  connect(worker_.get(), &scriv::AnalysisWorker::statusChanged, this,
          [this](const std::string& text) { SetStatus(text); });
  connect(worker_.get(), &scriv::AnalysisWorker::messageRaised, this,
          [this](const std::string& caption, const std::string& text, scriv::PromptIcon icon) {
            prompt().message(caption, text, icon);
          });
  connect(worker_.get(), &scriv::AnalysisWorker::progressed, this,
          [this](qulonglong done, qulonglong total) {
            // Whole percent, rounded down: 3 of 8 gives 37. A total of 0 counts as complete, which
            // also avoids a division by zero.
            AnalyzeProgress->setValue(total ? static_cast<int>(done * 100 / total) : 100);
          });
  connect(worker_.get(), &scriv::AnalysisWorker::finished, this,
          [this](std::shared_ptr<scriv::AnalysisEngine> result, bool) {
            RunFinished(std::move(result));
          });
  connect(worker_.get(), &scriv::AnalysisWorker::cancelled, this, [this] { RunCancelled(); });
  connect(worker_.get(), &scriv::AnalysisWorker::failed, this, [this] { RunFailed(); });

  // The pages have to come before ShowTitles, because CurrentOptions reads InputPartner,
  // DebugList, PlotSel and ViewColList, and none of those pointers is set above. AnaMorph likewise
  // needs PageControl2 to mount its pages.
  BuildPages();
  // The external analysers' two sub-pages of "文章査読" take the path edits.
  AnaMorph = new TAnaMorph(all, ChasenPath, CabochaPath, StatusBar1, this);
  AnaMorph->MountInto(PageControl2);
  ShowTitles();
  RefillMemberLists();
  connect(TntButton1, &QPushButton::clicked, this, [this] { TntButton1Click(); });
  connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
  connect(CancelButton, &QPushButton::clicked, this, [this] { CancelButtonClick(); });
  // clicked is sent for the user's clicks and not for setChecked, so code that sets these boxes
  // does not run the handlers.
  connect(CountWordSense, &QCheckBox::clicked, this, [this] { CountWordSenseClick(); });
  connect(NameStay, &QCheckBox::clicked, this, [this] { NameStayClick(); });
  // valueChanged, unlike clicked, also fires when code sets a different value, so a threshold
  // changed by the program drops the stored intervals as well.
  for (QSpinBox* s : {v_LowerTime, v_DisabledTime, v_DisabledCal})
    connect(s, &QSpinBox::valueChanged, this, [this] { ThresholdChange(); });
  UpdateControls();
  all.Form1->SetReadyBit(TForm1::kReadyAnalyze);
}

// Defined here and not in the header, because destroying worker_ needs the full AnalysisWorker
// type, which the header only declares.
TAnalyzeWnd::~TAnalyzeWnd() = default;

// Derives the buttons from the two run flags, so it has to be called after every change of either.
// The progress bar follows running_ alone, as a script run reports no percentage.
void TAnalyzeWnd::UpdateControls() {
  CountWordSense->setEnabled(false);
  TntButton1->setEnabled(!running_ && !scriptRunning_);
  Button2->setEnabled(!running_ && !scriptRunning_);
  CancelButton->setEnabled(running_ || scriptRunning_);
  AnalyzeProgress->setVisible(running_);
}

// Starts from the engine's own options, so fields that have no control here keep their values. A
// combo box without a selection reports -1, which std::max turns into its first item.
scriv::AnalysisOptions TAnalyzeWnd::CurrentOptions() const {
  scriv::AnalysisOptions o = engine_.options();
  o.lowerTime = v_LowerTime->value();
  o.disabledTime = v_DisabledTime->value();
  o.disabledCal = v_DisabledCal->value();
  o.inputUpLimit = v_InputUpLimit->value();
  o.overCharLine = OverCharLine->value();
  o.countWordSense = CountWordSense->isChecked();
  o.totalCalInput = TotalCalInput->isChecked();
  o.useCollisionCheck = UseCollisionCheck->isChecked();
  o.nameStay = NameStay->isChecked();
  o.matrixColumn = scriv::ResultColumnOfItem(std::max(0, MatrixSelect->currentIndex()));
  o.histogramUnit = static_cast<scriv::HistogramUnit>(std::max(0, SelMethod2->currentIndex()));
  o.inputPartner = InputPartner->isChecked();
  o.debugVisible = debugShown_;
  // No item chosen: no spans.
  o.debugList = static_cast<scriv::DebugSpans>(std::clamp(DebugList->currentRow(), -1, 2));
  o.plotColumn = scriv::ResultColumnOfItem(std::max(0, PlotSel->currentIndex()));
  // One flag per item in list order, so viewColumns has the same length as ViewColList.
  o.viewColumns.clear();
  for (int i = 0; i < ViewColList->count(); ++i)
    o.viewColumns.push_back(ViewColList->item(i)->checkState() == Qt::Checked);
  return o;
}

// Only unticking the box drops the stored intervals; ticking it leaves them valid.
void TAnalyzeWnd::NameStayClick() {
  if (!NameStay->isChecked()) InvalidateCache();
}

// A run works on a clone, so invalidating engine_ alone would be undone when the finished clone
// replaces it. The flag carries the request over to RunFinished.
void TAnalyzeWnd::InvalidateCache() {
  engine_.InvalidateCache();
  if (running_) invalidatedDuringRun_ = true;
}

// running_ is still set until the worker's signal has been handled. If a result arrives in spite
// of the cancel, invalidatedDuringRun_ makes RunFinished drop the intervals that belong to the old
// data.
void TAnalyzeWnd::PlayDataLoaded() {
  worker_->Cancel();
  InvalidateCache();
  RefillPairTimes();
}

void TAnalyzeWnd::showEvent(QShowEvent* e) {
  ScrivWindow::showEvent(e);
  FormShow();
}

// Closing the window cancels a run; the window stays and shows what it showed before the run.
void TAnalyzeWnd::closeEvent(QCloseEvent* e) {
  worker_->Cancel();
  // A running script sees this at its next shouldStop call. Button2Click clears the flag when it
  // starts, so a value left over from closing does not stop a later script.
  scriptStop_ = true;
  ScrivWindow::closeEvent(e);
}

// Runs on every show event, not only the first. The matrix is emptied, while ShowTitles puts the
// engine's current table back into the result list.
void TAnalyzeWnd::FormShow() {
  InvalidateCache();
  ShowDebugPage(false);
  // clear() removes the items but keeps the table's dimensions, so the row and column counts are
  // set to zero separately.
  Matrix->clear();
  Matrix->setRowCount(0);
  Matrix->setColumnCount(0);
  ShowTitles();
}

std::shared_ptr<const scriv::PlayData> TAnalyzeWnd::CurrentPlayData() const { return playData_; }

void TAnalyzeWnd::TntButton1Click() {
  // One run at a time (a linked command during a run or a script's run).
  if (running_ || scriptRunning_) return;
  // Sent only after the test above, so a start that is ignored here is not passed on to linked
  // programs either.
  all_.link.broadcastControl("go_Analyze");
  // The options must be in engine_ before CloneForRun, because the run sees only what the clone
  // carries.
  engine_.setOptions(CurrentOptions());
  running_ = true;
  invalidatedDuringRun_ = false;
  AnalyzeProgress->setValue(0);
  UpdateControls();
  InitPlot();
  // The worker gets its own shared pointer to the data, so the list stays alive for the run even
  // if SetPlayData replaces playData_ meanwhile.
  worker_->Start(engine_.CloneForRun(), CurrentPlayData());
}

// A script has no thread to cancel, it polls scriptStop_; the worker is told in either case.
void TAnalyzeWnd::CancelButtonClick() {
  if (scriptRunning_) scriptStop_ = true;
  worker_->Cancel();
}

// The script keeps the window thread busy, but its processMessages callback handles events, so a
// click or linked command can arrive in the middle. That is why scriptRunning_ is set before
// anything else is done. The tables are laid out before the dialog opens, so they are renewed even
// when the user then cancels the choice.
void TAnalyzeWnd::Button2Click(bool withDialog) {
  if (running_ || scriptRunning_) return;
  // This local pointer keeps the snapshot alive until the method returns; the script context below
  // holds only a raw pointer to it.
  const auto data = CurrentPlayData();
  scriptRunning_ = true;
  scriptStop_ = false;
  UpdateControls();
  SetStatus(scriv::kAnaStatusInit);
  // The table and the members are laid out as a run's; the script's metrics go through the
  // engine's writers with the Lua-running flag set.
  if (!NameStay->isChecked()) TotalCalInput->setChecked(false);
  engine_.setOptions(CurrentOptions());
  static const scriv::PlayData kNoData;
  // A local copy of the readings, as the snapshot itself is const. Without play data an empty
  // cache and the empty kNoData stand in.
  scriv::ReadingCache readings = data ? data->readingCache : scriv::ReadingCache{};
  const scriv::AnalysisInput in = scriv::AnalysisInputFor(data ? *data : kNoData, readings);
  scriv::AnalysisHost host;
  host.plotPoint = [this](int row, double x, double y) { QueueChartPoint(false, true, row, x, y); };
  engine_.BeginLuaRun(in, std::move(host));
  AnaLuaWindows side(this, all_.PlayVoice.get(), data);
  side.MatrixUpdate();
  side.Sync();
  RefillMemberLists();
  bool chosen = !withDialog;
  if (withDialog) {
    const auto path = prompt().chooseOpenFile("", scriv::kLuaScriptFilter, scriptFile_);
    if (path) {
      scriptFile_ = *path;
      chosen = true;
    }
  }
#if SCRIV_HAVE_LUA
  // With the dialog, chosen is true only if a path came back; without it, the path set by
  // SetScriptFile is used as it is.
  if (chosen) {
    // Only the file name is sent, not its folder: /data/a.lua becomes "go_AnalyzeEx,a.lua".
    all_.link.broadcastControl("go_AnalyzeEx," +
                               std::filesystem::path(scriptFile_).filename().string());
    scriv::LuaRunContext ctx;
    ctx.playData = data.get();
    ctx.prompt = &prompt();
    ctx.windows = &side;
    // The program-wide state text is the export window's (it empties it for its own runs).
    ctx.stateText = all_.Scriv_Export ? &all_.Scriv_Export->stateText() : nullptr;
    ctx.version = SCRIV_VERSION_TEXT;
    ctx.overCharLine = OverCharLine->value();
    ctx.countWordSense = CountWordSense->isChecked();
    ctx.status = [this](const std::string& text) { SetStatus(text); };
    ctx.shouldStop = [this] { return scriptStop_; };
    // Brings the window up to date and then lets Qt deliver waiting events. Without this a click
    // on CancelButton could not reach scriptStop_ while the script runs.
    ctx.processMessages = [&side] {
      side.Sync();
      QCoreApplication::processEvents();
    };
    const scriv::LuaRunResult r = scriv::RunLuaScript(scriptFile_, scriv::LuaEntry::Analyze, ctx);
    if (r.outcome == scriv::LuaOutcome::Stopped) SetStatus(scriv::kLuaStoppedText);
  }
#else
  chosen = false;
#endif
  // Reached without a script when the dialog was cancelled or Lua is not built in; BeginLuaRun has
  // been called all the same, so EndLuaRun below is needed on this path too.
  if (!chosen) SetStatus(scriv::kLuaStatusDone);
  engine_.EndLuaRun();
  side.Sync();
  scriptRunning_ = false;
  UpdateControls();
  // Sent after the flag is cleared and the buttons are updated, so a handler that starts another
  // run at once is not turned away.
  emit RunEnded();
}

void TAnalyzeWnd::ScriptTitlesChanged() {
  QStringList cols;
  // Columns 0 and 1 are the address and the name, so item 0 of the boxes is column 2. Row 0 of the
  // table holds the titles.
  for (int c = 2; c < static_cast<int>(scriv::kAnaColumns); ++c)
    cols << QString::fromStdString(scriv::DisplayText(engine_.cell(0, c)));
  for (QComboBox* box : {MatrixSelect, PlotSel}) {
    const int selected = box->currentIndex();
    // Emptying and refilling a box changes its current index several times; the blocker keeps
    // those steps from reaching connected handlers.
    const QSignalBlocker block(box);
    box->clear();
    box->addItems(cols);
    // Keeps the selection within the new list: index 9 with 5 items becomes 4, and no selection
    // becomes 0.
    box->setCurrentIndex(selected < 0 ? 0 : std::min(selected, box->count() - 1));
  }
}

void TAnalyzeWnd::RunFinished(std::shared_ptr<scriv::AnalysisEngine> result) {
  // Takes the contents out of the shared result, which must not be read afterwards. From here on
  // engine_ is the finished run.
  engine_ = std::move(*result);
  // Options the controls changed during the run apply to the next one.
  engine_.setOptions(CurrentOptions());
  // Calls the engine directly: the window's own InvalidateCache would set invalidatedDuringRun_
  // again, since running_ is still true.
  if (invalidatedDuringRun_) engine_.InvalidateCache();
  running_ = false;
  ShowGrid(TAnalyzeList, engine_.tableTexts());
  ShowGrid(Matrix, engine_.matrixTexts());
  AnaMorph->SetSentences(engine_.wordChk());
  // A row marked for swapping belonged to the previous table, so the mark is dropped with it.
  swapMark_ = -1;
  if (debugShown_) {
    QStringList memo;
    for (const std::string& l : engine_.calcList()) memo << QString::fromStdString(l);
    CalcList->setPlainText(memo.join('\n'));
  }
  ShowResultPages();
  UpdateControls();
  emit RunEnded();
}

// The pages that show a finished result: member lists, the proof-reading text, the histogram
// and the radar chart.
void TAnalyzeWnd::ShowResultPages() {
  // Points held back by the graph's refresh pause are drawn first, so the end of the run is not
  // missing.
  FlushChartPoints();
  NameLazySeries();
  RefillMemberLists();
  QStringList lines;
  for (const std::string& l : engine_.wordChk())
    lines << QString::fromStdString(scriv::DisplayText(l));
  WordChk->setPlainText(lines.join('\n'));
  BuildHistogram();
  BuildRadar();
}

void TAnalyzeWnd::ClearForStatistics() {
  worker_->Cancel();
  // Options and pair list are saved before engine_ is replaced by an empty one. CurrentOptions
  // itself builds on engine_.options(), so calling it later would lose the fields that have no
  // control.
  const scriv::AnalysisOptions options = CurrentOptions();
  std::vector<std::string> pairs = engine_.totalPairList();
  engine_ = scriv::AnalysisEngine();
  engine_.setOptions(options);
  engine_.setTotalPairList(std::move(pairs));
  Matrix->clear();
  Matrix->setRowCount(0);
  Matrix->setColumnCount(0);
  ShowTitles();
  ShowResultPages();
  InitPlot();
}

void TAnalyzeWnd::RunCancelled() {
  // A cancel signal that arrives when no run is active, for example after its result was already
  // taken over, must not send a second RunEnded.
  if (!running_) return;
  running_ = false;
  SetStatus(kCancelled);
  UpdateControls();
  emit RunEnded();
}

// A run that broke off unexpectedly: the error box, and the result shown before it stays.
void TAnalyzeWnd::RunFailed() {
  // engine_ needs no repair here, because the broken run worked on a clone.
  running_ = false;
  prompt().message(scriv::kAnaErrorCaption, scriv::kAnaErrorText, scriv::PromptIcon::Error);
  SetStatus(scriv::kAnaStatusFailed);
  UpdateControls();
  emit RunEnded();
}

void TAnalyzeWnd::SetStatus(const std::string& text) {
  // Shown without a time limit, so the text stays until the next message replaces it.
  StatusBar1->showMessage(QString::fromStdString(scriv::DisplayText(text)));
}

// Rows may differ in length: the longest one sets the column count, and shorter rows leave their
// last cells without an item. The grid owns the items, and clearContents deletes the old ones.
// Columns from 2 on only grow while they exist: at 80 pixels with a hint of 95 a column becomes 95
// and stays so when a later hint is 60.
void TAnalyzeWnd::ShowGrid(QTableWidget* grid, const std::vector<std::vector<std::string>>& cells) {
  std::size_t cols = 0;
  for (const auto& row : cells) cols = std::max(cols, row.size());
  grid->clearContents();
  grid->setRowCount(static_cast<int>(cells.size()));
  grid->setColumnCount(static_cast<int>(cols));
  if (cols >= 2) {
    scriv::ui::FitColumn(grid, 0, scriv::ui::WidestAddress());
    scriv::ui::FitColumn(grid, 1, scriv::ui::WidestName());
  }
  for (std::size_t r = 0; r < cells.size(); ++r)
    for (std::size_t c = 0; c < cells[r].size(); ++c)
      grid->setItem(static_cast<int>(r), static_cast<int>(c),
                    new QTableWidgetItem(QString::fromStdString(scriv::DisplayText(cells[r][c]))));
  // Every column shows its title (the first row) and its values whole (at most 121 rows).
  for (int c = 2; c < grid->columnCount(); ++c)
    grid->setColumnWidth(c, std::max(grid->columnWidth(c),
                                     static_cast<QAbstractItemView*>(grid)->sizeHintForColumn(c)));
}

// The items of MatrixSelect follow the current column titles, and the result table shows
// the engine's table (its titles before the first run).
void TAnalyzeWnd::ShowTitles() {
  // The titles are asked for after the engine has received the present options, so they match what
  // the controls say.
  engine_.setOptions(CurrentOptions());
  const std::vector<std::string> names = engine_.columnTitles();
  const int selected = MatrixSelect->currentIndex();
  {
    // Blocks the index changes of the refill, as in ScriptTitlesChanged. On the first call the box
    // is empty and reports -1, which selects item 0, the title of column 2.
    const QSignalBlocker block(MatrixSelect);
    MatrixSelect->clear();
    for (std::size_t c = 2; c < names.size(); ++c)
      MatrixSelect->addItem(QString::fromStdString(scriv::DisplayText(names[c])));
    MatrixSelect->setCurrentIndex(selected < 0 ? 0 : selected);
  }
  ShowGrid(TAnalyzeList, engine_.tableTexts());
}
