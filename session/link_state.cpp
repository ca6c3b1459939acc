#include "session/link_state.h"

namespace scriv {

void LinkState::setMaster(bool on) {
  if (master_.exchange(on) != on && changed_) changed_();
}

void LinkState::setLinking(bool on) {
  if (linking_.exchange(on) != on && changed_) changed_();
}

void LinkState::BecomeMaster() {
  if (broadcaster_ && !muted()) broadcaster_("go_Slave");
  setMaster(true);
}

void LinkState::broadcastControl(const std::string& word) {
  if (master() && !muted() && broadcaster_) broadcaster_(word);
}

}  // namespace scriv
