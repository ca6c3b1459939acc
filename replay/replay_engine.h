#pragma once
// The replay clock and send engine: sends the play data list onto the LAN with its recorded
// timing. The engine does not loop by itself: a driver asks NextDeadline() and calls RunDue()
// at that moment (the send thread of replay/replay_driver.h, for the window and the
// command-line tool), so stop, seek and speed changes act between sends. Deadlines come from the
// start: start + record time / speed, never from a sum of gaps.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/time_source.h"
#include "core/datagram_sender.h"
#include "replay/play_data.h"

namespace scriv {

// VBroadcastEnabled: unchecked, checked, grayed.
enum class SendMode { Individual, All, Limited };

// The controls the engine reads.
struct SendOptions {
  SendMode mode = SendMode::All;  // "データを全班員へ送る" starts checked
  bool IgnoreAddGroup = true;
  bool EnabledRubi = false;
  bool EnabledColor = false;
  bool Send8mon_Client = true;
  bool PlayRepeat = false;
  bool AllCHCopySend = false;
  bool SendTeropMk = true;
  bool SendRenrakuMk = true;
  bool BalCheck = false;
  bool PlayWithData = false;  // voice player: play the voice with the data
  // Main window.
  bool UseKumomo = false;
  bool VoxbridgeMode = false;
  bool OnlyOwnInput = false;
  bool networkUnavailable = false;
  bool oneDirectCaptureRunning = false;  // exactly one of the two direct captures runs
  std::string ownAddress;                // IPAddr text
  std::string broadcastAddress;          // directed broadcast of the selected network
  bool master = false;
  // Input monitor and analysis window.
  bool AdjustFinalPoint = false;
  int OverCharLine = 0;
};

struct EngineHooks {
  std::function<void(const std::string&)> errorLine;    // the error list
  std::function<void(const std::string&)> sendControl;  // master broadcast on port 5576
  std::function<void(const std::string&)> setStatus;
  std::function<void(const std::string&)> setNextViewData;
  std::function<void(const std::string&)> setPlayTime;
  std::function<void(bool playing)> playingChanged;      // PlaySpeed and the voice panel
  std::function<void()> startVoice;                      // Play2Click (give the voice its 100 ms)
  std::function<void()> stopVoice;                       // StopClick
  std::function<void()> userStopLogged;                  // "USER:停止" into SelectLog
  std::function<void()> timerCaution;                    // a negative replay time
  std::function<void(double cur)> timelineSync;          // PlaySync scroll
  std::function<void(std::size_t row)> selectInputLine;  // InputLineList data row (0-based)
  std::function<void(std::size_t row)> selectTimeRow;    // TimeList2 row (1 = first data row)
  // Input monitor rows (InputList).
  std::function<void(const std::string& key, const std::string& text)> setMonitorRow;
  std::function<void(const std::string& key)> removeMonitorRow;
  // Balloon display of a committed line (B, with line breaks as CR LF).
  std::function<void(const std::string& text)> showBalloon;
  // Lateness of every datagram sent for a due record, in nanoseconds.
  std::function<void(std::int64_t lateNs)> lateness;
};

struct LatenessStats {
  std::uint64_t datagrams = 0;
  std::int64_t maxNs = 0;
  long double sumNs = 0;
};

class ReplayEngine {
 public:
  ReplayEngine(PlayData& data, DatagramSender& sender, const TimeSource& clock = SteadyTimeSource())
      : data_(&data), sender_(sender), clock_(&clock) {}

  // Reads another play data object from now on (a copy of the same data, or data a load is
  // about to rebuild); the indexes follow its revision.
  void setData(PlayData& data) { data_ = &data; }

  SendOptions options;
  EngineHooks hooks;

  bool playing() const { return playing_; }
  std::size_t nextIndex() const { return next_; }
  // The position: whole seconds of replay time (0..PlayPosMax of the play data).
  int playPos() const { return playPos_; }
  // While stopped: the time text of the first record still to send at or after the position
  // ("00:00:00" when none is left), remembered as the text shown, so that the send loop shows
  // its next text even when that equals an earlier one.
  std::string TakeNextViewText();
  int speed() const { return speed_; }
  const LatenessStats& latenessStats() const { return late_; }
  // Steady-clock nanoseconds spent inside the sender's send calls so far (the send thread's
  // cycle timings; the engine's own clock may be a test's).
  std::int64_t sendCallNanoseconds() const { return sendCallNs_; }
  const TimeSource& clock() const { return *clock_; }
  // Steady-clock nanoseconds of replay time 0 at the current speed (valid while playing).
  std::int64_t clockStart() const { return start_; }

  // PlaySpeed (1 to 200 percent). While playing the clock is moved so that the replay time
  // goes on from where it is.
  void SetSpeed(int percent);
  // PlayPos := seconds (clamped to 0..PlayPosMax); runs the seek rule when it changes.
  void SetPlayPos(int seconds);
  // PlayPos := seconds without the seek rule (a load from the capture log, a replay that
  // starts elsewhere: Play runs the rule).
  void ResetPlayPos(int seconds = 0) { playPos_ = seconds; }

  // Starts sending from the position ("◆再現開始"); the master tells the linked instances.
  void Play();
  // Stops where the replay is ("◆再生停止").
  void Stop();
  // The seek rule: the next record to send, the selected rows of the time lists and the input
  // monitor row for the position.
  void Seek();

  // Replay time now, in seconds.
  double ReplayTime() const;
  // One cycle: sends every record due now, in list order, then updates the displays and
  // stops (or repeats) at the end of the data.
  void RunDue();
  // When RunDue should run next (steady-clock nanoseconds): the next record's deadline or the
  // next whole second of replay time, whichever comes first; nullopt when not playing.
  std::optional<std::int64_t> NextDeadline() const;

 private:
  struct Parsed {
    double time;
    std::string source;
    int port;
    std::string payload;
    bool ok;
  };
  bool ParseForSend(std::size_t i, double cur, Parsed& r) const;
  void SendRecord(const Parsed& rec, int copy, int copies);
  bool SendText(const std::string& address, int port, bool broadcast, const std::string& utf8,
                bool utf8Wire = false);
  void SendByMode(const std::string& text, int port);
  void SendKumomo(const std::string& text, const std::string& source);
  void TypingFeeds(const std::string& payload, int port);
  void UpdateMonitor(const std::string& key, const std::string& text);
  std::string MonitorText(std::string_view typed) const;
  void Telop(const Parsed& rec, const std::string& payload);
  void Error(const std::string& line);
  void RefreshIndexes();
  std::int64_t DeadlineOf(double time) const;

  PlayData* data_;
  DatagramSender& sender_;
  const TimeSource* clock_;
  bool playing_ = false;
  bool positionUpdate_ = false;
  int playPos_ = 0;
  std::size_t next_ = 0;
  int speed_ = 100;
  std::int64_t start_ = 0;  // steady-clock ns of replay time 0 at the current speed
  std::string lastNextView_, lastStatus_;
  long long statusSecs_ = 0;    // the second lastStatus_ shows
  long long nextViewSecs_ = 0;  // the second nextViewText_ shows
  std::string nextViewText_;
  LatenessStats late_;
  std::int64_t sendCallNs_ = 0;
  std::int64_t currentDeadline_ = 0;

  // Indexes for the seek rule (rebuilt when the play data change): record times, and the
  // running maximum of each record's "next time", so that the first record whose next time
  // reaches a position is found by binary search.
  std::uint64_t indexedRevision_ = UINT64_MAX;
  std::size_t indexedLines_ = 0;
  std::vector<double> times_;
  std::vector<double> nextTimeMax_;
  std::vector<double> inputLineMax_;
  std::vector<double> timeRowMax_;
};

// Wires the loader's position hooks (reset, clamp, seek) to the engine.
void ConnectLoaderToEngine(PlayDataLoader& loader, ReplayEngine& engine);

}  // namespace scriv
