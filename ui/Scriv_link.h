#pragma once
// Linked operation in the windows: the control port's datagrams reach the linked receiver,
// whose words run the windows' own handlers on the main thread; the master's words leave
// through the main window's control endpoint.
#include <memory>

class ScrivWindows;

namespace scriv {
class ControlReceiver;
}  // namespace scriv

class LinkWiring {
 public:
  explicit LinkWiring(ScrivWindows& all);
  ~LinkWiring();
  LinkWiring(const LinkWiring&) = delete;
  LinkWiring& operator=(const LinkWiring&) = delete;

  scriv::ControlReceiver& receiver();
  // Runs the words that wait now (the event loop does this by itself).
  void RunWaitingWords();

 private:
  class Actions;
  ScrivWindows& all_;
  std::unique_ptr<Actions> actions_;
  std::unique_ptr<scriv::ControlReceiver> receiver_;
  bool runScheduled_ = false;
};
