#pragma once
// The linked-operation state of this instance: whether it holds the master role and whether
// linking is switched on. The one owner of both: the windows, the replay, the recorder and the
// linked receiver read and change them here, and the main window's label shows them.
#include <atomic>
#include <functional>
#include <string>

#include "link/control_receiver.h"

namespace scriv {

class LinkState : public LinkRole {
 public:
  bool master() const { return master_.load(); }
  bool linking() const { return linking_.load(); }
  // Both notify the change listener when the value changes.
  void setMaster(bool on);
  void setLinking(bool on);

  // Called on the thread that made the change, after a change of either value.
  void setChangeListener(std::function<void()> listener) { changed_ = std::move(listener); }
  // Where the master's command words go (the control port); none: they are dropped.
  void setBroadcaster(std::function<void(const std::string&)> broadcaster) {
    broadcaster_ = std::move(broadcaster);
  }

  // "制御マスター機になる": "go_Slave" goes out whatever the role and the switch, then this
  // instance takes the master role.
  void BecomeMaster();

  // LinkHooks, for the recorder's participation and recording control.
  bool isMaster() const override { return master(); }
  bool linkingEnabled() const override { return linking(); }
  // Sends the word while this instance is master and no received word is being run.
  void broadcastControl(const std::string& word) override;

  // LinkRole, for the linked receiver.
  void takeReceiverRole() override { setMaster(false); }
  void muteBroadcasts() override { ++muted_; }
  void unmuteBroadcasts() override { --muted_; }
  bool muted() const { return muted_.load() > 0; }
  // Whether a word sent now goes out: master, and not running a received word. Engines that
  // send later (the replay's queued words) take this when they start.
  bool sends() const { return master() && !muted(); }

 private:
  std::atomic<bool> master_{false};
  std::atomic<bool> linking_{false};
  std::atomic<int> muted_{0};
  std::function<void()> changed_;
  std::function<void(const std::string&)> broadcaster_;
};

}  // namespace scriv
