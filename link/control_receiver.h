#pragma once
// The linked receiver: what arrives on the control port is decoded, checked against the role
// and the linking switch and the own address, matched against the command table and run, in
// arrival order, through ControlActions. Every handler of a received word runs with the role's
// broadcasting muted, so that work done on behalf of a word never sends one.
//
// Reception is bounded: arriving words wait in a queue of fixed capacity until the owner runs
// them (RunQueued), one at a time, never nested (a handler that waits for its user lets the
// words that arrive meanwhile queue behind it). Words beyond the capacity are dropped and
// counted, with one error-list line per burst, so a flood from the LAN neither grows memory nor
// keeps the owner's thread from its other work.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "link/control_table.h"
#include "net/net_env.h"

namespace scriv {

// The master role and the linking switch as the receiver changes them.
class LinkRole : public LinkHooks {
 public:
  virtual void takeReceiverRole() = 0;
  // While a received word runs, broadcastControl sends nothing (calls may nest).
  virtual void muteBroadcasts() = 0;
  virtual void unmuteBroadcasts() = 0;
};

// What a linked receiver runs; each defaults to nothing (a word whose window does not exist).
class ControlActions {
 public:
  virtual ~ControlActions() = default;
  virtual void join() {}
  virtual void leave() {}
  virtual void saveWithoutDialog() {}
  virtual void openReplayWindow() {}
  virtual void stop() {}
  virtual void loadWithoutDialog() {}
  // The current file name becomes "$$dmy$$", so that the clear after it asks no question.
  virtual void setPlaceholderFileName() {}
  virtual void clear() {}
  virtual void record() {}
  virtual void replayStop() {}
  virtual void replayReload() {}
  virtual void replayPlay() {}
  virtual void showMonitor() {}
  virtual void openAnalysis() {}
  virtual void openView() {}
  virtual void draw() {}
  virtual void replaySave() {}
  virtual void fileProperties() {}
  virtual void rawOn() {}
  virtual void rawOff() {}
  virtual void analyze() {}
  // The Lua analysis with the script the analysis window already holds.
  virtual void analyzeEx() {}
  // The label goes into the recording options' Message, then its handler runs.
  virtual void markBegin(const std::string& label) {}
  virtual void markOneSecond(const std::string& label) {}
  virtual void markFiveSeconds(const std::string& label) {}
  virtual void markEnd() {}
  // file: the name resolved in the start folder; name: the name as it came.
  virtual void openFile(const std::filesystem::path& file, const std::string& name) {}
  virtual void saveFile(const std::filesystem::path& file, const std::string& name) {}
  virtual void setSpeed(int value) {}
  virtual void setPosition(int value) {}
  virtual void analyzeScript(const std::filesystem::path& script) {}
  virtual void headerRecord(const std::string& address, const std::string& text) {}
  // A line for the error list.
  virtual void errorLine(const std::string& line) {}
};

// The current-file-name placeholder of a receiver's clear.
inline constexpr const char* kPlaceholderFileName = "$$dmy$$";

struct ControlReceiverConfig {
  std::filesystem::path startFolder;  // where the file names of words are resolved
  std::size_t capacity = 256;         // words waiting at most
};

class ControlReceiver {
 public:
  ControlReceiver(LinkRole& role, ControlActions& actions, ControlReceiverConfig config);

  // A datagram on the control port (bytes as received). ownAddress: the address selected in
  // the address list (or the control endpoint's while "【通信OFF】" is selected). Takes the
  // receiver role when linking is off; ignores the own broadcasts and words that match
  // nothing; queues the rest.
  // arrival: when the datagram reached the socket (reported to onRan).
  void OnDatagram(std::string_view bytes, const std::string& peer, const std::string& ownAddress,
                  std::chrono::steady_clock::time_point arrival = std::chrono::steady_clock::now());
  // Runs at most max queued words, oldest first; returns how many ran. A call made while a
  // word runs (from inside its handler) runs nothing.
  std::size_t RunQueued(std::size_t max = SIZE_MAX);
  // Runs one word now (the queue's order is the caller's business).
  void Run(const ControlCommand& command);

  std::size_t pending() const { return queue_.size(); }
  std::uint64_t dropped() const { return dropped_; }
  std::uint64_t received() const { return received_; }
  const std::filesystem::path& startFolder() const { return config_.startFolder; }

  // Called when a word is queued into an empty queue: the owner schedules RunQueued.
  std::function<void()> onQueued;
  // Called after a queued word has run, with the time its datagram arrived.
  std::function<void(const ControlCommand&, std::chrono::steady_clock::time_point)> onRan;

 private:
  LinkRole& role_;
  ControlActions& actions_;
  ControlReceiverConfig config_;
  struct Queued {
    ControlCommand command;
    std::chrono::steady_clock::time_point arrival;
  };
  std::deque<Queued> queue_;
  std::uint64_t dropped_ = 0;
  std::uint64_t received_ = 0;
  bool dropReported_ = false;
  bool running_ = false;
};

// The error-list line for a refused file name of a word.
std::string RefusedFileNameLine(std::string_view word, std::string_view name, std::string_view why);

}  // namespace scriv
