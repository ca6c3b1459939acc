#pragma once
// IP forwarding: the mapping of source addresses in the data to the addresses sent now. The
// lists themselves belong to the replay session (ReplaySession::forwarding()); this window
// shows and edits them.
#include <QCheckBox>
#include <QPushButton>
#include <QTableWidget>

#include "ui/scriv_window.h"

namespace scriv {
struct ForwardingLists;
}

class TScv_Fwd : public ScrivWindow {
  Q_OBJECT
 public:
  explicit TScv_Fwd(ScrivWindows& all);

  void EnabledFwdClick();
  void ListLockClick();
  void Button1Click();

  // Shows the lists' rows with their pick lists (after a load and after "クリア").
  void ShowLists();
  // Takes the values typed or picked in FwdList into the lists (before a load).
  void TakeEdits();

  QTableWidget* FwdList;
  QCheckBox* EnabledFwd;
  QCheckBox* ListLock;
  QPushButton* Button1;

 private:
  const scriv::ForwardingLists& Lists() const;
};
