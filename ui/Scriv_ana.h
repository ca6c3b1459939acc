#pragma once
// The analysis window: per-typist results, their charts and options.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>

#include <memory>

#include "analysis/analysis_engine.h"
#include "ui/scriv_window.h"

namespace scriv {
class AnalysisWorker;
struct PlayData;
}  // namespace scriv

class TAnaMorph;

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
  // Cancels a run in progress; the shown result stays as it was before the run.
  void CancelButtonClick();
  bool running() const { return running_; }
  void FormShow();
  void CountWordSenseClick() { InvalidateCache(); }
  void NameStayClick();
  void ThresholdChange() { InvalidateCache(); }

  // The analysis options as the controls hold them.
  scriv::AnalysisOptions CurrentOptions() const;
  const scriv::AnalysisEngine& engine() const { return engine_; }
  QString StatusText() const { return StatusBar1->currentMessage(); }

  void UpdateControls() override;

  QTabWidget* PageControl1;
  QTableWidget* TAnalyzeList;
  QTableWidget* Matrix;
  QPushButton* TntButton1;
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
  QTabWidget* PageControl2;  // the sub-pages of "文章査読"
  TAnaMorph* AnaMorph;       // its "形態素解析" and "係り受け解析" pages

 signals:
  // A run ended: its result is shown, or it was cancelled.
  void RunEnded();

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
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

  scriv::AnalysisEngine engine_;  // the shown result; a run works on a copy of it
  std::shared_ptr<const scriv::PlayData> playData_;  // the loaded snapshot the runs read
  bool running_ = false;
  // The cache was invalidated while a run worked on the engine it started from.
  bool invalidatedDuringRun_ = false;
  std::unique_ptr<scriv::AnalysisWorker> worker_;  // last: its runs end before the rest goes
};
