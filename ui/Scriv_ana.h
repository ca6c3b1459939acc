#pragma once
// The analysis window: per-typist results, their charts and options.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>

#include "analysis/analysis_engine.h"
#include "ui/scriv_window.h"

namespace scriv {
struct PlayData;
}

class TAnalyzeWnd : public ScrivWindow {
  Q_OBJECT
 public:
  explicit TAnalyzeWnd(ScrivWindows& all);

  // The play data list the run reads: the Replay window's, set when it owns one. Without it a
  // run reads an empty list.
  void SetPlayData(scriv::PlayData* data) { playData_ = data; }
  // Every load of the play data list: the stored pair intervals are no longer valid.
  void PlayDataLoaded() { engine_.InvalidateCache(); }
  // Settings loaded at start-up (the main window's settings step).
  void ClearReuseResult() { engine_.InvalidateCache(); }
  bool reuseResult() const { return engine_.cacheValid(); }

  // RunAnalysis over the play data list; also the linked command "go_Analyze".
  void TntButton1Click();
  void FormShow();
  void CountWordSenseClick() { engine_.InvalidateCache(); }
  void NameStayClick();
  void ThresholdChange() { engine_.InvalidateCache(); }

  // The analysis options as the controls hold them.
  scriv::AnalysisOptions CurrentOptions() const;
  const scriv::AnalysisEngine& engine() const { return engine_; }
  QString StatusText() const { return StatusBar1->currentMessage(); }

  void UpdateControls() override;

  QTabWidget* PageControl1;
  QTableWidget* TAnalyzeList;
  QTableWidget* Matrix;
  QPushButton* TntButton1;
  QStatusBar* StatusBar1;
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

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void SetStatus(const std::string& text);
  void ShowGrid(QTableWidget* grid, const std::vector<std::vector<std::string>>& cells);
  void ShowTitles();

  scriv::AnalysisEngine engine_;
  scriv::PlayData* playData_ = nullptr;
  bool running_ = false;
};
