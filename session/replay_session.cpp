/*
 * Runs the replay as one unit: callers' requests become commands on the send driver, which touch
 * the engine, the loader and the play data between sends. A load or edit first moves to a private
 * copy if the current data are already published, then changes that copy. A load ends by swapping
 * the copy in as the new snapshot, which readers fetch under a separate small mutex. Send options
 * pass through one helper that fills in the session's own settings before they reach the engine.
 */
#include "session/replay_session.h"

#include <utility>

namespace scriv {

ReplaySession::ReplaySession(const LinkState& link, const TimeSource& clock)
    : link_(link), loader_(*data_, fwd_), engine_(*data_, sender_, clock) {
  EnsureColorTitles();
  WireLoader();
  // Data and snapshot start as the same object, so the first load or edit already works on a copy.
  // The driver comes last because it works on the finished engine.
  snapshot_ = data_;
  driver_ = std::make_unique<ReplayDriver>(engine_);
}

ReplaySession::~ReplaySession() { driver_.reset(); }

void ReplaySession::WireLoader() {
  ConnectLoaderToEngine(loader_, engine_);
  // The loader runs inside a command: the engine is the caller's own.
  loader_.hooks.stopReplay = [this] {
    if (engine_.playing()) engine_.Stop();
  };
}

void ReplaySession::setSender(DatagramSender* sender) {
  driver_->Command([&](ReplayEngine&) { sender_.target = sender; });
}

void ReplaySession::setEngineHooks(EngineHooks hooks) {
  driver_->Command([&](ReplayEngine& e) { e.hooks = std::move(hooks); });
}

void ReplaySession::setLoadHooks(LoadHooks hooks) {
  driver_->Command([&](ReplayEngine&) {
    loader_.hooks = std::move(hooks);
    // The assignment above replaced the session's own hooks along with the rest, so they are wired
    // again in the same command.
    WireLoader();
  });
}

// ---- Loading ----------------------------------------------------------------------------

void ReplaySession::EnsureColorTitles() {
  // Row 0 of ColorList holds the titles, whatever kept the list across loads.
  const ColorRow titles{"IP", "名前", "色番号"};
  auto& list = data_->ColorList;
  if (list.empty() || list.front().ip != titles.ip) list.insert(list.begin(), titles);
}

bool ReplaySession::Load(bool fromCaptureLog, const LoadOptions& options, Prompt* prompt) {
  const bool ok = driver_->Command([&](ReplayEngine&) {
    loader_.options = options;
    loader_.options.master = link_.sends();
    loader_.prompt = prompt;
    loader_.captureLog = captureLog_ ? captureLog_ : &emptyLog_;
    // Must come before the writes to data_ below, or readers holding the snapshot would see them.
    Detach(fromCaptureLog);
    // What only a load reads, kept for it (changing it earlier would copy the snapshot).
    if (allowWarningsAgain_) loader_.AllowLoadWarningsAgain();
    allowWarningsAgain_ = false;
    if (chosenTypist_) data_->SelectNameChosen = std::move(*chosenTypist_);
    // A moved-from optional still holds a value; without the reset the next load would apply an
    // emptied choice.
    chosenTypist_.reset();
    EnsureColorTitles();
    const bool loaded = loader_.LoadPlayData(fromCaptureLog);
    Publish();
    return loaded;
  });
  std::shared_ptr<const PlayData> published = snapshot();
  // Called after the command has returned, so the listener does not run under the send lock.
  if (loaded_) loaded_(published);
  return ok;
}

void ReplaySession::Detach(bool forLoadFromCaptureLog) {
  // After a load, the first edit finds both pointers equal and copies; a second edit finds them
  // different and reuses that copy.
  if (!data_ || data_.get() != snapshot().get()) return;  // not published: changed in place
  data_ = std::make_shared<PlayData>(forLoadFromCaptureLog ? PlayDataLoader::CarryOver(*data_)
                                                           : PlayData(*data_));
  // Engine and loader refer to the old object, which only the snapshot and its readers keep alive
  // from here, so both must move before the next publish.
  engine_.setData(*data_);
  loader_.setData(*data_);
}

void ReplaySession::Publish() {
  std::lock_guard lock(snapshotMutex_);
  snapshot_ = data_;
}

std::shared_ptr<const PlayData> ReplaySession::snapshot() const {
  std::lock_guard lock(snapshotMutex_);
  return snapshot_;
}

void ReplaySession::AllowLoadWarningsAgain() {
  driver_->Command([this](ReplayEngine&) { allowWarningsAgain_ = true; });
}

void ReplaySession::ChooseTypist(const std::string& source) {
  driver_->Command([&](ReplayEngine&) { chosenTypist_ = source; });
}

std::vector<ColorRow> ReplaySession::colorList() {
  return driver_->Read([this](ReplayEngine&) { return data_->ColorList; });
}

// ---- Send settings and replay -----------------------------------------------------------

SendOptions ReplaySession::Completed(SendOptions options) const {
  options.master = link_.sends();
  options.IgnoreAddGroup = ignoreAddGroup_;
  options.AdjustFinalPoint = adjustFinalPoint_;
  options.OverCharLine = overCharLine_;
  return options;
}

void ReplaySession::ApplyOptions(SendOptions options) {
  const SendOptions completed = Completed(std::move(options));
  driver_->Command([&](ReplayEngine& e) { e.options = completed; });
}

void ReplaySession::Play(SendOptions options) {
  const SendOptions completed = Completed(std::move(options));
  driver_->Command([&](ReplayEngine& e) {
    e.options = completed;
    // While playing, the new options still take effect; only the start is skipped.
    if (!e.playing()) e.Play();
  });
}

std::int64_t ReplaySession::PlayFrom(int seconds, SendOptions options) {
  const SendOptions completed = Completed(std::move(options));
  return driver_->Command([&](ReplayEngine& e) {
    e.options = completed;
    if (!e.playing()) {
      e.ResetPlayPos(seconds);
      e.Play();
    }
    // If a replay was already running, `seconds` is ignored and this is that replay's start.
    return e.clockStart();
  });
}

void ReplaySession::Stop() {
  driver_->Command([](ReplayEngine& e) {
    if (e.playing()) e.Stop();
  });
}

bool ReplaySession::playing() { return driver_->playing(); }

int ReplaySession::playPos() {
  return driver_->Read([](ReplayEngine& e) { return e.playPos(); });
}

void ReplaySession::SetPlayPos(int seconds) {
  driver_->Command([seconds](ReplayEngine& e) { e.SetPlayPos(seconds); });
}

void ReplaySession::SetSpeed(int percent) {
  driver_->Command([percent](ReplayEngine& e) { e.SetSpeed(percent); });
}

std::optional<std::string> ReplaySession::NextViewTextWhileStopped() {
  return driver_->Command([](ReplayEngine& e) -> std::optional<std::string> {
    // Checked in the same command as the take, so no other command can start the replay in
    // between.
    if (e.playing()) return std::nullopt;
    return e.TakeNextViewText();
  });
}

LatenessStats ReplaySession::latenessStats() {
  return driver_->Read([](ReplayEngine& e) { return e.latenessStats(); });
}

}  // namespace scriv
