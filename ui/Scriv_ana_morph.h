#pragma once
// The two sub-pages of the analysis window's "文章査読" page that hand the proof-reading
// sentences to the external Japanese analysers: "形態素解析" (ChaSen or JUMAN: the words of
// the chosen parts of speech highlighted) and "係り受け解析" (CaboCha or KNP: the dependency
// tree of one sentence). The analysis window mounts it with MountInto.
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QWidget>

#include <atomic>
#include <string>
#include <vector>

#include "analysis/morph_run.h"
#include "ui/scriv_window.h"

class ScrivWindows;

class TAnaMorph : public QObject {
  Q_OBJECT
 public:
  // The path edits are the analysis window's (the settings file binds them there); they move
  // onto these pages. status is the analysis window's status bar.
  TAnaMorph(ScrivWindows& all, QLineEdit* chasenPath, QLineEdit* cabochaPath, QStatusBar* status,
            QWidget* parent);
  ~TAnaMorph() override;

  // Adds the two sub-pages to the "文章査読" page's page control.
  void MountInto(QTabWidget* reviewPages);
  // The proof-reading sentences of the last analysis run (`WordChk`); fills `KakariMoto`.
  void SetSentences(const std::vector<std::string>& sentences);

  // Handlers.
  void SetChaPathClick();
  void SetJumanPathClick();
  void SetCabochaPathClick();
  void SetKNPpathClick();
  void Button9Click();      // "文章解析" of the morphological page
  void MorphListDblClick();
  void Button10Click();     // "文章解析" of the dependency page
  void KakariMotoDblClick();
  void I1Click();           // "個別文章で解析(&I)"
  void DownloadLabelClick(int tool);

  // The longest wait for a tool (tests shorten it).
  void SetToolBound(std::chrono::milliseconds bound) { run_.bound = bound; }
  bool running() const { return running_; }
  // Ends a tool that is running (closing the analysis window and quitting do it too).
  void Stop() { stop_ = true; }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 public:

  QWidget* MorphPage;
  QWidget* KakariPage;
  QLineEdit* ChasenPath;
  QLineEdit* CabochaPath;
  QPushButton* SetChaPath;
  QPushButton* SetJumanPath;
  QPushButton* SetCabochaPath;
  QPushButton* SetKNPpath;
  ClickLabel* Label29;
  ClickLabel* Label32;
  ClickLabel* Label31;
  ClickLabel* Label33;
  QPushButton* Button9;
  QPushButton* Button10;
  QTextEdit* Morph;
  QListWidget* MorphList;
  QListWidget* KakariMoto;
  QTextEdit* Kakariuke;
  QPlainTextEdit* Kakariuke2;

  // The download pages of ChaSen, JUMAN, CaboCha and KNP (settings).
  QString DownloadUrl[4];

 private:
  void RunMorph();
  void RunDependency(const std::string& sentence, bool single);
  void ShowMorphResult(const scriv::MorphResult& r);
  void ShowTree(QWidget* view, const std::vector<std::string>& lines);
  void FillPath(QLineEdit* edit, int tool);
  void SetStatus(const char* text);
  void UpdateControls();
  void AddFontMenu(QWidget* view, bool withSingle = false);
  // Runs work on a thread of its own and lets the window's events run until it ends.
  template <class F>
  auto Await(F work);

  ScrivWindows& all_;
  QStatusBar* status_;
  std::vector<std::string> sentences_;
  scriv::AnalyserRun run_;
  std::atomic<bool> stop_{false};
  bool running_ = false;
};
