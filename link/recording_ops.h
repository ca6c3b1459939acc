#pragma once
// The recording options' marks, the remote start's countdown and the time selection's list,
// without their windows.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/protocol.h"

namespace scriv {

// ---- Marks ------------------------------------------------------------------------------

inline constexpr const char* kDefaultMarkLabel = "◆この部分に注目！";

// What the mark handlers reach: the master's broadcast, intake, the label's colour and the
// timer that ends a timed mark.
class MarkHost {
 public:
  virtual ~MarkHost() = default;
  // SendControl: sends only in the master role.
  virtual void sendControl(const std::string& word) = 0;
  // RecordDatagram (the intake filters apply; stored only while a recording runs).
  virtual void recordDatagram(const std::string& source, int port, const std::string& text) = 0;
  virtual int channelIndex() const = 0;
  // The label's colour: aqua while a mark is open.
  virtual void showMarkOpen(bool open) = 0;
  // Timer1: its interval, and whether it runs.
  virtual void setTimerInterval(int ms) = 0;
  virtual void setTimerEnabled(bool on) = 0;
};

class RecordingMarks {
 public:
  explicit RecordingMarks(MarkHost& host) : host_(host) {}
  // "今からマーク" (Button1Click).
  void Begin(const std::string& label);
  // The timer, or "マーク解除" (Timer1Timer): an end is recorded whether a mark is open or not.
  void End(const std::string& label);
  // "１秒マーク" (Button3Click), "５秒マーク" (Button4Click).
  void OneSecond(const std::string& label) { Timed(label, 1); }
  void FiveSeconds(const std::string& label) { Timed(label, 5); }

 private:
  void Timed(const std::string& label, int seconds);
  MarkHost& host_;
};

// ---- Remote start -----------------------------------------------------------------------

// The countdown of the remote-start window: TimeShow's text and DelayTimer.
class RemoteCountdown {
 public:
  // After the main window's Clear: with the countdown, the timer starts and the display reads
  // "5"; without, the timer stops and the recording starts at once (true).
  bool Click(bool fiveSeconds);
  // One tick of DelayTimer: true when the recording starts now (the display read "1").
  bool Tick();
  // Start_5secClick: the display reads "5" when checked, "0" when unchecked. Unchecking also
  // stops a countdown under way (it could never read "1" again and start anything).
  void OptionChanged(bool checked);

  const std::string& display() const { return display_; }
  bool timerEnabled() const { return timer_; }

 private:
  std::string display_ = "5";
  bool timer_ = false;
};

// ---- Time selection ---------------------------------------------------------------------

// The items of one histogram bar's time list for the series with this tag (the member's
// 0-based position): the list split at every ",", items "row/seconds" of row tag + 1 kept as
// "hh:mm:ss" in their order, the rest dropped.
std::vector<std::string> HistogramTimeItems(std::string_view timeList, int seriesTag);
// A chosen item read with "%d:%d:%d%*c%d" (missing fields 0) as seconds.
double TimeItemSeconds(std::string_view item);

}  // namespace scriv
