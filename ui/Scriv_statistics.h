#pragma once
// The statistics window: one typist across many logs. The selected logs of the data folder
// are loaded and analysed one after another on a thread of the window's own; each gives the
// typist's row of the collected table and a point of the graph.
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ui/scriv_window.h"

class QChartView;
class QLineSeries;

class TScriv_Stat : public ScrivWindow {
  Q_OBJECT
 public:
  explicit TScriv_Stat(ScrivWindows& all);
  ~TScriv_Stat() override;

  // ---- Handlers ----
  void FormShow();
  // Fills both file lists from the data folder (FormCreate and R1).
  void R1Click();
  // "集計開始": asks, then processes the files selected in FileListBox2, in list order.
  void Button1Click();
  // Stops the run after the file in progress (its analysis checks the stop often).
  void CancelButtonClick();
  bool running() const { return running_; }
  // How long closing the program waits for the run's thread.
  static constexpr std::chrono::milliseconds kJoinBound{3000};

  QListWidget* FileListBox1;
  QListWidget* FileListBox2;
  QComboBox* SelectInputter;
  QComboBox* PlotSel;
  QTableWidget* TAnalyzeList;
  QChartView* Chart1;
  QPushButton* Button1;
  QPushButton* CancelButton;
  QProgressBar* StatProgress;
  QStatusBar* StatusBar1;
  QMenu* PopupMenu1;
  QAction* R1;

 signals:
  // A run ended (all files done, or cancelled).
  void RunEnded();

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  void UpdateControls() override;
  void AddRow(const std::vector<std::string>& row);
  void FileDone(int done, int total, const std::string& name);
  void Finish(bool cancelled);

  // What a run's thread shares with the window: the window to report to (cleared when the
  // window goes) and whether the thread has ended.
  struct Channel {
    std::mutex mutex;
    std::condition_variable endedChanged;
    TScriv_Stat* owner = nullptr;
    bool ended = false;
    void Disown() {
      std::lock_guard lock(mutex);
      owner = nullptr;
    }
    void MarkEnded() {
      {
        std::lock_guard lock(mutex);
        ended = true;
      }
      endedChanged.notify_all();
    }
  };

  QLineSeries* series_ = nullptr;
  std::shared_ptr<Channel> channel_;
  bool running_ = false;
  unsigned generation_ = 0;  // reports of earlier runs are dropped
  std::jthread thread_;
};
