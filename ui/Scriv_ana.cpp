#include "ui/Scriv_ana.h"

#include <QCoreApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QVBoxLayout>
#include <chrono>

#include "session/analyze_file.h"
#include "core/prompt.h"
#include "replay/play_data.h"
#include "ui/Scriv_main.h"
#include "ui/Scriv_windows.h"
#include "ui/grid_layout.h"
#include "core/codec.h"

namespace {
const char* const kCaption = "解析画面";
const char* const kRun = "解析";
const char* const kPageAnalysis = "解析";
const char* const kPageMatrix = "マトリクス";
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
const char* const kSelMethod2Items[] = {"送信したとき時の文字数", "ESCで消された時の文字数", "BSで消された時の文字数",
                                        "入力→送信までの時間", "表出→表出間の時間"};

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
  Matrix->horizontalHeader()->setDefaultSectionSize(
      std::max({Matrix->horizontalHeader()->defaultSectionSize(),
                scriv::ui::ColumnWidthFor(Matrix, scriv::ui::WidestAddress()),
                scriv::ui::ColumnWidthFor(Matrix, scriv::ui::WidestName())}));
  PageControl1->addTab(TAnalyzeList, QString::fromUtf8(kPageAnalysis));
  PageControl1->addTab(Matrix, QString::fromUtf8(kPageMatrix));

  TntButton1 = new QPushButton(QString::fromUtf8(kRun), this);
  TntButton1->setObjectName("TntButton1");
  StatusBar1 = new QStatusBar(this);
  StatusBar1->setObjectName("StatusBar1");
  StatusBar1->setSizeGripEnabled(false);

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
  options->addRow(TntButton1);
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
  options->addRow("ChaSen", ChasenPath);
  options->addRow("CaboCha", CabochaPath);
  auto* body = new QHBoxLayout;
  body->addWidget(PageControl1, 1);
  body->addLayout(options);
  auto* lay = new QVBoxLayout(this);
  lay->addLayout(body, 1);
  lay->addWidget(StatusBar1);

  resize(980, 620);

  ShowTitles();
  connect(TntButton1, &QPushButton::clicked, this, [this] { TntButton1Click(); });
  connect(CountWordSense, &QCheckBox::clicked, this, [this] { CountWordSenseClick(); });
  connect(NameStay, &QCheckBox::clicked, this, [this] { NameStayClick(); });
  for (QSpinBox* s : {v_LowerTime, v_DisabledTime, v_DisabledCal})
    connect(s, &QSpinBox::valueChanged, this, [this] { ThresholdChange(); });
  UpdateControls();
  all.Form1->SetReadyBit(TForm1::kReadyAnalyze);
}

void TAnalyzeWnd::UpdateControls() {
  CountWordSense->setEnabled(false);
  TntButton1->setEnabled(!running_);
}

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
  o.matrixSelect = std::max(0, MatrixSelect->currentIndex());
  o.selMethod2 = std::max(0, SelMethod2->currentIndex());
  return o;
}

void TAnalyzeWnd::NameStayClick() {
  if (!NameStay->isChecked()) engine_.InvalidateCache();
}

void TAnalyzeWnd::showEvent(QShowEvent* e) {
  ScrivWindow::showEvent(e);
  FormShow();
}

void TAnalyzeWnd::FormShow() {
  engine_.InvalidateCache();
  Matrix->clear();
  Matrix->setRowCount(0);
  Matrix->setColumnCount(0);
  ShowTitles();
}

void TAnalyzeWnd::TntButton1Click() {
  if (running_) return;  // a linked command during a run
  running_ = true;
  UpdateControls();
  engine_.setOptions(CurrentOptions());
  scriv::AnalysisHost host;
  host.status = [this](const std::string& s) { SetStatus(s); };
  host.message = [this](const std::string& caption, const std::string& text, scriv::PromptIcon icon) {
    prompt().message(caption, text, icon);
  };
  // Pending window messages run between records, a few times a second at most.
  auto last = std::chrono::steady_clock::now();
  host.processEvents = [last]() mutable {
    const auto now = std::chrono::steady_clock::now();
    if (now - last < std::chrono::milliseconds(50)) return;
    last = now;
    QCoreApplication::processEvents();
  };
  scriv::PlayData none;
  scriv::AnalyzePlayData(engine_, playData_ ? *playData_ : none, std::move(host));
  ShowGrid(TAnalyzeList, engine_.tableTexts());
  ShowGrid(Matrix, engine_.matrixTexts());
  running_ = false;
  UpdateControls();
}

void TAnalyzeWnd::SetStatus(const std::string& text) {
  StatusBar1->showMessage(QString::fromStdString(scriv::DisplayText(text)));
  StatusBar1->repaint();
}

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
    grid->setColumnWidth(c, std::max(grid->columnWidth(c), static_cast<QAbstractItemView*>(grid)->sizeHintForColumn(c)));
}

// The items of MatrixSelect follow the current column titles, and the result table shows
// the engine's table (its titles before the first run).
void TAnalyzeWnd::ShowTitles() {
  engine_.setOptions(CurrentOptions());
  const std::vector<std::string> names = engine_.columnTitles();
  const int selected = MatrixSelect->currentIndex();
  {
    const QSignalBlocker block(MatrixSelect);
    MatrixSelect->clear();
    for (std::size_t c = 2; c < names.size(); ++c) MatrixSelect->addItem(QString::fromStdString(scriv::DisplayText(names[c])));
    MatrixSelect->setCurrentIndex(selected < 0 ? 0 : selected);
  }
  ShowGrid(TAnalyzeList, engine_.tableTexts());
}
