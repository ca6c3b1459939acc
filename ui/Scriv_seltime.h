#pragma once
// The time selection behind one bar of the analysis histogram: the moments of the bar, and the
// choice of one moves the replay position there.
#include <QListWidget>
#include <QPushButton>
#include <functional>
#include <string>

#include "ui/scriv_window.h"

class TSelTimeWnd : public ScrivWindow {
  Q_OBJECT
 public:
  explicit TSelTimeWnd(ScrivWindows& all);

  // The analysis window's histogram click: fills TimeTable from the clicked bar's time list
  // ("row/seconds," items) for the series with this tag (the member's 0-based position in the
  // histogram) and shows the window; nothing while a replay plays. Apply keeps its state.
  void ShowTimes(const std::string& timeList, int seriesTag);

  void ApplyClick();
  void TimeTableClick();
  void CancelClick();

  // The timeline view's scroll bar follows a chosen time (its position in seconds); set by the
  // window that owns the view.
  std::function<void(int seconds)> scrollTimeline;

  QListWidget* TimeTable;
  QPushButton* Apply;
  QPushButton* Cancel;
};
