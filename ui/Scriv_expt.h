#pragma once
// The export window: the formats of the play data list (CAP, three CSVs, Lua, the spreadsheet)
// and the batch HTML report of a folder of logs; its dialogs and progress page also serve the
// Lua host's SaveDialog, OpenDialog and ProgressDlg.
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <memory>
#include <string>

#include "ui/scriv_window.h"

class TScriv_Export : public ScrivWindow {
  Q_OBJECT
 public:
  explicit TScriv_Export(ScrivWindows& all);
  ~TScriv_Export() override;

  // "開始": runs the selected format; every format ends by hiding the window. While a script
  // or a batch runs, the button stops it.
  void Button1Click();
  // "中止" on the state page: stops the running script or batch.
  void CancelButtonClick() { stopRequested_ = true; }
  // Fills the entries from 7 on with the .lua files of the start folder.
  void FormCreate();
  // Set when a batch conversion starts; nothing clears it (the loader then shows no warnings).
  bool batchStarted() const { return batchStarted_; }
  bool running() const { return running_; }
  // The Lua host's program-wide state text.
  std::string& stateText() { return stateText_; }

  // The progress page as ProgressDlg drives it.
  void ShowProgress(const QString& text, int percent);

  QStackedWidget* PageControl1;
  QWidget* Command;
  QWidget* State;
  QLabel* Label1;
  QComboBox* ComboBox1;
  QPushButton* Button1;
  QLabel* NowState;
  QProgressBar* ProgressBar1;
  QPushButton* CancelButton;

 private:
  void ExportFile(int format);
  void ExportXlsx();
  void RunLua(const std::string& path, bool listed);
  void ExportHtml();
  void Finish();

  std::string stateText_;
  bool batchStarted_ = false;
  bool running_ = false;
  bool stopRequested_ = false;
};
