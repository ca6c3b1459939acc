#pragma once
// The analysis window: per-typist results, their charts and options.
#include <QCheckBox>
#include <QLineEdit>
#include <QSpinBox>

#include "ui/scriv_window.h"

class TAnalyzeWnd : public ScrivWindow {
  Q_OBJECT
 public:
  explicit TAnalyzeWnd(ScrivWindows& all);

  // Whether the next run may reuse the stored result.
  bool reuseResult() const { return reuseResult_; }
  void ClearReuseResult() { reuseResult_ = false; }

  void UpdateControls() override;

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

 private:
  bool reuseResult_ = false;
};
