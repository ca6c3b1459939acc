#pragma once
// The replay, assembled once for the Replay window and for scrivlog-cli: the play data, the IP
// forwarding lists, the loader, the send engine and its send thread. The position lives in the
// engine. Every finished load (and every failed one: what was loaded stays) is published as an
// immutable snapshot of the play data that readers on any thread keep as long as they need.
// Publishing copies nothing: the snapshot is the data the load built. The next change works on
// a copy (a load from the capture log copies only the little it reads of the old data).
//
// Commands run between sends under the send thread's lock (replay/replay_driver.h); the
// engine's hooks run on whichever thread holds it, the loader's on the thread that loads.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/capture_log.h"
#include "core/datagram_sender.h"
#include "core/line_store.h"
#include "replay/forwarding.h"
#include "replay/play_data.h"
#include "replay/replay_driver.h"
#include "replay/replay_engine.h"
#include "session/link_state.h"

namespace scriv {

class Prompt;

class ReplaySession {
 public:
  // link gives the master role to the send and load options; it outlives the session.
  explicit ReplaySession(const LinkState& link, const TimeSource& clock = SteadyTimeSource());
  ~ReplaySession();  // stops the send thread before the data it reads go
  ReplaySession(const ReplaySession&) = delete;
  ReplaySession& operator=(const ReplaySession&) = delete;

  // ---- Wiring (before the first command) ----
  // The socket every replayed datagram goes through; null fails every send (each is logged).
  void setSender(DatagramSender* sender);
  // The capture log a load from the capture log reads; null reads an empty one.
  void setCaptureLog(const LineStore* log) { captureLog_ = log; }
  // The engine's hooks (displays, errors). Set before the first command.
  void setEngineHooks(EngineHooks hooks);
  // The loader's hooks. The position and stop hooks are the session's own and are kept.
  void setLoadHooks(LoadHooks hooks);
  // Called on the loading thread after every load with the snapshot just published.
  void setLoadedListener(std::function<void(const std::shared_ptr<const PlayData>&)> listener) {
    loaded_ = std::move(listener);
  }

  // ---- Loading ----
  // Loads the play data (fromCaptureLog: from the capture log, else the current list again)
  // with these loader settings; the master role comes from the link state. prompt receives the
  // load warnings (may be null). Publishes the snapshot; returns whether the load succeeded.
  bool Load(bool fromCaptureLog, const LoadOptions& options, Prompt* prompt = nullptr);
  // The play data as the last load left them (never null).
  std::shared_ptr<const PlayData> snapshot() const;
  // The main window's Clear: the load warnings may show again (at the next load).
  void AllowLoadWarningsAgain();
  // The typist chosen in SelectName for the next load's narrowing.
  void ChooseTypist(const std::string& source);

  // ---- Send settings ----
  // The send options of the replay; the master role, the group filter and the input monitor
  // settings below are filled in from the session's state.
  void ApplyOptions(SendOptions options);
  // "班構成は変更しない": member and group-composition datagrams are not sent. The Replay
  // window's box shows it; the forwarding window clears it when forwarding needs them.
  bool ignoreAddGroup() const { return ignoreAddGroup_; }
  void setIgnoreAddGroup(bool on) { ignoreAddGroup_ = on; }
  // The input monitor's AdjustFinalPoint and the analysis window's OverCharLine, as their
  // windows last set them: the monitor rows the replay writes follow them.
  void setAdjustFinalPoint(bool on) { adjustFinalPoint_ = on; }
  void setOverCharLine(int characters) { overCharLine_ = characters; }
  // These three reach the engine with the next ApplyOptions or Play.

  // ---- Replay ----
  // Applies the options and starts from the position (nothing when already playing).
  void Play(SendOptions options);
  // Starts at `seconds` without the seek rule first (the command line's --from); returns the
  // steady-clock nanoseconds of replay time 0 (ReplayEngine::clockStart).
  std::int64_t PlayFrom(int seconds, SendOptions options);
  void Stop();
  bool playing();
  int playPos();
  void SetPlayPos(int seconds);
  void SetSpeed(int percent);
  // While stopped: the time text of the next record at or after the position; nullopt while
  // playing (the send loop shows it then).
  std::optional<std::string> NextViewTextWhileStopped();
  bool WaitStopped(std::int64_t timeoutNs) { return driver_->WaitStopped(timeoutNs); }
  LatenessStats latenessStats();
  std::uint64_t cycles() const { return driver_->cycles(); }
  CycleTimings cycleTimings() { return driver_->cycleTimings(); }

  // Runs fn(engine) between sends (reads: Read; changes: Command, which wakes the send thread).
  template <class F>
  auto Command(F&& fn) {
    return driver_->Command(std::forward<F>(fn));
  }
  template <class F>
  auto Read(F&& fn) {
    return driver_->Read(std::forward<F>(fn));
  }

  // ---- Edits of the loaded data (between sends; the next load publishes them) ----
  // Runs fn(playData) between sends and returns its result: mark edits of the list, the colour
  // list swap.
  template <class F>
  auto EditData(F&& fn) {
    return driver_->Command([&](ReplayEngine&) {
      Detach(false);
      return fn(*data_);
    });
  }
  // The live colour list (the swap changes it between loads).
  std::vector<ColorRow> colorList();

  // ---- IP forwarding ----
  const ForwardingLists& forwarding() const { return fwd_; }
  // Runs fn(lists) between sends (the loader reads them).
  template <class F>
  auto EditForwarding(F&& fn) {
    return driver_->Command([&](ReplayEngine&) { return fn(fwd_); });
  }

 private:
  // Forwards every send to the wired socket; fails while none is wired.
  struct SenderSlot : DatagramSender {
    DatagramSender* target = nullptr;
    bool sendDatagram(std::string_view bytes, const std::string& address, int port, bool broadcast,
                      int fromListenerPort) override {
      return target && target->sendDatagram(bytes, address, port, broadcast, fromListenerPort);
    }
    using DatagramSender::sendDatagram;
  };
  SendOptions Completed(SendOptions options) const;
  void EnsureColorTitles();
  // Before a change: when the data are the published snapshot, the engine and the loader move
  // to a copy (forLoadFromCaptureLog: only what such a load reads). Under the send lock.
  void Detach(bool forLoadFromCaptureLog);
  void Publish();
  void WireLoader();

  const LinkState& link_;
  SenderSlot sender_;
  const LineStore* captureLog_ = nullptr;
  LineStore emptyLog_;
  std::shared_ptr<PlayData> data_ = std::make_shared<PlayData>();
  ForwardingLists fwd_;
  PlayDataLoader loader_;
  ReplayEngine engine_;
  bool allowWarningsAgain_ = false;
  std::optional<std::string> chosenTypist_;
  std::atomic<bool> ignoreAddGroup_{true};
  std::atomic<bool> adjustFinalPoint_{false};
  std::atomic<int> overCharLine_{0};
  std::function<void(const std::shared_ptr<const PlayData>&)> loaded_;
  mutable std::mutex snapshotMutex_;
  std::shared_ptr<const PlayData> snapshot_;
  std::unique_ptr<ReplayDriver> driver_;  // last: its thread ends first
};

}  // namespace scriv
