#pragma once
// The recording options: marks written into the capture log during a recording (and relayed to
// linked receivers), and the comment rows every new recording keeps as header records.
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <memory>
#include <string>
#include <vector>

#include "link/recording_ops.h"
#include "net/net_env.h"
#include "ui/scriv_window.h"

class TRecOp : public ScrivWindow, private scriv::MarkHost {
  Q_OBJECT
 public:
  explicit TRecOp(ScrivWindows& all);
  ~TRecOp() override;

  // "今からマーク", "マーク解除", "１秒マーク", "５秒マーク" and the timer that ends a timed mark.
  // A linked receiver puts the received label into Message first (SetMessage).
  void Button1Click();
  void Button2Click() { Timer1Timer(); }
  void Button3Click();
  void Button4Click();
  void Timer1Timer();
  void SetMessage(const std::string& label);
  std::string MessageText() const;
  // Whether Message shows an open mark (aqua): the only mark state there is.
  bool MarkOpen() const { return markOpen_; }

  // The rows of RecComment, each "key=value", in order.
  std::vector<std::string> CommentRows() const;
  // Refills the pick lists of rows 1 and 2 (every showing of the window).
  void FillPickLists();
  // What recording control reads for the header records of a new recording and calls to show
  // the remote-start window; usable before this window exists (it then gives the defaults).
  static std::unique_ptr<scriv::RecordingOptionsHooks> MakeRecordingOptionsHooks(ScrivWindows& all);

  QLineEdit* Message;
  QPushButton* Button1;
  QPushButton* Button2;
  QPushButton* Button3;
  QPushButton* Button4;
  QTimer* Timer1;
  QTableWidget* RecComment;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  // MarkHost.
  void sendControl(const std::string& word) override;
  void recordDatagram(const std::string& source, int port, const std::string& text) override;
  int channelIndex() const override;
  void showMarkOpen(bool open) override;
  void setTimerInterval(int ms) override { Timer1->setInterval(ms); }
  void setTimerEnabled(bool on) override;

  scriv::RecordingMarks marks_{*this};
  bool markOpen_ = false;
};
