#pragma once
// The analysis window: per-typist results, their charts and options.
#include <QCheckBox>
#include <QComboBox>
#include <QFontComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QSlider>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analysis/analysis_engine.h"
#include "ui/scriv_window.h"

namespace scriv {
class AnalysisWorker;
struct PlayData;
struct PlotPoint;
}  // namespace scriv
class QChart;
class QChartView;
class QDateTimeAxis;
class QValueAxis;
class QXYSeries;
class QBarSeries;
class QBarSet;
class QTimer;

class TAnaMorph;
class AnaLuaWindows;

class TAnalyzeWnd : public ScrivWindow {
  Q_OBJECT
 public:
  explicit TAnalyzeWnd(ScrivWindows& all);
  ~TAnalyzeWnd() override;

  // The play data list the run reads: the Replay window's, set when it owns one. Without it a
  // run reads an empty list.
  void SetPlayData(std::shared_ptr<const scriv::PlayData> data) { playData_ = std::move(data); }
  // Every load of the play data list (called as it starts): a run in progress is cancelled and
  // the stored pair intervals are no longer valid.
  void PlayDataLoaded();
  // Settings loaded at start-up (the main window's settings step).
  void ClearReuseResult() { InvalidateCache(); }
  bool reuseResult() const { return engine_.cacheValid(); }

  // Starts RunAnalysis over the play data list on the worker thread; also the linked command
  // "go_Analyze". One run at a time: a start during a run is ignored. The result replaces
  // the shown one when the run finishes (RunEnded follows).
  void TntButton1Click();
  // Cancels a run in progress; the shown result stays as it was before the run. During a
  // script's run: stops the script (its results so far stay).
  void CancelButtonClick();
  bool running() const { return running_; }

  // "拡張解析": runs the Analyze function of a Lua script on the window thread over the play
  // data, into the result table, the matrices and the graph. withDialog: the script is chosen
  // in the open dialog first (cancelled: nothing runs); without it the script set by
  // SetScriptFile runs (the linked words "go_AnalyzeEx", "go_Analyze," and "go_AnalyzeEx,").
  // Nothing starts while a run or a script runs.
  void Button2Click(bool withDialog = true);
  void SetScriptFile(const std::string& path) { scriptFile_ = path; }
  const std::string& scriptFile() const { return scriptFile_; }
  bool scriptRunning() const { return scriptRunning_; }
  void FormShow();
  void CountWordSenseClick() { InvalidateCache(); }
  void NameStayClick();
  void ThresholdChange() { InvalidateCache(); }

  // The analysis options as the controls hold them.
  scriv::AnalysisOptions CurrentOptions() const;
  const scriv::AnalysisEngine& engine() const { return engine_; }
  QString StatusText() const { return StatusBar1->currentMessage(); }

  void UpdateControls() override;

  // ---- Wiring (ScrivWindows sets these) ----
  // Moves the replay to whole seconds (the seek rule follows) and the timeline view with it.
  std::function<void(int seconds)> seekReplay;
  // Whether the Replay window is playing (chart clicks do nothing then).
  std::function<bool()> replayPlaying;
  // Shows the moments behind a histogram bar in the time selection window: the bar's time list
  // ("row/seconds," for every entry) and the clicked series' tag (its member row - 1).
  std::function<void(const std::string& timeList, int seriesTag)> showTimes;
  // Shows the statistics window (Go_Stat).
  std::function<void()> showStatistics;
  // Draws a diagnostic span of the run on the timeline view (DebugList's choice): time span
  // t1..t2 in member row (0: a pair interval, above the first lane).
  std::function<void(double t1, double t2, int row)> drawSpan;

  // The statistics window's start: a run is cancelled and the shown result cleared to the
  // titles (options and the registered pair list stay).
  void ClearForStatistics();

  // ---- Pages ----
  // Adds a sub-page to "文章査読" (the morphological analysers' pages mount here).
  int AddReviewPage(QWidget* page, const QString& title);
  // The member rows of the result table as the timeline view's fixed lanes (NameStay).
  std::optional<std::vector<std::pair<std::string, std::string>>> FixedMembers() const;
  // Selects the time text in PairStart (start) or PairEnd (the timeline view's click).
  void SelectPairTime(bool start, const std::string& timeText);

  // ---- Handlers of the pages ----
  void InitPlot();
  void AddChartPoint(bool reset, bool withMean, int member, double x, double y);
  void Chart1ClickSeries(double x);
  void Chart2ClickSeries(int bucket, int memberRow);
  void CSVE1Click();
  // Writes the grid of the page shown (result table or matrix; else nothing) to path as CSV
  // in code page 932. Returns false when it could not be written.
  bool ExportGrid(const std::string& path) const;
  void WordChkClick();
  void Button6Click();
  void Button7Click();
  void FontChange();
  void TotalPairListClick();
  void Button5Click() { StorePair(false); }
  void Button4Click() { StorePair(true); }
  void Button3Click();
  void Go_StatClick();
  // A click on the result table (also on the matrix, at the same place of the table): a click
  // on the address or name of a member row marks it, the next one on another member row swaps
  // the two rows (cells, member lists, the analysis cache's member numbers).
  void TAnalyzeListMouseDown(int row, int column);
  int swapMark() const { return swapMark_; }
  // "解析状況を保存": the snapshot table of the last run as text lines.
  void Button1Click();
  // "Op": after its notice, the debug panel and the "Debug" page with the calculation memo.
  void DebugVisibleClick();
  bool debugShown() const { return debugShown_; }
  // "画面写し": the display capture takes the screen with this window's review page.
  void Button8Click();
  // "フォントの変更(&F)" of a control: the font dialog for it.
  void FontMenuClick(QWidget* control);
  // Rebuilds the histogram and the radar pictures from the shown result.
  void BuildHistogram();
  void BuildRadar();
  // The radar picture as shown (the HTML report draws its own per member).
  const QImage& radarImage() const { return radarImage_; }
  // Refills the member lists from the result table, keeping the checked states.
  void RefillMemberLists();
  // Fills PairStart and PairEnd from the play data's candidate times.
  void RefillPairTimes();
  // The points of the live graph so far (series title -> points), for checks and saving.
  QChart* graph() const;
  QChart* histogram() const;
  // Saves a chart as a picture (PNG, SVG or else bitmap, by the extension); the histogram and
  // the radar at print resolution (scale 3).
  bool SaveChartPicture(QChartView* view, const QString& path, int scale) const;
  // The radar picture as shown, scale times its pixels (PNG, bitmap) or as SVG.
  bool SaveRadarPicture(const QString& path, int scale) const;

  QListWidget* PlotUser;
  QListWidget* PlotUser2;
  QListWidget* PlotUser3;
  QListWidget* ViewColList;
  QComboBox* PlotSel;
  QCheckBox* UseDiff;
  QListWidget* DebugList;  // on DebugPanel: the diagnostic spans drawn on the timeline view
  QChartView* Chart1;
  QChartView* Chart2;
  QLabel* ChartHint;
  QTabWidget* PageControl2;
  QPlainTextEdit* WordChk;
  QLabel* ViewPanel;
  QFontComboBox* FontName;
  QSlider* FontSize;
  QPushButton* Button6;
  QPushButton* Button7;
  QScrollArea* RadarBox;
  QLabel* Image1;
  QCheckBox* CoeffNoPlot;
  QPlainTextEdit* Memo1;
  QCheckBox* InputPartner;
  QListWidget* TotalPairList;
  QListWidget* PairStart;
  QListWidget* PairEnd;
  QListWidget* PairList;
  QPushButton* Button4;
  QPushButton* Button5;
  QPushButton* Button3;
  QPushButton* Go_Stat;
  QPushButton* Button8;       // "画面写し"
  QPushButton* DebugVisible;  // "Op"
  QWidget* DebugPanel;        // hidden until DebugVisibleClick
  QPushButton* Button1;       // "解析状況を保存" (on DebugPanel)
  QWidget* DebugPage;         // the "Debug" page (hidden until DebugVisibleClick)
  QPlainTextEdit* CalcList;
  QPlainTextEdit* Explanation;

  QTabWidget* PageControl1;
  QTableWidget* TAnalyzeList;
  QTableWidget* Matrix;
  QPushButton* TntButton1;
  QPushButton* Button2;  // "拡張解析"
  QPushButton* CancelButton;
  QStatusBar* StatusBar1;
  QProgressBar* AnalyzeProgress;
  QSpinBox* v_LowerTime;
  QSpinBox* v_DisabledTime;
  QSpinBox* v_DisabledCal;
  QSpinBox* v_InputUpLimit;
  QComboBox* MatrixSelect;
  QComboBox* SelMethod2;
  QCheckBox* NameStay;
  QCheckBox* TotalCalInput;
  QSpinBox* OverCharLine;
  QLineEdit* ChasenPath;
  QLineEdit* CabochaPath;
  QCheckBox* TimePlotMode;
  QCheckBox* PlotEnabled;
  QCheckBox* MakeGraph_ByUser;
  QCheckBox* BarProtEnable;
  QCheckBox* UseCollisionCheck;
  QCheckBox* CountWordSense;
  TAnaMorph* AnaMorph;  // the "形態素解析" and "係り受け解析" sub-pages of "文章査読"

 signals:
  // A run ended: its result is shown, or it was cancelled.
  void RunEnded();

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  friend class AnaLuaWindows;
  // The script's CellTitle: MatrixSelect and PlotSel take the titles of columns 2.. of the
  // result table again, keeping their selected index.
  void ScriptTitlesChanged();
  // The play data the run reads, as an immutable snapshot taken on the window thread: today a
  // copy of the Replay window's play data list; the replay session's published snapshot once
  // there is one.
  std::shared_ptr<const scriv::PlayData> CurrentPlayData() const;
  void InvalidateCache();
  void RunFinished(std::shared_ptr<scriv::AnalysisEngine> result);
  void RunCancelled();
  void RunFailed();
  void SetStatus(const std::string& text);
  void ShowGrid(QTableWidget* grid, const std::vector<std::vector<std::string>>& cells);
  void ShowTitles();
  void BuildPages();
  void PlotPoints(const std::vector<scriv::PlotPoint>& points);
  void AddLazySeries(int member);
  void QueueChartPoint(bool reset, bool withMean, int member, double x, double y);
  void FlushChartPoints();
  void AppendChartPoints();
  void Bound(double x, double y);
  void NameLazySeries();
  void ShowResultPages();
  void ShowViewLine(int line);
  void StorePair(bool overwrite);
  void SetPairList(std::vector<std::string> items);
  // Checked rows (as member rows) of a member list; all rows when none is checked and
  // allWhenNone.
  std::vector<int> CheckedRows(const QListWidget* list, bool allWhenNone) const;

  scriv::AnalysisEngine engine_;  // the shown result; a run works on a copy of it
  std::shared_ptr<const scriv::PlayData> playData_;  // the loaded snapshot the runs read
  bool running_ = false;
  // The cache was invalidated while a run worked on the engine it started from.
  bool invalidatedDuringRun_ = false;
  // The live graph: running sum, point counter and previous value of AddChartPoint.
  double plotSum_ = 0;
  int plotCount_ = 0;
  double plotPrev_ = 0;
  std::vector<int> plotRows_;                  // the member rows plotted, in series order
  std::vector<QXYSeries*> plotSeries_;         // one per plotted member, or 瞬時 and 平均
  std::vector<QBarSet*> plotBars_;             // with BarProtEnable: the bar sets instead
  bool plotLazy_ = false;                      // no member list yet: series follow the members met
  std::vector<QList<QPointF>> pendingPoints_;  // per series, not yet appended
  std::vector<QList<qreal>> pendingBars_;
  // The live graph's refresh during a run: at least this pause between two changes, and at
  // least kPlotCostFactor times what the last change cost (its points' layout and paint).
  static constexpr int kPlotRefreshMs = 250;
  static constexpr int kPlotRefreshMaxMs = 3000;
  static constexpr double kPlotCostFactor = 20;
  double plotFlushMs_ = 0;  // the last change's layout time
  QTimer* plotTimer_ = nullptr;
  bool plotAny_ = false;  // the bounds of the points so far
  double plotX0_ = 0, plotX1_ = 0, plotY0_ = 0, plotY1_ = 0;
  QImage radarImage_;
  std::string scriptFile_;  // OpenDialog1's file name: the script "拡張解析" runs
  bool scriptRunning_ = false;
  bool scriptStop_ = false;  // the stop asked for the running script
  int swapMark_ = -1;        // the member row marked by TAnalyzeListMouseDown
  bool debugShown_ = false;
  void ShowDebugPage(bool on);
  std::unique_ptr<scriv::AnalysisWorker> worker_;  // last: its runs end before the rest goes
};
