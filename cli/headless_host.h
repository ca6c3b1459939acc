#pragma once
// The participation recorder without windows: the main window's RecorderSession, driven by a
// plain event loop. scrivlog-cli record uses it whole; scrivlog-cli capture asks the session
// for direct capture and adds the capture's wake source.
#include <signal.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/stop_signals.h"
#include "core/capture_log.h"
#include "core/prompt.h"
#include "net/net_env.h"
#include "net/participation.h"
#include "net/recording_control.h"
#include "net/udp_network.h"
#include "session/link_state.h"
#include "session/recorder_session.h"

namespace scriv::cli {

// A prompt with nobody to ask: questions are answered "yes", every choice and input is
// cancelled, and boxes with the error or warning icon are kept as failures for the caller to
// report.
class HeadlessPrompt : public DecliningPrompt {
 public:
  bool askYesNo(const std::string& caption, const std::string& text, PromptIcon icon,
                bool defaultNo) override;
  void message(const std::string& caption, const std::string& text, PromptIcon icon) override;

  // "caption: text" of each error or warning box since the last take.
  std::vector<std::string> TakeFailures();

 private:
  std::vector<std::string> failures_;
};

// The main window's outputs for a program without one: status and activity lines go to an
// optional line callback (stderr with --verbose), waits sleep, and work asked for later (member
// answers) waits in a list that HeadlessHost's loop runs when due.
class HeadlessSink : public MainSink {
 public:
  using Clock = std::chrono::steady_clock;
  std::function<void(const std::string&)> onLine;
  void setStatus(const std::string& text) override;
  void appendLogPane(const std::string& line) override;
  void clearLogPane() override {}
  void addErrorLine(const std::string& line) override;
  void setRecordingName(const RecordingName&) override {}
  void waitMs(int ms) override;
  void runLater(int ms, std::function<void()> fn) override;
  const std::string& status() const { return status_; }

  // When the earliest work asked for later is due.
  std::optional<Clock::time_point> nextDue() const;
  // Runs the work that is due at `now`, in the order it is due.
  void RunDue(Clock::time_point now);

 private:
  std::string status_;
  std::multimap<Clock::time_point, std::function<void()>> later_;
};

struct HeadlessOptions {
  std::string address;   // local IPv4 address to bind; empty stays "【通信OFF】"
  int channelIndex = 0;  // 0..11, or kAllChannels
  int groupIndex = 0;    // 0 for "A班" .. 11 for "L班"
  std::string userName = kDefaultUserName;
  std::function<void(const std::string&)> onLine;  // status and activity lines
  // Set: the session runs direct capture with these outputs (directCapture()).
  std::optional<DirectCaptureOutputs> directCapture;
  // The data folder: a crash journal of the recording is kept there, and a recording whose
  // file cannot be written is saved there. Empty: neither.
  std::string dataFolder;
  // Follows a linked master's words (recording, marks, saving into startFolder).
  bool linked = false;
  std::string startFolder = ".";
};

// Thrown for a failure the user must see (bind failure, save failure): one line of text.
class HostError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class HeadlessHost {
 public:
  explicit HeadlessHost(HeadlessOptions options);
  ~HeadlessHost();

  // Selects the address and binds the listener set (which joins the group).
  // Throws HostError when the address is not local or a port cannot be bound. Without an
  // address nothing is bound ("【通信OFF】").
  void Bind();
  // Clears, writes the header records and joins (RecordingControl::StartRecording).
  void StartRecording();
  // Stops without the automatic save, then leaves the group.
  void StopRecording();
  // Writes the capture log to path (".cap" forced) as a save does; returns the path
  // written. Throws HostError when it cannot be written; the target is then untouched.
  std::string Save(const std::string& path);
  // Save, and when that fails, saves under the automatic name in the data folder instead (or,
  // when that fails too, keeps the journal). Then throws HostError naming the file that was not
  // written, why, and where the recording is.
  std::string SaveOrRescue(const std::string& path);

  // Runs the loop: datagrams of the listener set and of the added wake sources are handled on
  // this thread until the deadline passes or stopFd (when >= 0) becomes readable. Datagrams
  // are taken in bounded chunks, so the deadline and stopFd are looked at within a few
  // milliseconds under any flood. At the end, what was queued before is handled and the
  // answers scheduled by then go out when due (within 50 ms). Returns true when stopFd ended it.
  bool RunUntil(std::optional<std::chrono::steady_clock::time_point> deadline, int stopFd = -1);
  // Handles whatever is queued now, without waiting (datagrams arriving meanwhile stay queued).
  void Pump();
  // Another descriptor to watch (a capture thread's wake-up); onReadable runs on this thread.
  void AddWakeSource(int fd, std::function<void()> onReadable);

  RecorderSession& session() { return *session_; }
  Participation& participation() { return session_->participation(); }
  RecordingControl& recording() { return session_->recording(); }
  CaptureLog& log() { return session_->log(); }
  UdpNetwork& network() { return session_->network(); }
  // Null unless the options asked for direct capture.
  DirectCaptureSession* directCapture() { return session_->directCapture(); }
  HeadlessPrompt& prompt() { return prompt_; }
  std::uint64_t datagramsHandled() const { return handled_; }
  // Linked: the link state and the receiver of the master's words (null when not linked).
  LinkState& link() { return link_; }
  ControlReceiver* controlReceiver() { return receiver_.get(); }

 private:
  class LinkedActions;
  // Runs the queued control words, a bounded number per turn; true when more wait.
  bool RunControlWords();
  HeadlessOptions options_;
  HeadlessPrompt prompt_;
  HeadlessSink sink_;
  LinkState link_;
  std::unique_ptr<RecorderSession> session_;
  std::unique_ptr<LinkedActions> actions_;
  std::unique_ptr<ControlReceiver> receiver_;
  std::vector<std::pair<int, std::function<void()>>> wakeSources_;
  std::uint64_t handled_ = 0;
};

// Before anything is recorded: throws UsageError when out names no file, HostError when a file
// could not be written there (missing or read-only folder, no permission, not a regular file).
// Returns the path a save writes.
std::string CheckRecordingOutput(const std::string& out);

// One line on stderr for each journal in dataFolder left by a recording whose process died.
void MentionOrphanedJournals(const std::string& dataFolder);

// Parses "1".."12" or "all" into a channel entry index; nullopt otherwise.
std::optional<int> ParseChannel(const std::string& text);
// Parses "A".."L" (either case, "班" allowed after the letter) into a group index.
std::optional<int> ParseGroup(const std::string& text);

}  // namespace scriv::cli
