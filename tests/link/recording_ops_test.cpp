// Marks, the remote start's countdown and the time selection's list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/recording_ops.h"

namespace scriv {
namespace {

// A mark host that writes every step as one text, in order; sendControl only as a master.
class LoggingMarkHost : public MarkHost {
 public:
  bool master = true;
  std::vector<std::string> log;
  void sendControl(const std::string& w) override {
    if (master) log.push_back("send " + w);
  }
  void recordDatagram(const std::string& s, int port, const std::string& t) override {
    log.push_back("record " + s + " " + std::to_string(port) + " " + t);
  }
  int channelIndex() const override { return 2; }
  void showMarkOpen(bool open) override { log.push_back(open ? "aqua" : "window"); }
  void setTimerInterval(int ms) override { log.push_back("interval " + std::to_string(ms)); }
  void setTimerEnabled(bool on) override { log.push_back(on ? "timer on" : "timer off"); }
};

TEST(RecordingMarks, AFiveSecondMarkOnTheMasterSendsThreeWordsInOrder) {
  LoggingMarkHost host;
  RecordingMarks marks(host);
  marks.FiveSeconds(kDefaultMarkLabel);
  marks.End(kDefaultMarkLabel);  // the timer fires
  EXPECT_EQ(host.log, (std::vector<std::string>{
                          "send run_MARK_5,◆この部分に注目！", "interval 5000",
                          "send run_MARK_0,◆この部分に注目！", "record 0.0.0.2 0 ◆この部分に注目！",
                          "aqua", "timer on", "send run_MARK_end", "timer off", "window",
                          "record 0.0.0.2 1 ◆この部分に注目！"}));
}

TEST(RecordingMarks, AnEndWithoutAnOpenMarkIsRecordedAndReceiversSendNothing) {
  LoggingMarkHost host;
  host.master = false;
  RecordingMarks marks(host);
  marks.End("ラベル");
  marks.OneSecond("x");
  EXPECT_EQ(host.log,
            (std::vector<std::string>{"timer off", "window", "record 0.0.0.2 1 ラベル",
                                      "interval 1000", "record 0.0.0.2 0 x", "aqua", "timer on"}));
}

TEST(RemoteCountdown, CountsFiveTicksThenStartsAndTheOptionResetsTheDisplay) {
  RemoteCountdown c;
  EXPECT_EQ(c.display(), "5");
  EXPECT_FALSE(c.Click(true));
  EXPECT_TRUE(c.timerEnabled());
  std::vector<std::string> shown;
  int startedAt = 0;
  for (int tick = 1; tick <= 5; ++tick) {
    if (c.Tick()) startedAt = tick;
    shown.push_back(c.display());
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"4", "3", "2", "1", "0"}));
  EXPECT_EQ(startedAt, 5);
  EXPECT_FALSE(c.timerEnabled());

  // Without the countdown the recording starts at once and the display keeps its text.
  RemoteCountdown now;
  now.OptionChanged(false);
  EXPECT_TRUE(now.Click(false));
  EXPECT_EQ(now.display(), "0");
  EXPECT_FALSE(now.timerEnabled());

  // Unchecked during a countdown: the countdown stops, reads "0" and starts nothing.
  RemoteCountdown off;
  off.Click(true);
  off.Tick();
  off.OptionChanged(false);
  EXPECT_FALSE(off.timerEnabled());
  EXPECT_EQ(off.display(), "0");
  for (int i = 0; i < 10; ++i) EXPECT_FALSE(off.Tick());
}

TEST(TimeSelection, ListsTheSeriesTimesOfABarAndReadsAChoice) {
  EXPECT_EQ(HistogramTimeItems("2/65.4,3/70.0,2/3725.9,", 1),
            (std::vector<std::string>{"00:01:05", "01:02:05"}));
  EXPECT_EQ(HistogramTimeItems(" 2/1,2/5/6,x/3,2/,", 1), (std::vector<std::string>{"00:00:00"}));
  EXPECT_TRUE(HistogramTimeItems("", 0).empty());
  EXPECT_EQ(TimeItemSeconds("01:02:05"), 3725.0);
  EXPECT_DOUBLE_EQ(TimeItemSeconds("00:00:07.250"), 7.25);
  EXPECT_EQ(TimeItemSeconds("12"), 43200.0);  // missing fields count as 0
  EXPECT_EQ(TimeItemSeconds("x"), 0.0);
}

}  // namespace
}  // namespace scriv
