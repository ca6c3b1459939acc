#include "adapters/replay_bridge.h"

#include "replay/replay_engine.h"
#include "session/replay_session.h"

namespace scriv {

ReplayBridge::ReplayBridge(ReplaySession& session, QObject* parent)
    : QObject(parent), session_(session) {
  // The hooks run on the send thread (under the engine's lock) or inside a command on the
  // window thread; either way the signals go out later, on this object's thread.
  EngineHooks h;
  h.errorLine = [this](const std::string& line) { Queue([this, t = line] { emit errorLine(t); }); };
  h.sendControl = [this](const std::string& word) {
    Queue([this, t = word] { emit controlWord(t); });
  };
  h.setStatus = [this](const std::string& s) { Queue([this, t = s] { emit statusChanged(t); }); };
  h.setNextViewData = [this](const std::string& s) {
    Queue([this, t = s] { emit nextViewTextChanged(t); });
  };
  h.setPlayTime = [this](const std::string& s) {
    // Called under the engine's lock: the position read here is the one the text shows.
    const int seconds = session_.Read([](ReplayEngine& e) { return e.playPos(); });
    Queue([this, t = s, seconds] { emit positionChanged(t, seconds); });
  };
  h.playingChanged = [this](bool on) { Queue([this, on] { emit playingChanged(on); }); };
  h.startVoice = [this] { Queue([this] { emit voiceStartRequested(); }); };
  h.stopVoice = [this] { Queue([this] { emit voiceStopRequested(); }); };
  h.userStopLogged = [this] { Queue([this] { emit userStopped(); }); };
  h.timerCaution = [this] { Queue([this] { emit negativeReplayTime(); }); };
  h.timelineSync = [this](double cur) { Queue([this, cur] { emit timelineSynced(cur); }); };
  h.selectInputLine = [this](std::size_t row) {
    Queue([this, r = static_cast<int>(row)] { emit inputLineSelected(r); });
  };
  h.selectTimeRow = [this](std::size_t row) {
    Queue([this, r = static_cast<int>(row)] { emit timeRowSelected(r); });
  };
  h.setMonitorRow = [this](const std::string& key, const std::string& text) {
    if (!pendingMonitorRemoval_.empty() && pendingMonitorRemoval_ != key)
      Queue([this, from = pendingMonitorRemoval_, to = key] { emit monitorRowRenamed(from, to); });
    pendingMonitorRemoval_.clear();
    Queue([this, k = key, t = text] { emit monitorRowSet(k, t); });
  };
  h.removeMonitorRow = [this](const std::string& key) { pendingMonitorRemoval_ = key; };
  h.showBalloon = [this](const std::string& text) {
    Queue([this, t = text] { emit balloonShown(t); });
  };
  session_.setEngineHooks(std::move(h));
  session_.setLoadedListener(
      [this](const std::shared_ptr<const PlayData>&) { Queue([this] { emit loadFinished(); }); });
}

void ReplayBridge::SetIgnoreAddGroup(bool on) {
  session_.setIgnoreAddGroup(on);
  emit ignoreAddGroupChanged(on);
}

}  // namespace scriv
