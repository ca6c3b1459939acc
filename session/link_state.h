#pragma once
// The linked-operation state of this instance: whether it holds the master role and whether
// linking is switched on. The one owner of both: the windows, the replay and the recorder read
// them here, and the main window's label shows them.
#include <atomic>
#include <functional>
#include <string>

#include "net/net_env.h"

namespace scriv {

class LinkState : public LinkHooks {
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

  // LinkHooks, for the recorder's participation and recording control.
  bool isMaster() const override { return master(); }
  bool linkingEnabled() const override { return linking(); }
  // Sends the word while this instance is master.
  void broadcastControl(const std::string& word) override;

 private:
  std::atomic<bool> master_{false};
  std::atomic<bool> linking_{false};
  std::function<void()> changed_;
  std::function<void(const std::string&)> broadcaster_;
};

}  // namespace scriv
