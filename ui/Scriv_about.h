#pragma once
// The about box: the version lines, the engines' versions, and the error list's button "D".
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>

#include <string>

#include "ui/scriv_window.h"

class TForm2 : public ScrivWindow {
  Q_OBJECT
 public:
  explicit TForm2(ScrivWindows& all);

  // The version information of the program: the product and file versions, empty where the
  // build has none (shown as "-").
  struct BuildVersion {
    std::string product;
    std::string file;
  };
  static BuildVersion FromBuild();
  // What FormShow reads (tests give a build without version information).
  void SetBuildVersion(BuildVersion v) { version_ = std::move(v); }

  void FormShow();
  void DebugBtnClick();
  void Link1Click();
  void Link2Click();
  void BadgeClick();

  QLabel* ProductName;
  QLabel* SubTitle;
  QLabel* ViewVersion;
  QTextEdit* RichEdit1;
  QPlainTextEdit* LoadVer;
  QPushButton* DebugBtn;
  ClickLabel* Link1;
  ClickLabel* Link2;
  ClickLabel* Badge;

  // The web page and the mail address of the two link labels.
  QString WebPage;
  QString MailAddress;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  BuildVersion version_;
};
