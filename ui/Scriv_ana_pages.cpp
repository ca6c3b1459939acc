// The analysis window's pages beside the result table: the live graph, the histogram, the
// radar chart, the proof-reading text and its large-text page, the hand-made pair intervals,
// the CSV export of the grids.
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineSeries>
#include <QMenu>
#include <QPainter>
#include <QSplitter>
#include <QSvgGenerator>
#include <QTimer>
#include <QTextBlock>
#include <QValueAxis>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "adapters/analysis_worker.h"
#include "adapters/radar_chart.h"
#include "core/atomic_file.h"
#include "core/codec.h"
#include "replay/play_data.h"
#include "ui/Scriv_ana.h"
#include "ui/Scriv_wcap.h"
#include "ui/Scriv_windows.h"

namespace {
// The live graph's view: remembers how long its last paint took, so that the refresh during a
// run can keep the graph's share of the time small.
class TimedChartView : public QChartView {
 public:
  TimedChartView(QChart* chart, QWidget* parent) : QChartView(chart, parent) {}
  // Stays 0 until the view has been painted once, so the first refresh pauses in PlotPoints are
  // reckoned from the flush time alone.
  double lastPaintMs() const { return lastPaintMs_; }

 protected:
  // Measures the wall time of the base class's whole paint, then turns nanoseconds into
  // milliseconds: 2,500,000 ns is stored as 2.5. The value is overwritten at each paint, not
  // averaged.
  void paintEvent(QPaintEvent* e) override {
    QElapsedTimer clock;
    clock.start();
    QChartView::paintEvent(e);
    lastPaintMs_ = static_cast<double>(clock.nsecsElapsed()) / 1e6;
  }

 private:
  double lastPaintMs_ = 0;
};

// The captions are held as UTF-8 bytes. Widget texts pass through QString::fromUtf8 where they are
// used, while prompt() receives them as they stand.
const char* const kPageHistogram = "ヒストグラム";
const char* const kPageReview = "文章査読";
const char* const kPageLargeText = "高橋メソッド";
const char* const kPageRadar = "レーダーチャート";
const char* const kPagePartner = "パートナー指定";
const char* const kPageExplain = "解説";
const char* const kPlotUser = "メンバー";
const char* const kViewColList = "項目";
const char* const kUseDiff = "積算しない(微分表示）";
// DebugList: the diagnostic spans drawn on the timeline view during a run.
const char* const kDebugItems[] = {"周回入力時間", "効率計算部分", "入力速度"};
const char* const kChartHint = "グラフの点を押すと、再生位置が移動します。";
const char* const kInstant = "瞬時";
const char* const kMean = "平均";
const char* const kWordChkHint =
    "☆文章を「。」で区切ったものです。文章として成り立っているかを確認してみてください。";
const char* const kDefaultFont = "ＭＳ ゴシック";
const char* const kCoeffNoPlot = "効率関係をプロットしない";
const char* const kPlotUser3 = "対象者";
const char* const kRadarMemo =
    "各項目を0～5の6段階で評価しています（外側ほど良好）。\n"
    "平均入力：入力開始から送信までの平均時間が短いほど高い。\n"
    "連係余力：入力効率が低いほど余力があるとして高い。\n"
    "字平均：1行の平均字数が字数超過の判定ラインに近いほど高い。\n"
    "効率の良さ：組んだ相手の入力効率とチーム平均との差が小さいほど高い。\n"
    "字数超過：字数超過の割合が低いほど高い。\n"
    "入文：入力速度が速いほど高い。\n"
    "消字率・全消率：消した割合が低いほど高い。";
const char* const kInputPartner = "パートナー区間を手動で指定する";
const char* const kTotalPairList = "登録リスト";
const char* const kOverwrite = "上書き";
const char* const kAdd = "追加";
const char* const kDelete = "削除";
const char* const kStat = "統計";
const char* const kScreenCopy = "画面写し";
const char* const kDebugVisible = "Op";
const char* const kSaveSnapshot = "解析状況を保存";
const char* const kPageDebug = "Debug";
const char* const kDebugNoticeCaption = "補助機能についてのお断り";
const char* const kDebugNotice =
    "統計の不具合解析モードです。\nプログラムのデバッグ用ですが、\n参考までにどうぞ。\n"
    "(この機能のフォローは基本的にありません。)";
const char* const kFontMenu = "フォントの変更(&F)";
const char* const kSnapshotFilter = "CSVファイル(*.csv)|*.csv|すべてのファイル(*.*)|*.*";
const char* const kErrorCaption = "エラー";
const char* const kOverlap =
    "時間が重複している箇所があります。\r\n重複すると結果が正しく出ないことが多いです。";
const char* const kOverlapCaption = "確認";
const char* const kCsvMenu = "CSVファイルへエクスポート(&E)";
const char* const kCsvCaption = "CSVエクスポート";
const char* const kCsvDone = "保存を完了しました。";
const char* const kCsvFailed = "保存できませんでした。";
const char* const kCsvFilter = "CSVファイル(*.csv)|*.csv|すべてのファイル(*.*)|*.*";
const char* const kCsvDefault = "名称未設定.csv";
const char* const kSavePictureMenu = "画像ファイルとして保存（&S)";
const char* const kSavePictureCaption = "画像保存";
// The filter does not decide the format. The save routines look at the suffix of the chosen path:
// svg and png are recognised, anything else is written as BMP.
const char* const kPictureFilter = "PNG (*.png)|*.png|SVG (*.svg)|*.svg|ビットマップ (*.bmp)|*.bmp";
const char* const kPictureName = "グラフ.png";
constexpr int kPrintScale = 3;  // print resolution: three times the screen's pixels
const char* const kExplanation =
    "【解析画面の使い方】\n"
    "「解析」ボタンで、再生画面に読み込んだログを入力者ごとに解析します。\n"
    "・解析：入力者ごとの結果の表と、選んだ項目のグラフです。\n"
    "・マトリクス：入力者と相手の組み合わせごとの値です。\n"
    "・ヒストグラム：横軸の単位ごとの回数です。棒を押すと、その時刻を選べます。\n"
    "・文章査読：送信された文章を「。」で区切ったものです。\n"
    "・レーダーチャート：入力者ごとの評価です。\n"
    "・パートナー指定：組んで入力した区間を手で登録します。";

// Windows colour values (0x00BBGGRR) as colours.
QColor Bgr(unsigned v) {
  // The lowest byte is red and the third byte is blue, the reverse of the usual RGB order. So
  // 0xFF0000 gives blue (0, 0, 255) and 0x0000FF gives red (255, 0, 0).
  return QColor(static_cast<int>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF),
                static_cast<int>((v >> 16) & 0xFF));
}
// Indexed by engine row modulo 7. Member rows start at 1, so the first member takes the second
// entry (red), row 7 takes the first entry (blue) and row 8 is red again.
constexpr unsigned kMemberCycle[] = {0xFF0000, 0x0000FF, 0x008000, 0x800000,
                                     0x008080, 0x808000, 0x000000};

// Replay time 0 on the date-time axis (local midnight of a fixed day).
qint64 TimeBaseMs() {
  // Computed once, as local time, because the date-time axis also prints local time: a point at 90
  // s then reads 00:01:30. Chart1ClickSeries subtracts the same base, so both directions must keep
  // using this function.
  static const qint64 base = QDateTime(QDate(2000, 1, 1), QTime(0, 0)).toMSecsSinceEpoch();
  return base;
}

// Makes an empty list. The check boxes belong to the items and are added by Refill, so a list
// filled in another way, such as PairStart or TotalPairList, shows plain entries.
QListWidget* CheckList(QWidget* parent, const char* name) {
  auto* l = new QListWidget(parent);
  l->setObjectName(QString::fromLatin1(name));
  return l;
}
QPushButton* Button(QWidget* parent, const char* name, const char* caption) {
  auto* b = new QPushButton(QString::fromUtf8(caption), parent);
  b->setObjectName(QString::fromLatin1(name));
  return b;
}

// Fills a check list with names, keeping the checked state of existing entries by index; new
// entries are checked when checkNew.
void Refill(QListWidget* list, const QStringList& names, bool checkNew) {
  // The states must be read before clear() deletes the items. They are matched by position, not by
  // name, so a caller that reorders rows has to move the states itself, as TAnalyzeListMouseDown
  // does for PlotUser.
  std::vector<Qt::CheckState> states;
  for (int i = 0; i < list->count(); ++i) states.push_back(list->item(i)->checkState());
  const int current = list->currentRow();
  // Items are created inside the list, so setCheckState would emit itemChanged for them. PlotUser2
  // and PlotUser3 are wired to chart rebuilds, which would otherwise run again and again during
  // the fill.
  const QSignalBlocker block(list);
  list->clear();
  for (int i = 0; i < names.size(); ++i) {
    auto* item = new QListWidgetItem(names[i], list);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    // With three old entries and five names, the first three keep their old state and the last two
    // follow checkNew.
    item->setCheckState(i < static_cast<int>(states.size()) ? states[static_cast<std::size_t>(i)]
                        : checkNew                          ? Qt::Checked
                                                            : Qt::Unchecked);
  }
  // Keeps the selected position where it still exists and otherwise falls back to the last entry.
  // With no selection before, or with an empty list, the result is -1, which means no selection.
  list->setCurrentRow(std::min(current, list->count() - 1));
}

// One line of CSV per row: every cell as "\"%s\",".
std::string GridCsv(const std::vector<std::vector<std::string>>& cells) {
  // The comma after the last cell stays, followed by CR LF: a row with the cells a and b becomes
  // "a","b", and a line end. No rows give an empty string.
  std::string out;
  for (const auto& row : cells) {
    for (const auto& c : row) out += "\"" + c + "\",";
    out += "\r\n";
  }
  return out;
}

// Renders the widget at its present size on screen. The scale counts for the bitmap formats; an
// SVG is written in the view's own coordinates and ignores it.
bool SaveChartFile(QWidget* view, const QString& path, int scale) {
  const QString ext = QFileInfo(path).suffix().toLower();
  const QSize size = view->size();
  if (ext == "svg") {
    QSvgGenerator svg;
    svg.setFileName(path);
    svg.setSize(size);
    svg.setViewBox(QRect(QPoint(0, 0), size));
    QPainter p;
    // begin() fails when the target file cannot be opened, which the caller reports as a failed
    // save.
    if (!p.begin(&svg)) return false;
    view->render(&p);
    return p.end();
  }
  // A view of 800 x 400 at scale 3 gets an image of 2400 x 1200 pixels. The fill is needed because
  // a new QImage holds uninitialised pixels.
  QImage image(size * scale, QImage::Format_RGB32);
  image.fill(Qt::white);
  // With the ratio set, the painter works in the view's logical coordinates and the drawing fills
  // the enlarged image. Without it the view would cover just one corner.
  image.setDevicePixelRatio(scale);
  {
    // The inner scope ends the painter before the image is changed and saved.
    QPainter p(&image);
    view->render(&p);
  }
  image.setDevicePixelRatio(1);
  return image.save(path, ext == "png" ? "PNG" : "BMP");
}
}  // namespace

// ---- Building the pages -------------------------------------------------------------------

void TAnalyzeWnd::BuildPages() {
  // 解析: the result table over the live graph and its choices.
  PlotSel = new QComboBox(this);
  // TAnalyzeList, Matrix, PageControl1, MakeGraph_ByUser and worker_ are used below without being
  // created, so they must exist before this method runs. The widgets' signals are connected after
  // the widgets are built and filled, so setting the initial values calls no handler.
  PlotSel->setObjectName("PlotSel");
  PlotUser = CheckList(this, "PlotUser");
  ViewColList = CheckList(this, "ViewColList");
  UseDiff = new QCheckBox(QString::fromUtf8(kUseDiff), this);
  UseDiff->setObjectName("UseDiff");
  auto* chart1 = new QChart;
  chart1->legend()->setVisible(true);
  // Has to be a TimedChartView: PlotPoints casts Chart1 to that type without a check in order to
  // read the paint time.
  Chart1 = new TimedChartView(chart1, this);
  Chart1->setObjectName("Chart1");
  Chart1->setMinimumHeight(160);
  ChartHint = new QLabel(QString::fromUtf8(kChartHint), this);
  ChartHint->setObjectName("ChartHint");
  auto* graphSide = new QVBoxLayout;
  graphSide->addWidget(PlotSel);
  graphSide->addWidget(new QLabel(QString::fromUtf8(kPlotUser), this));
  graphSide->addWidget(PlotUser, 1);
  graphSide->addWidget(new QLabel(QString::fromUtf8(kViewColList), this));
  graphSide->addWidget(ViewColList, 1);
  // The debug panel (shown by "Op"): the plot difference and the snapshot's save.
  DebugPanel = new QWidget(this);
  DebugPanel->setObjectName("DebugPanel");
  Button1 = Button(this, "Button1", kSaveSnapshot);
  auto* debugBox = new QVBoxLayout(DebugPanel);
  debugBox->setContentsMargins(0, 0, 0, 0);
  DebugList = new QListWidget(this);
  DebugList->setObjectName("DebugList");
  for (const char* item : kDebugItems) DebugList->addItem(QString::fromUtf8(item));
  // The row height is taken from entry 0, so the items must be added first. The limit leaves room
  // for four rows.
  DebugList->setMaximumHeight(DebugList->sizeHintForRow(0) * 4);
  debugBox->addWidget(DebugList);
  debugBox->addWidget(UseDiff);
  debugBox->addWidget(Button1);
  DebugPanel->hide();
  graphSide->addWidget(DebugPanel);
  Button8 = Button(this, "Button8", kScreenCopy);
  DebugVisible = Button(this, "DebugVisible", kDebugVisible);
  auto* sideButtons = new QHBoxLayout;
  sideButtons->addWidget(Button8, 1);
  sideButtons->addWidget(DebugVisible);
  graphSide->addLayout(sideButtons);
  auto* graphPage = new QWidget(this);
  auto* graphBox = new QVBoxLayout;
  graphBox->addWidget(Chart1, 1);
  graphBox->addWidget(ChartHint);
  auto* graphRow = new QHBoxLayout(graphPage);
  graphRow->setContentsMargins(0, 0, 0, 0);
  graphRow->addLayout(graphBox, 1);
  graphRow->addLayout(graphSide);
  auto* split = new QSplitter(Qt::Vertical, this);
  split->addWidget(TAnalyzeList);
  split->addWidget(graphPage);
  split->setStretchFactor(0, 1);
  split->setStretchFactor(1, 1);
  PageControl1->addTab(split, QString::fromUtf8("解析"));
  PageControl1->addTab(Matrix, QString::fromUtf8("マトリクス"));
  // Debug: the calculation memo of the last run (hidden until "Op").
  CalcList = new QPlainTextEdit(this);
  CalcList->setObjectName("CalcList");
  CalcList->setReadOnly(true);
  CalcList->setLineWrapMode(QPlainTextEdit::NoWrap);
  CalcList->setPlainText(QString::fromUtf8(scriv::kCalcListHeader));
  DebugPage = CalcList;
  PageControl1->addTab(DebugPage, QString::fromUtf8(kPageDebug));
  // The tab is hidden, not removed, so it keeps its place in the order. ShowDebugPage finds it
  // again through indexOf and needs no stored index.
  PageControl1->setTabVisible(PageControl1->indexOf(DebugPage), false);

  // ヒストグラム.
  auto* chart2 = new QChart;
  Chart2 = new QChartView(chart2, this);
  Chart2->setObjectName("Chart2");
  PlotUser2 = CheckList(this, "PlotUser2");
  auto* histPage = new QWidget(this);
  auto* histRow = new QHBoxLayout(histPage);
  histRow->addWidget(Chart2, 1);
  auto* histSide = new QVBoxLayout;
  histSide->addWidget(new QLabel(QString::fromUtf8(kPlotUser), this));
  histSide->addWidget(PlotUser2, 1);
  histRow->addLayout(histSide);
  PageControl1->addTab(histPage, QString::fromUtf8(kPageHistogram));

  // 文章査読, with its sub-pages.
  PageControl2 = new QTabWidget(this);
  PageControl2->setObjectName("PageControl2");
  WordChk = new QPlainTextEdit(this);
  WordChk->setObjectName("WordChk");
  WordChk->setReadOnly(true);
  WordChk->setLineWrapMode(QPlainTextEdit::NoWrap);
  auto* reviewPage = new QWidget(this);
  auto* reviewBox = new QVBoxLayout(reviewPage);
  reviewBox->addWidget(new QLabel(QString::fromUtf8(kWordChkHint), this));
  reviewBox->addWidget(WordChk, 1);
  AddReviewPage(reviewPage, QString::fromUtf8(kPageReview));
  ViewPanel = new QLabel(this);
  ViewPanel->setObjectName("ViewPanel");
  ViewPanel->setAlignment(Qt::AlignCenter);
  ViewPanel->setWordWrap(true);
  FontName = new QFontComboBox(this);
  FontName->setObjectName("FontName");
  FontName->setCurrentFont(QFont(QString::fromUtf8(kDefaultFont)));
  FontSize = new QSlider(Qt::Horizontal, this);
  FontSize->setObjectName("FontSize");
  // Point sizes for ViewPanel. Nothing listens to the slider yet; the FontChange call at the end
  // of this method applies the starting font and size.
  FontSize->setRange(4, 200);
  FontSize->setValue(10);
  Button6 = Button(this, "Button6", "←");
  Button7 = Button(this, "Button7", "→");
  auto* largePage = new QWidget(this);
  auto* largeBox = new QVBoxLayout(largePage);
  auto* largeTools = new QHBoxLayout;
  largeTools->addWidget(Button6);
  largeTools->addWidget(Button7);
  largeTools->addWidget(FontName);
  largeTools->addWidget(FontSize, 1);
  largeBox->addLayout(largeTools);
  largeBox->addWidget(ViewPanel, 1);
  AddReviewPage(largePage, QString::fromUtf8(kPageLargeText));
  PageControl1->addTab(PageControl2, QString::fromUtf8(kPageReview));

  // レーダーチャート.
  Image1 = new QLabel(this);
  Image1->setObjectName("Image1");
  RadarBox = new QScrollArea(this);
  RadarBox->setObjectName("RadarBox");
  RadarBox->setWidget(Image1);
  // The scroll area leaves the label's size alone. BuildRadar resizes Image1 to the picture, and
  // scroll bars appear when the picture is larger than the view.
  RadarBox->setWidgetResizable(false);
  CoeffNoPlot = new QCheckBox(QString::fromUtf8(kCoeffNoPlot), this);
  CoeffNoPlot->setObjectName("CoeffNoPlot");
  PlotUser3 = CheckList(this, "PlotUser3");
  PlotUser3->setMaximumWidth(200);
  Memo1 = new QPlainTextEdit(QString::fromUtf8(kRadarMemo), this);
  Memo1->setObjectName("Memo1");
  Memo1->setReadOnly(true);
  Memo1->setMaximumHeight(110);
  auto* radarPage = new QWidget(this);
  auto* radarRow = new QHBoxLayout(radarPage);
  auto* radarLeft = new QVBoxLayout;
  radarLeft->addWidget(RadarBox, 1);
  radarLeft->addWidget(Memo1);
  radarRow->addLayout(radarLeft, 1);
  auto* radarSide = new QVBoxLayout;
  radarSide->addWidget(CoeffNoPlot);
  radarSide->addWidget(new QLabel(QString::fromUtf8(kPlotUser3), this));
  radarSide->addWidget(PlotUser3, 1);
  radarRow->addLayout(radarSide);
  PageControl1->addTab(radarPage, QString::fromUtf8(kPageRadar));

  // パートナー指定.
  InputPartner = new QCheckBox(QString::fromUtf8(kInputPartner), this);
  InputPartner->setObjectName("InputPartner");
  TotalPairList = CheckList(this, "TotalPairList");
  PairStart = CheckList(this, "PairStart");
  PairEnd = CheckList(this, "PairEnd");
  // Entry i stands for member i + 1. StorePair writes that number into a registered item, and
  // TotalPairListClick turns it back into a check mark.
  PairList = CheckList(this, "PairList");
  PairList->setMinimumWidth(170);
  Button4 = Button(this, "Button4", kOverwrite);
  Button5 = Button(this, "Button5", kAdd);
  Button3 = Button(this, "Button3", kDelete);
  Go_Stat = Button(this, "Go_Stat", kStat);
  auto* pairPage = new QWidget(this);
  auto* pairBox = new QVBoxLayout(pairPage);
  auto* pairTop = new QHBoxLayout;
  pairTop->addWidget(InputPartner);
  pairTop->addStretch(1);
  pairTop->addWidget(Go_Stat);
  pairBox->addLayout(pairTop);
  auto* pairLists = new QHBoxLayout;
  // Adds a titled column to pairLists and hands back its layout, so that the three buttons can be
  // placed under the registered list.
  auto col = [&](const char* title, QWidget* w) {
    auto* box = new QVBoxLayout;
    box->addWidget(new QLabel(QString::fromUtf8(title), this));
    box->addWidget(w, 1);
    pairLists->addLayout(box, 1);
    return box;
  };
  col("開始", PairStart);
  col("終了", PairEnd);
  col(kPlotUser, PairList);
  QVBoxLayout* registered = col(kTotalPairList, TotalPairList);
  auto* pairButtons = new QHBoxLayout;
  pairButtons->addWidget(Button5);
  pairButtons->addWidget(Button4);
  pairButtons->addWidget(Button3);
  registered->addLayout(pairButtons);
  pairBox->addLayout(pairLists, 1);
  PageControl1->addTab(pairPage, QString::fromUtf8(kPagePartner));

  // 解説.
  Explanation = new QPlainTextEdit(QString::fromUtf8(kExplanation), this);
  Explanation->setObjectName("Explanation");
  Explanation->setReadOnly(true);
  PageControl1->addTab(Explanation, QString::fromUtf8(kPageExplain));

  // The grids' pop-up menu.
  for (QTableWidget* grid : {TAnalyzeList, Matrix}) {
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    // The grid is captured by value because the handler outlives the loop variable.
    connect(grid, &QWidget::customContextMenuRequested, this, [this, grid](const QPoint& at) {
      QMenu menu(this);
      QAction* csv = menu.addAction(QString::fromUtf8(kCsvMenu));
      csv->setObjectName("CSVE1");
      // The position comes in viewport coordinates for a scrolling widget, hence the mapping
      // through viewport(). exec() returns null when the menu is dismissed, which never equals the
      // action. What gets exported is chosen later in ExportGrid, from the page that is showing.
      if (menu.exec(grid->viewport()->mapToGlobal(at)) == csv) CSVE1Click();
    });
  }

  // The charts' pop-up menu: save as a picture (the histogram at print resolution).
  for (auto [view, scale] : {std::pair{Chart1, 1}, std::pair{Chart2, kPrintScale}}) {
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(view, &QWidget::customContextMenuRequested, this,
            [this, view, scale](const QPoint& at) {
              QMenu menu(this);
              QAction* save = menu.addAction(QString::fromUtf8(kSavePictureMenu));
              if (menu.exec(view->mapToGlobal(at)) != save) return;
              const auto path =
                  prompt().chooseSaveFile(kSavePictureCaption, kPictureFilter, kPictureName);
              // An empty path means the file dialog was cancelled, so nothing is written and no
              // message appears.
              if (path && !SaveChartPicture(view, QString::fromStdString(*path), scale))
                prompt().message(kSavePictureCaption, kCsvFailed, scriv::PromptIcon::Error);
            });
  }

  Image1->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(Image1, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    QMenu menu(this);
    QAction* save = menu.addAction(QString::fromUtf8(kSavePictureMenu));
    if (menu.exec(Image1->mapToGlobal(at)) != save) return;
    const auto path = prompt().chooseSaveFile(kSavePictureCaption, kPictureFilter, kPictureName);
    // The charts are drawn afresh at print scale; the pixmap shown in Image1 is not enlarged.
    if (path && !SaveRadarPicture(QString::fromStdString(*path), kPrintScale))
      prompt().message(kSavePictureCaption, kCsvFailed, scriv::PromptIcon::Error);
  });

  connect(worker_.get(), &scriv::AnalysisWorker::spansDrawn, this,
          [this](const std::vector<scriv::DrawnSpan>& spans) {
            // A batch that arrives when no run is active is dropped, and so is one that has no
            // drawSpan callback to receive it.
            if (!running_ || !drawSpan) return;
            for (const scriv::DrawnSpan& s : spans) drawSpan(s.t1, s.t2, s.row);
          });
  connect(worker_.get(), &scriv::AnalysisWorker::plotted, this,
          [this](const std::vector<scriv::PlotPoint>& points) { PlotPoints(points); });
  // The cursor signal covers keyboard moves as well as mouse clicks, and the cursor changes made
  // by Button6Click and Button7Click.
  connect(WordChk, &QPlainTextEdit::cursorPositionChanged, this, [this] { WordChkClick(); });
  connect(Button6, &QPushButton::clicked, this, [this] { Button6Click(); });
  connect(Button7, &QPushButton::clicked, this, [this] { Button7Click(); });
  connect(FontName, &QFontComboBox::currentFontChanged, this, [this] { FontChange(); });
  connect(FontSize, &QSlider::valueChanged, this, [this] { FontChange(); });
  connect(PageControl2, &QTabWidget::currentChanged, this, [this] { WordChkClick(); });
  connect(TotalPairList, &QListWidget::itemClicked, this, [this] { TotalPairListClick(); });
  connect(Button5, &QPushButton::clicked, this, [this] { Button5Click(); });
  connect(Button4, &QPushButton::clicked, this, [this] { Button4Click(); });
  connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
  connect(Go_Stat, &QPushButton::clicked, this, [this] { Go_StatClick(); });
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(Button8, &QPushButton::clicked, this, [this] { Button8Click(); });
  connect(DebugVisible, &QPushButton::clicked, this, [this] { DebugVisibleClick(); });
  connect(TAnalyzeList, &QTableWidget::cellPressed, this,
          [this](int row, int column) { TAnalyzeListMouseDown(row, column); });
  // The matrix's cell is looked up in the result table's geometry.
  connect(Matrix, &QTableWidget::cellPressed, this, [this](int row, int column) {
    // The centre of the pressed cell is a pixel position in Matrix, and the cell of TAnalyzeList
    // at that same position is taken. Where the result table has no cell there, the index is
    // invalid and the press is ignored.
    const QPoint at = Matrix->visualRect(Matrix->model()->index(row, column)).center();
    const QModelIndex there = TAnalyzeList->indexAt(at);
    if (there.isValid()) TAnalyzeListMouseDown(there.row(), there.column());
  });
  // The font menus of the proof-reading text and of the radar's member list.
  for (QWidget* control : {static_cast<QWidget*>(WordChk), static_cast<QWidget*>(PlotUser3)}) {
    control->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(control, &QWidget::customContextMenuRequested, this, [this, control](QPoint at) {
      QMenu menu(this);
      QAction* font = menu.addAction(QString::fromUtf8(kFontMenu));
      if (menu.exec(control->mapToGlobal(at)) == font) FontMenuClick(control);
    });
  }
  // clicked is emitted for the user's action and not for setChecked in code, so setting the box
  // from the program does not drop the cache through this connection.
  connect(InputPartner, &QCheckBox::clicked, this, [this] { InvalidateCache(); });
  connect(PlotUser2, &QListWidget::itemChanged, this, [this] { BuildHistogram(); });
  connect(PlotUser3, &QListWidget::itemChanged, this, [this] { BuildRadar(); });
  connect(CoeffNoPlot, &QCheckBox::clicked, this, [this] { BuildRadar(); });
  // The picture fills the page as it is when shown.
  connect(PageControl1, &QTabWidget::currentChanged, this, [this, radarPage](int) {
    if (PageControl1->currentWidget() == radarPage) BuildRadar();
  });
  connect(MakeGraph_ByUser, &QCheckBox::clicked, this, [this] { BuildRadar(); });
  // Brings ViewPanel in line with the initial font and size, which were set before the signals
  // were connected.
  FontChange();
}

int TAnalyzeWnd::AddReviewPage(QWidget* page, const QString& title) {
  return PageControl2->addTab(page, title);
}

// ---- Member lists ---------------------------------------------------------------------------

void TAnalyzeWnd::RefillMemberLists() {
  // Member rows are filled from row 1 on; the free rows after them are no members.
  QStringList names;
  // Reading stops at the first row whose column 0 is empty. Row r therefore becomes list entry r -
  // 1, and CheckedRows relies on this when it turns an entry back into a row. The shown name comes
  // from column 1.
  for (int r = 1; r < engine_.rowCount() && !engine_.cell(r, 0).empty(); ++r)
    names << QString::fromStdString(scriv::DisplayText(engine_.cell(r, 1)));
  Refill(PlotUser, names, true);
  Refill(PlotUser2, names, true);
  Refill(PlotUser3, names, true);
  // New members start unchecked here, unlike in the plot lists: a pair should hold just the
  // members picked for it.
  Refill(PairList, names, false);
  // ViewColList and PlotSel: the titles of columns 2..23.
  const std::vector<std::string> titles = engine_.columnTitles();
  QStringList cols;
  // Starting at column 2 leaves out the two columns that identify the member, so entry 0 of both
  // lists stands for column 2.
  for (std::size_t c = 2; c < titles.size(); ++c)
    cols << QString::fromStdString(scriv::DisplayText(titles[c]));
  Refill(ViewColList, cols, true);
  // clear() loses the selection, so it is noted first and set again by position. With no selection
  // before (-1), the first column is chosen. The blocker keeps this refill from looking like a
  // choice made by the user.
  const int plot = PlotSel->currentIndex();
  const QSignalBlocker block(PlotSel);
  PlotSel->clear();
  PlotSel->addItems(cols);
  PlotSel->setCurrentIndex(std::max(0, plot));
}

// Returns engine rows, which are one higher than the list positions: entries checked, unchecked,
// checked give 1 and 3. With allWhenNone, a list without any check mark counts as fully checked.
std::vector<int> TAnalyzeWnd::CheckedRows(const QListWidget* list, bool allWhenNone) const {
  std::vector<int> rows;
  for (int i = 0; i < list->count(); ++i)
    if (list->item(i)->checkState() == Qt::Checked) rows.push_back(i + 1);
  if (rows.empty() && allWhenNone)
    for (int i = 0; i < list->count(); ++i) rows.push_back(i + 1);
  return rows;
}

// nullopt means that NameStay is off. An empty vector is a different answer: the box is on, but no
// row holds a member.
std::optional<std::vector<std::pair<std::string, std::string>>> TAnalyzeWnd::FixedMembers() const {
  if (!NameStay->isChecked()) return std::nullopt;
  int last = 0;
  // Searches backwards from row 119 at the highest for the last filled row. Empty rows before it
  // are kept in the result, so pair i belongs to row i + 1: with rows 1 and 3 filled, three pairs
  // come back and the second is empty.
  for (int r = std::min(119, engine_.rowCount() - 1); r >= 1; --r)
    if (!engine_.cell(r, 0).empty()) {
      last = r;
      break;
    }
  std::vector<std::pair<std::string, std::string>> out;
  for (int r = 1; r <= last; ++r) out.emplace_back(engine_.cell(r, 0), engine_.cell(r, 1));
  return out;
}

// ---- The live graph -------------------------------------------------------------------------

QChart* TAnalyzeWnd::graph() const { return Chart1->chart(); }
QChart* TAnalyzeWnd::histogram() const { return Chart2->chart(); }

// Prepares the graph for a new run. Counters, bounds and queued points are cleared first, then the
// chart is emptied and rebuilt from the checked members and the display options. Points queued
// earlier would otherwise end up in the new series.
void TAnalyzeWnd::InitPlot() {
  plotSum_ = 0;
  plotCount_ = 0;
  plotPrev_ = 0;
  plotAny_ = false;
  plotFlushMs_ = 0;
  pendingPoints_.clear();
  pendingBars_.clear();
  QChart* chart = graph();
  // This deletes the series together with their bar sets. The pointers in plotSeries_ and
  // plotBars_ dangle from here until both vectors are cleared below.
  chart->removeAllSeries();
  for (QAbstractAxis* a : chart->axes()) {
    // removeAxis hands ownership back to the caller, so the axis must be deleted here or it would
    // leak.
    chart->removeAxis(a);
    delete a;
  }
  plotSeries_.clear();
  plotBars_.clear();
  // The position of a row in plotRows_ is also the position of its line or bar set.
  // QueueChartPoint uses it as the slot number, so these vectors must grow in step.
  plotRows_ = CheckedRows(PlotUser, true);
  const bool bars = BarProtEnable->isChecked();
  QBarSeries* barSeries = nullptr;
  // With bars, the members share one QBarSeries and each gets its own set in it. With lines, each
  // member gets a series of its own, and a click on it can move the replay position.
  auto add = [&](const QString& title, const QColor& colour) {
    if (bars) {
      if (!barSeries) {
        barSeries = new QBarSeries;
        chart->addSeries(barSeries);
      }
      auto* set = new QBarSet(title);
      set->setColor(colour);
      barSeries->append(set);
      plotBars_.push_back(set);
      return;
    }
    auto* line = new QLineSeries;
    line->setName(title);
    line->setPen(QPen(colour, 2));
    line->setPointsVisible(PlotEnabled->isChecked());
    connect(line, &QLineSeries::clicked, this,
            [this](const QPointF& p) { Chart1ClickSeries(p.x()); });
    chart->addSeries(line);
    plotSeries_.push_back(line);
  };
  // Counted without the fallback to all members. No check mark thus gives 0 and leads to one
  // series per member, not to the view with a mean.
  const int checked = static_cast<int>(CheckedRows(PlotUser, false).size());
  // Before the first run no member is known: a series is added for each member that plots.
  plotLazy_ = PlotUser->count() == 0;
  // With a single member the graph shows its values and their mean. The mean is appended last, so
  // it is plotSeries_.back() in both modes: entry 1 next to a value line, entry 0 when the values
  // are bars. QueueChartPoint depends on that order.
  if (checked == 1) {
    add(QString::fromUtf8(kInstant), Bgr(0x0000FF));
    // The mean is always a line.
    auto* mean = new QLineSeries;
    mean->setName(QString::fromUtf8(kMean));
    mean->setPen(QPen(Bgr(0xFF0000), 2));
    connect(mean, &QLineSeries::clicked, this,
            [this](const QPointF& p) { Chart1ClickSeries(p.x()); });
    chart->addSeries(mean);
    plotSeries_.push_back(mean);
  } else {
    for (int row : plotRows_)
      add(QString::fromStdString(scriv::DisplayText(engine_.cell(row, 1))),
          Bgr(kMemberCycle[static_cast<unsigned>(row) % 7]));
  }
  QAbstractAxis* xAxis = nullptr;
  // A bar chart needs categories along the bottom, so the time axis is used for lines alone, even
  // when TimePlotMode is checked.
  if (TimePlotMode->isChecked() && !bars) {
    auto* t = new QDateTimeAxis;
    t->setFormat("hh:mm:ss");
    t->setLabelsAngle(330);
    xAxis = t;
  } else if (bars) {
    xAxis = new QBarCategoryAxis;
  } else {
    auto* v = new QValueAxis;
    v->setLabelFormat("%d");
    xAxis = v;
  }
  auto* yAxis = new QValueAxis;
  yAxis->setLabelFormat("%.1f");
  chart->addAxis(xAxis, Qt::AlignBottom);
  chart->addAxis(yAxis, Qt::AlignLeft);
  // A series can be attached only to an axis that the chart already holds, so this loop has to
  // follow the two addAxis calls.
  for (QAbstractSeries* s : chart->series()) {
    s->attachAxis(xAxis);
    s->attachAxis(yAxis);
  }
}

// Shows the point at once. Batches from a run go through PlotPoints instead, which queues them and
// refreshes the chart less often.
void TAnalyzeWnd::AddChartPoint(bool reset, bool withMean, int member, double x, double y) {
  QueueChartPoint(reset, withMean, member, x, y);
  FlushChartPoints();
}

// Works out the point's value and position, finds its slot and puts it in the queue. The chart
// itself stays unchanged until FlushChartPoints, apart from a series that may be added for a new
// member.
void TAnalyzeWnd::QueueChartPoint(bool reset, bool withMean, int member, double x, double y) {
  if (reset) plotSum_ = 0, plotCount_ = 0, plotPrev_ = 0;
  // In difference mode the plotted value is the step from the previous y, and the first point
  // after a reset is measured against 0. The values 10, 14, 13 plot as 10, 4, -1, while the mean
  // still uses the raw values and runs 10, 12, 12.33.
  const double value = UseDiff->isChecked() ? y - plotPrev_ : y;
  plotPrev_ = y;
  plotSum_ += y;
  ++plotCount_;
  // On the time axis x is in seconds and becomes milliseconds from the base midnight. Without it,
  // and with bars, the position is the running number of the point, starting at 1.
  const double px = TimePlotMode->isChecked() && plotBars_.empty()
                        ? static_cast<double>(TimeBaseMs()) + x * 1000.0
                        : plotCount_;
  const bool single = CheckedRows(PlotUser, false).size() == 1;
  int index = 0;
  if (!single) {
    auto it = std::find(plotRows_.begin(), plotRows_.end(), member);
    // When the run began with an empty member list, a row seen for the first time gets its series
    // here. The iterator is taken again because push_back in AddLazySeries may have moved the
    // vector's storage.
    if (it == plotRows_.end() && plotLazy_) {
      AddLazySeries(member);
      it = plotRows_.end() - 1;
    }
    // The member is not among the plotted ones, so its point is not queued.
    if (it == plotRows_.end()) return;
    index = static_cast<int>(it - plotRows_.begin());
  } else if (plotRows_.empty() || plotRows_.front() != member) {
    return;
  }
  const std::size_t slot = static_cast<std::size_t>(index);
  if (!plotBars_.empty()) {
    if (slot < plotBars_.size()) {
      // The queue must have one entry per bar set. It is empty after a flush and too short after a
      // lazy set was added, and resize covers both while keeping what is already queued.
      pendingBars_.resize(plotBars_.size());
      pendingBars_[slot].append(value);
      Bound(plotCount_, value);
    }
  } else if (slot < plotSeries_.size()) {
    pendingPoints_.resize(plotSeries_.size());
    pendingPoints_[slot].append(QPointF(px, value));
    Bound(px, value);
  }
  // The mean needs its own series: lines must hold two entries (values and mean), while with bars
  // the mean is the sole line. The size check keeps the mean from being written into a value line.
  if (single && withMean && plotSeries_.size() >= (plotBars_.empty() ? 2u : 1u)) {
    pendingPoints_.resize(plotSeries_.size());
    pendingPoints_.back().append(QPointF(px, plotSum_ / plotCount_));
    Bound(px, plotSum_ / plotCount_);
  }
}

// Widens the rectangle that the axes must show. The first point sets all four limits, so the old
// values left from an earlier run have no influence. InitPlot clears plotAny_ to start again.
void TAnalyzeWnd::Bound(double x, double y) {
  if (!plotAny_) {
    plotX0_ = plotX1_ = x;
    plotY0_ = plotY1_ = y;
    plotAny_ = true;
    return;
  }
  plotX0_ = std::min(plotX0_, x), plotX1_ = std::max(plotX1_, x);
  plotY0_ = std::min(plotY0_, y), plotY1_ = std::max(plotY1_, y);
}

// A series for a member met during the first run (named when the run ends).
void TAnalyzeWnd::AddLazySeries(int member) {
  QChart* chart = graph();
  const QColor colour = Bgr(kMemberCycle[static_cast<unsigned>(member) % 7]);
  QAbstractSeries* added = nullptr;
  if (BarProtEnable->isChecked()) {
    // The bar series, if there is one, is the first series of the chart. Later members join it
    // with a set of their own, so one group per category stays together.
    auto* bars =
        chart->series().isEmpty() ? nullptr : qobject_cast<QBarSeries*>(chart->series().front());
    if (!bars) {
      bars = new QBarSeries;
      chart->addSeries(bars);
      added = bars;
    }
    // The row number serves as a temporary label until NameLazySeries can read the name from the
    // engine.
    auto* set = new QBarSet(QString::number(member));
    set->setColor(colour);
    bars->append(set);
    plotBars_.push_back(set);
  } else {
    auto* line = new QLineSeries;
    line->setName(QString::number(member));
    line->setPen(QPen(colour, 2));
    line->setPointsVisible(PlotEnabled->isChecked());
    connect(line, &QLineSeries::clicked, this,
            [this](const QPointF& p) { Chart1ClickSeries(p.x()); });
    chart->addSeries(line);
    plotSeries_.push_back(line);
    added = line;
  }
  // Appended together with the line or set above, which keeps the slot numbers of the vectors
  // equal.
  plotRows_.push_back(member);
  // InitPlot has already put the axes on the chart. A new series must be attached to them, while a
  // set that joins an existing bar series uses the axes of that series.
  if (added)
    for (QAbstractAxis* a : chart->axes()) added->attachAxis(a);
}

void TAnalyzeWnd::NameLazySeries() {
  if (!plotLazy_) return;
  // Position i is the same member in all three vectors. A lazy plot starts with no member checked,
  // so it has no mean line that could be renamed by mistake.
  for (std::size_t i = 0; i < plotRows_.size(); ++i) {
    const QString name = QString::fromStdString(scriv::DisplayText(engine_.cell(plotRows_[i], 1)));
    if (i < plotSeries_.size()) plotSeries_[i]->setName(name);
    if (i < plotBars_.size()) plotBars_[i]->setLabel(name);
  }
}

// A batch of points from the run: appended, then the axes fitted once.
void TAnalyzeWnd::PlotPoints(const std::vector<scriv::PlotPoint>& points) {
  // Batches delivered when no run is active are ignored, so they cannot alter a finished graph.
  if (!running_) return;
  for (const scriv::PlotPoint& p : points) QueueChartPoint(false, true, p.row, p.x, p.y);
  // The chart lays out every point of a series again at each change: at most a few changes a
  // second, so that the graph costs the run little however many points it takes.
  // Each change costs the chart time in proportion to all its points (their layout, and the
  // paint that follows), so the pause before the next one grows with that cost: the graph
  // takes a small share of the time however many points it holds.
  if (!plotTimer_) {
    plotTimer_ = new QTimer(this);
    plotTimer_->setSingleShot(true);
    connect(plotTimer_, &QTimer::timeout, this, [this] { FlushChartPoints(); });
  }
  // While the timer runs, further batches just join the queue and are shown together when it
  // fires.
  if (!plotTimer_->isActive()) {
    // The cost is the last flush plus the last paint: 4 ms and 6 ms give 10 ms, which is
    // multiplied by kPlotCostFactor. The clamp keeps the pause from getting too short on a small
    // graph or too long on a very large one.
    const double cost = plotFlushMs_ + static_cast<TimedChartView*>(Chart1)->lastPaintMs();
    plotTimer_->start(std::clamp(static_cast<int>(cost * kPlotCostFactor), kPlotRefreshMs,
                                 kPlotRefreshMaxMs));
  }
}

// The queued points go into their series at once (one change of each series), and the axes
// take in the points' bounds.
void TAnalyzeWnd::FlushChartPoints() {
  // A direct flush also takes what the timer was waiting to show, so the pending timeout is no
  // longer needed.
  if (plotTimer_) plotTimer_->stop();
  QElapsedTimer clock;
  clock.start();
  AppendChartPoints();
  // Covers the changes to the series and axes. The paint comes later from the event loop and is
  // measured by TimedChartView.
  plotFlushMs_ = static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

void TAnalyzeWnd::AppendChartPoints() {
  // Checks both sizes, since the queue may be empty or shorter than the list of series when
  // nothing was queued since the last flush.
  for (std::size_t i = 0; i < pendingPoints_.size() && i < plotSeries_.size(); ++i)
    if (!pendingPoints_[i].isEmpty()) {
      // One change of the series: its append of a list adds (and lays out) point by point.
      QList<QPointF> all = plotSeries_[i]->points();
      all.append(pendingPoints_[i]);
      // replace() announces the new list with one signal, at the price of copying the points
      // already shown.
      plotSeries_[i]->replace(all);
    }
  for (std::size_t i = 0; i < pendingBars_.size() && i < plotBars_.size(); ++i)
    if (!pendingBars_[i].isEmpty()) plotBars_[i]->append(pendingBars_[i]);
  // Clearing the outer vectors also drops the slots; QueueChartPoint creates them again with its
  // resize.
  pendingPoints_.clear();
  pendingBars_.clear();
  // Without a point the bounds hold no meaningful values, so the axes are left as they are.
  if (!plotAny_) return;
  const double x0 = plotX0_, x1 = plotX1_, y0 = plotY0_, y1 = plotY1_;
  for (QAbstractAxis* a : graph()->axes()) {
    if (a->alignment() == Qt::AlignBottom) {
      // A single point would give a range of zero width, so the time axis spans at least 1000 ms
      // and the number axis below at least 1.
      if (auto* t = qobject_cast<QDateTimeAxis*>(a))
        t->setRange(QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(x0)),
                    QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::max(x1, x0 + 1000))));
      else if (auto* v = qobject_cast<QValueAxis*>(a))
        v->setRange(x0, std::max(x1, x0 + 1));
      else if (auto* c = qobject_cast<QBarCategoryAxis*>(a)) {
        int n = 0;
        // The categories must reach as far as the longest set. Just the missing ones are added:
        // with five present and a longest set of eight, "6", "7" and "8" are appended.
        for (QBarSet* set : plotBars_) n = std::max(n, static_cast<int>(set->count()));
        QStringList cats;
        for (int i = c->count(); i < n; ++i) cats << QString::number(i + 1);
        if (!cats.isEmpty()) c->append(cats);
      }
    } else if (auto* v = qobject_cast<QValueAxis*>(a)) {
      // The range includes 0 at the bottom and leaves 5% of its height free at the top: values
      // from 2 to 100 give 0 to 105, values from -20 to 80 give -20 to 85. The tiny minimum keeps
      // the range from collapsing when all values are 0.
      v->setRange(std::min(0.0, y0), y1 + std::max(1e-9, (y1 - std::min(0.0, y0)) * 0.05));
    }
  }
}

void TAnalyzeWnd::Chart1ClickSeries(double x) {
  // Without the time axis, x is the running number of a point and says nothing about the replay
  // time.
  if (!TimePlotMode->isChecked()) return;
  if (replayPlaying && replayPlaying()) return;
  const double seconds = (x - static_cast<double>(TimeBaseMs())) / 1000.0;
  // Brings the time into one day, 0 to 86399. 90061 s becomes 3661. The remainder keeps its sign
  // in C++, so -10 needs the added day below and becomes 86390.
  const long long day = static_cast<long long>(std::trunc(seconds)) % 86400;
  if (seekReplay) seekReplay(static_cast<int>(day < 0 ? day + 86400 : day));
}

// ---- The histogram --------------------------------------------------------------------------

void TAnalyzeWnd::BuildHistogram() {
  // Rebuilds the chart from nothing. The series goes first, which deletes its sets and its click
  // connection, then the axes, which the chart no longer owns after removeAxis.
  QChart* chart = histogram();
  chart->removeAllSeries();
  for (QAbstractAxis* a : chart->axes()) {
    chart->removeAxis(a);
    delete a;
  }
  auto* series = new QBarSeries;
  series->setBarWidth(0.8);
  series->setLabelsVisible(false);
  // Stays -1 when no checked member has counts; the loops up to highest then add neither values
  // nor categories.
  int highest = -1;
  // The highest bucket over all checked members is needed before any set is built, so that the
  // sets have equal length and a bar's index is its bucket number.
  for (int row : CheckedRows(PlotUser2, false)) {
    const auto& counts = engine_.histogram(row);
    if (counts.empty()) continue;
    highest = std::max(highest, counts.rbegin()->first);
  }
  for (int row : CheckedRows(PlotUser2, false)) {
    const auto& counts = engine_.histogram(row);
    auto* set = new QBarSet(QString::fromStdString(scriv::DisplayText(engine_.cell(row, 1))));
    // A bar set knows nothing of the engine's rows, so the row travels with it as a property and
    // is read back in the click handler.
    set->setProperty("memberRow", row);
    for (int b = 0; b <= highest; ++b) {
      const auto it = counts.find(b);
      // Buckets without an entry must be filled with 0 to keep the bars in place. Counts of 2 in
      // bucket 0 and 1 in bucket 3, with a highest bucket of 4, become 2, 0, 0, 1, 0.
      set->append(it == counts.end() ? 0 : it->second);
    }
    series->append(set);
  }
  connect(series, &QBarSeries::clicked, this, [this](int index, QBarSet* set) {
    Chart2ClickSeries(index, set->property("memberRow").toInt());
  });
  chart->addSeries(series);
  auto* x = new QBarCategoryAxis;
  QStringList cats;
  for (int b = 0; b <= highest; ++b) cats << QString::number(b);
  x->append(cats);
  auto* y = new QValueAxis;
  y->setLabelFormat("%d");
  chart->addAxis(x, Qt::AlignBottom);
  chart->addAxis(y, Qt::AlignLeft);
  series->attachAxis(x);
  series->attachAxis(y);
}

void TAnalyzeWnd::Chart2ClickSeries(int bucket, int memberRow) {
  // Clicks are ignored while the replay is playing, as on the live graph.
  if (replayPlaying && replayPlaying()) return;
  // The bar's time list, "row/seconds," for every entry of the bucket; the time selection
  // keeps those of the clicked member's series.
  std::string timeList;
  const auto& all = engine_.histogramTimes();
  const auto it = all.find(bucket);
  // Entries of all members in the bucket are listed, with fractions of a second cut off: row 2 at
  // 75.8 s and row 3 at 80 s give "2/75,3/80,". A bucket without entries leaves the list empty.
  if (it != all.end())
    for (const auto& [row, t] : it->second)
      timeList +=
          std::to_string(row) + "/" + std::to_string(static_cast<long long>(std::trunc(t))) + ",";
  // The callback gets the member's position in the list, which is one less than the engine row.
  if (showTimes) showTimes(timeList, memberRow - 1);
}

// ---- The radar chart ------------------------------------------------------------------------

bool TAnalyzeWnd::SaveRadarPicture(const QString& path, int scale) const {
  // The three vectors run in parallel, one entry per member. Unchecked members are passed too,
  // with a false flag, so positions still match the engine rows.
  std::vector<int> rows;
  std::vector<bool> checked;
  std::vector<std::string> names;
  for (int i = 0; i < PlotUser3->count(); ++i) {
    rows.push_back(i + 1);
    checked.push_back(PlotUser3->item(i)->checkState() == Qt::Checked);
    names.push_back(PlotUser3->item(i)->text().toStdString());
  }
  // Uses the size of the picture last built, so the file has the same layout as the screen. Before
  // any picture exists, the smallest page that BuildRadar allows is taken.
  const QSize page = radarImage_.isNull() ? QSize(420, 400) : radarImage_.size();
  const bool byUser = MakeGraph_ByUser->isChecked();
  if (QFileInfo(path).suffix().toLower() == "svg") {
    const QSize size = scriv::radar::ChartsSize(static_cast<int>(rows.size()), byUser, page);
    QSvgGenerator svg;
    svg.setFileName(path);
    svg.setSize(size);
    svg.setViewBox(QRect(QPoint(0, 0), size));
    QPainter p;
    // An SVG is painted at the size from ChartsSize and does not use the scale, since vector
    // output has no fixed resolution.
    if (!p.begin(&svg)) return false;
    scriv::radar::PaintCharts(p, engine_, rows, checked, names, OverCharLine->value(), byUser,
                              CoeffNoPlot->isChecked(), size);
    return p.end();
  }
  const QImage image =
      scriv::radar::ChartsImage(engine_, rows, checked, names, OverCharLine->value(), byUser,
                                CoeffNoPlot->isChecked(), page, scale);
  // Any suffix other than png is written as BMP here; svg has already returned above.
  return image.save(path, QFileInfo(path).suffix().toLower() == "png" ? "PNG" : "BMP");
}

void TAnalyzeWnd::BuildRadar() {
  std::vector<int> rows;
  std::vector<bool> checked;
  std::vector<std::string> names;
  for (int i = 0; i < PlotUser3->count(); ++i) {
    rows.push_back(i + 1);
    checked.push_back(PlotUser3->item(i)->checkState() == Qt::Checked);
    names.push_back(PlotUser3->item(i)->text().toStdString());
  }
  // At least as large as one chart with its labels.
  const QSize page(std::max(420, RadarBox->viewport()->width()),
                   std::max(400, RadarBox->viewport()->height()));
  // The image is kept because SaveRadarPicture takes its page size from it.
  radarImage_ =
      scriv::radar::ChartsImage(engine_, rows, checked, names, OverCharLine->value(),
                                MakeGraph_ByUser->isChecked(), CoeffNoPlot->isChecked(), page);
  Image1->setPixmap(QPixmap::fromImage(radarImage_));
  // The scroll area does not resize its widget, so the label has to be given the new picture's
  // size here.
  Image1->resize(radarImage_.size());
}

// ---- The proof-reading text -----------------------------------------------------------------

void TAnalyzeWnd::ShowViewLine(int line) {
  // Lines are text blocks numbered from 0. A number outside the document gives an invalid block,
  // and the panel is cleared.
  const QTextBlock block = WordChk->document()->findBlockByNumber(line);
  ViewPanel->setText(block.isValid() ? block.text() : QString());
}

void TAnalyzeWnd::WordChkClick() { ShowViewLine(WordChk->textCursor().blockNumber()); }

void TAnalyzeWnd::Button6Click() {
  const int y = WordChk->textCursor().blockNumber();
  // The first line has no predecessor, so the cursor and the shown text stay where they are.
  if (y < 1) return;
  QTextCursor c(WordChk->document()->findBlockByNumber(y - 1));
  WordChk->setTextCursor(c);
  WordChk->ensureCursorVisible();
  ShowViewLine(y - 1);
}

void TAnalyzeWnd::Button7Click() {
  const int y = WordChk->textCursor().blockNumber();
  if (y + 1 >= WordChk->document()->blockCount()) return;
  QTextCursor c(WordChk->document()->findBlockByNumber(y + 1));
  WordChk->setTextCursor(c);
  WordChk->ensureCursorVisible();
  ShowViewLine(y + 1);
}

void TAnalyzeWnd::FontChange() {
  QFont f = FontName->currentFont();
  f.setPointSize(FontSize->value());
  ViewPanel->setFont(f);
}

// ---- Hand-made pair intervals ---------------------------------------------------------------

void TAnalyzeWnd::RefillPairTimes() {
  // Held for the whole refill, because the entries are string views into the play data and must
  // not outlive it. The list items get their own copies.
  const std::shared_ptr<const scriv::PlayData> data = CurrentPlayData();
  for (auto [list, items] : {std::pair{PairStart, data ? &data->PairStart : nullptr},
                             std::pair{PairEnd, data ? &data->PairEnd : nullptr}}) {
    const QSignalBlocker block(list);
    list->clear();
    // Without play data both lists end up empty, so no old times can be picked.
    if (!items) continue;
    // A string_view need not end in a null character, so its length is passed along.
    for (const std::string_view t : *items)
      list->addItem(QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size())));
  }
}

void TAnalyzeWnd::SelectPairTime(bool start, const std::string& timeText) {
  QListWidget* list = start ? PairStart : PairEnd;
  // Selects the first entry with exactly this text. When there is none, the present selection
  // stays.
  const auto found = list->findItems(QString::fromStdString(timeText), Qt::MatchExactly);
  if (!found.isEmpty()) list->setCurrentItem(found.front());
}

void TAnalyzeWnd::SetPairList(std::vector<std::string> items) {
  // Sorted before display and before the engine gets the list, so a row in TotalPairList is also
  // the index into the engine's items. StorePair and Button3Click depend on that. The order is
  // that of the text, not of the times.
  std::sort(items.begin(), items.end());
  const int current = TotalPairList->currentRow();
  TotalPairList->clear();
  for (const std::string& s : items) TotalPairList->addItem(QString::fromStdString(s));
  TotalPairList->setCurrentRow(std::min(current, TotalPairList->count() - 1));
  // The move leaves items unusable, so it has to come after the list has been filled from it.
  engine_.setTotalPairList(std::move(items));
  // Results computed with the old pairs no longer hold once the list changes.
  InvalidateCache();
}

void TAnalyzeWnd::TotalPairListClick() {
  QListWidgetItem* item = TotalPairList->currentItem();
  if (!item) return;
  // An item reads "start,end,1,3,". Its closing comma yields an empty fifth field, which fails
  // toInt below and is passed over.
  const QStringList fields = item->text().split(',');
  // Needs at least one field after the two times; shorter items leave the selection as it is.
  if (fields.size() <= 2) return;
  SelectPairTime(true, fields[0].toStdString());
  SelectPairTime(false, fields[1].toStdString());
  // The marks of the pair shown before must go first, or the two pairs would be mixed.
  for (int i = 0; i < PairList->count(); ++i) PairList->item(i)->setCheckState(Qt::Unchecked);
  for (int k = 2; k < fields.size(); ++k) {
    bool ok = false;
    const int n = fields[k].toInt(&ok);
    // Numbers count from 1, so n belongs to entry n - 1. Numbers beyond the present member list
    // are skipped.
    if (ok && n > 0 && n - 1 < PairList->count()) PairList->item(n - 1)->setCheckState(Qt::Checked);
  }
}

// Builds an item from the selected start, end and members, checks it against the registered ones,
// and then adds it or replaces the selected one. Any early return leaves the list unchanged.
void TAnalyzeWnd::StorePair(bool overwrite) {
  const int a = PairStart->currentRow(), b = PairEnd->currentRow();
  // Both times must be selected, and the start must stand at a lower list position than the end.
  // The comparison uses positions, not the time texts.
  if (a < 0 || b < 0 || a >= b) return;
  if (overwrite && !TotalPairList->currentItem()) return;
  std::string item = PairStart->currentItem()->text().toStdString() + "," +
                     PairEnd->currentItem()->text().toStdString() + ",";
  for (int i = 0; i < PairList->count(); ++i)
    if (PairList->item(i)->checkState() == Qt::Checked) item += std::to_string(i + 1) + ",";
  std::vector<std::string> items = engine_.totalPairList();
  const int replaced = overwrite ? TotalPairList->currentRow() : -1;
  // Overlap by list position against every registered item (but the one it replaces).
  for (int k = 0; k < static_cast<int>(items.size()); ++k) {
    // When overwriting, the old version of the item would nearly always overlap the new one, so it
    // is left out of the check.
    if (k == replaced) continue;
    const QStringList f = QString::fromStdString(items[static_cast<std::size_t>(k)]).split(',');
    if (f.size() < 2) continue;
    const auto s = PairStart->findItems(f[0], Qt::MatchExactly);
    const auto e = PairEnd->findItems(f[1], Qt::MatchExactly);
    // An item whose times are not in the present lists has no position to compare with and cannot
    // cause a warning.
    if (s.isEmpty() || e.isEmpty()) continue;
    const int sp = PairStart->row(s.front()), ep = PairEnd->row(e.front());
    // The intervals may touch but not cross. Against a registered 3 to 6, a new 6 to 9 passes
    // because 6 < 6 is false, while 5 to 8 is refused because 5 < 6 and 3 < 8.
    if (a < ep && sp < b) {
      prompt().message(kOverlapCaption, kOverlap, scriv::PromptIcon::Warning);
      return;
    }
  }
  if (overwrite)
    items[static_cast<std::size_t>(replaced)] = item;
  else
    items.push_back(item);
  SetPairList(std::move(items));
}

void TAnalyzeWnd::Button3Click() {
  const int row = TotalPairList->currentRow();
  if (row < 0) return;
  std::vector<std::string> items = engine_.totalPairList();
  if (row >= static_cast<int>(items.size())) return;
  // The row serves as the index because SetPairList keeps both lists in the same sorted order.
  items.erase(items.begin() + row);
  SetPairList(std::move(items));
  // The entry that followed the deleted one becomes selected, or the new last one when the end was
  // deleted. An empty list gives -1.
  TotalPairList->setCurrentRow(std::min(row, TotalPairList->count() - 1));
}

void TAnalyzeWnd::Go_StatClick() {
  if (showStatistics) showStatistics();
}

void TAnalyzeWnd::TAnalyzeListMouseDown(int row, int column) {
  if (running_ || scriptRunning_) return;  // the run's own table is not touched
  // Just the two leading columns of a filled member row take part; row 0 and free rows are
  // ignored.
  if (column > 1 || row < 1 || row >= engine_.rowCount() || engine_.cell(row, 0).empty()) return;
  // Swapping takes two presses. The first marks a row, the second on another row swaps the two. A
  // mark that no longer lies inside the table is replaced as if this were the first press.
  if (swapMark_ < 0 || swapMark_ >= engine_.rowCount()) {
    swapMark_ = row;
    return;
  }
  // A second press on the marked row keeps the mark and waits for a different row.
  if (swapMark_ == row) return;
  const int a = swapMark_, b = row;
  swapMark_ = -1;
  engine_.SwapMemberRows(a, b);
  // The two entries of PlotUser change places with their rows (checked states too).
  if (a - 1 < PlotUser->count() && b - 1 < PlotUser->count()) {
    QListWidgetItem* ia = PlotUser->item(a - 1);
    QListWidgetItem* ib = PlotUser->item(b - 1);
    // Both entries change one after the other, and no handler should see the state in between.
    const QSignalBlocker block(PlotUser);
    const Qt::CheckState sa = ia->checkState();
    ia->setCheckState(ib->checkState());
    ib->setCheckState(sa);
  }
  // The table is shown again from the engine after the swap. RefillMemberLists then renews the
  // names but keeps check marks by position, so the marks had to be exchanged before it.
  ShowGrid(TAnalyzeList, engine_.tableTexts());
  RefillMemberLists();
}

void TAnalyzeWnd::Button1Click() {
  const auto path = prompt().chooseSaveFile("", kSnapshotFilter, "");
  if (!path) return;
  std::string text;
  for (const std::string& line : engine_.snapshotLines()) text += line + "\r\n";
  try {
    // Encoding and writing both stand inside the try, so an exception from either ends up in the
    // error message instead of leaving the click handler.
    scriv::WriteFileAtomically(*path, scriv::EncodeCp932(text));
  } catch (const std::exception& e) {
    prompt().message(kErrorCaption, std::string(kCsvFailed) + "\n\n" + e.what(),
                     scriv::PromptIcon::Error);
  }
}

void TAnalyzeWnd::DebugVisibleClick() {
  // The notice comes before the page is shown, and it is repeated at each press of the button.
  prompt().message(kDebugNoticeCaption, kDebugNotice, scriv::PromptIcon::Information);
  ShowDebugPage(true);
}

// The panel beside the graph and the Debug tab are switched together, and debugShown_ records the
// state.
void TAnalyzeWnd::ShowDebugPage(bool on) {
  debugShown_ = on;
  DebugPanel->setVisible(on);
  PageControl1->setTabVisible(PageControl1->indexOf(DebugPage), on);
}

void TAnalyzeWnd::Button8Click() {
  if (all_.ScrivW) all_.ScrivW->AnalysisScreenCopy();
}

void TAnalyzeWnd::FontMenuClick(QWidget* control) {
  const QFont f = control->font();
  // The dialog starts from the control's present font. An empty result leaves that font in place.
  if (auto chosen = prompt().chooseFont({f.family().toStdString(), f.pointSize()}))
    control->setFont(QFont(QString::fromStdString(chosen->family), chosen->pointSize));
}

// ---- CSV export of the grids and chart pictures ---------------------------------------------

bool TAnalyzeWnd::ExportGrid(const std::string& path) const {
  std::vector<std::vector<std::string>> cells;
  const QWidget* page = PageControl1->currentWidget();
  // The result table sits inside a splitter that forms the page, so it is found as a descendant.
  // Matrix is itself the page, so a plain comparison is enough. The texts come from the engine and
  // not from the widgets' cells.
  if (page && page->isAncestorOf(TAnalyzeList))
    cells = engine_.tableTexts();
  else if (page == Matrix)
    cells = engine_.matrixTexts();
  try {
    scriv::WriteFileAtomically(path, scriv::EncodeCp932(GridCsv(cells)));
    return true;
  } catch (const std::exception&) {
    // The cause is dropped here; CSVE1Click turns false into its general failure message.
    return false;
  }
}

void TAnalyzeWnd::CSVE1Click() {
  const auto chosen = prompt().chooseSaveFile(kCsvCaption, kCsvFilter, kCsvDefault);
  if (!chosen) return;
  std::string path = *chosen;
  // The ending is added just when the name has none: "table" becomes "table.csv", while
  // "table.txt" stays as typed.
  if (QFileInfo(QString::fromStdString(path)).suffix().isEmpty()) path += ".csv";
  if (ExportGrid(path))
    prompt().message(kCsvCaption, kCsvDone, scriv::PromptIcon::Information);
  else
    prompt().message(kCsvCaption, kCsvFailed, scriv::PromptIcon::Error);
}

bool TAnalyzeWnd::SaveChartPicture(QChartView* view, const QString& path, int scale) const {
  return SaveChartFile(view, path, scale);
}
