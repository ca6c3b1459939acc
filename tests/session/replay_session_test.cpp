// The replay session without a window: loaded from a capture log and replayed through a
// recording sender with the settings scrivlog-cli replay gives it, on the session's own send
// thread (real clock, short times).
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "core/line_store.h"
#include "session/link_state.h"
#include "session/replay_session.h"
#include "tests/support/recording_sender.h"

namespace scriv {
namespace {

constexpr std::int64_t kWaitNs = 10'000'000'000;

// The log of the command line's end-to-end test, at a tenth of its times: a committed line, a
// member announcement (not replayed while the group composition is left alone), a typing update
// and a last line.
const std::vector<std::string> kLog = {
    "0.030,10.77.1.2,6711,こんにちは@[CM]@世界",
    "0.060,10.77.1.3,6722,10.77.1.3,name3,0,1",
    "0.090,10.77.1.3,6721,10.77.1.3,typing",
    "0.120,10.77.1.2,6711,last",
};

// The send options scrivlog-cli replay --address 10.77.1.1 --mode MODE builds.
SendOptions CliOptions(SendMode mode) {
  SendOptions send;
  send.mode = mode;
  send.ownAddress = "10.77.1.1";
  send.broadcastAddress = "10.77.1.255";
  return send;
}

// "address:port:text", with "*" after the address of a broadcast send.
std::vector<std::string> Sends(test::RecordingSender& sender) {
  std::vector<std::string> out;
  for (const auto& d : sender.Take())
    out.push_back(d.address + (d.broadcast ? "*" : "") + ":" + std::to_string(d.port) + ":" +
                  d.text);
  return out;
}

struct Rig {
  explicit Rig(std::vector<std::string> lines) : log(lines.begin(), lines.end()), session(link) {
    session.setSender(&sender);
    session.setCaptureLog(&log);
    LoadHooks hooks;
    hooks.setStatus = [this](const std::string& s) { status = s; };
    session.setLoadHooks(std::move(hooks));
  }
  LineStore log;
  test::RecordingSender sender;
  LinkState link;
  std::string status;
  ReplaySession session;  // last: its send thread ends first
};

TEST(ReplaySession, ReplaysALoadedLogInEachSendModeAsTheCommandLineDoes) {
  struct Case {
    SendMode mode;
    std::vector<std::string> sends;
  };
  const Case cases[] = {
      {SendMode::Individual,
       // One datagram per source of the colour list; the own-screen echo to the typist.
       {"10.77.1.2:6711:こんにちは,世界", "10.77.1.3:6711:こんにちは,世界",
        "10.77.1.2:6721:10.77.1.3,typing", "10.77.1.3:6721:10.77.1.3,typing",
        "10.77.1.3:6721:10.77.1.1,typing", "10.77.1.2:6711:last", "10.77.1.3:6711:last"}},
      {SendMode::All,
       {"10.77.1.255*:6711:こんにちは,世界", "10.77.1.255*:6721:10.77.1.3,typing",
        "10.77.1.3:6721:10.77.1.1,typing", "10.77.1.255*:6711:last"}},
      {SendMode::Limited,
       {"255.255.255.255*:6711:こんにちは,世界", "255.255.255.255*:6721:10.77.1.3,typing",
        "10.77.1.3:6721:10.77.1.1,typing", "255.255.255.255*:6711:last"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    Rig rig(kLog);
    LoadOptions load;
    load.fileName = "in.cap";
    ASSERT_TRUE(rig.session.Load(true, load)) << rig.status;
    EXPECT_EQ(rig.status, "読み込み終了");
    EXPECT_EQ(rig.session.snapshot()->lines.size(), 4u);
    rig.session.PlayFrom(0, CliOptions(c.mode));
    ASSERT_TRUE(rig.session.WaitStopped(kWaitNs));
    EXPECT_EQ(Sends(rig.sender), c.sends);
    const LatenessStats stats = rig.session.latenessStats();
    EXPECT_EQ(stats.datagrams, c.sends.size());
    EXPECT_EQ(rig.session.playPos(), 1);  // stopped at the end of the data
  }
}

// The master role is the link state's: the master's command words go out with the replay,
// the receiver's do not; the group filter is the session's own setting.
TEST(ReplaySession, MasterRoleAndGroupFilterComeFromTheSessionState) {
  for (const bool master : {false, true}) {
    SCOPED_TRACE(master);
    Rig rig(kLog);
    rig.link.setMaster(master);
    std::vector<std::string> words;
    std::mutex wordsMutex;
    EngineHooks hooks;
    hooks.sendControl = [&](const std::string& w) {
      std::lock_guard lock(wordsMutex);
      words.push_back(w);
    };
    rig.session.setEngineHooks(std::move(hooks));
    rig.session.setIgnoreAddGroup(false);  // the member announcement goes out too
    ASSERT_TRUE(rig.session.Load(true, {}));
    rig.session.Play(CliOptions(SendMode::Limited));
    ASSERT_TRUE(rig.session.WaitStopped(kWaitNs));
    const auto sends = Sends(rig.sender);
    EXPECT_EQ(std::count(sends.begin(), sends.end(), "255.255.255.255*:6722:10.77.1.3,name3,0,1"),
              1);
    std::lock_guard lock(wordsMutex);
    if (master) {
      ASSERT_FALSE(words.empty());
      EXPECT_EQ(words.front(), "go_PRun");
      EXPECT_EQ(words.back(), "go_Pos,1");
    } else {
      EXPECT_TRUE(words.empty());
    }
  }
}

// A replay started on behalf of a received word sends no word, even on a master: its words go
// out later, from the engine, after the received word has been run.
TEST(ReplaySession, AReplayForAReceivedWordSendsNoWord) {
  Rig rig(kLog);
  rig.link.setMaster(true);
  std::vector<std::string> words;
  std::mutex wordsMutex;
  EngineHooks hooks;
  hooks.sendControl = [&](const std::string& w) {
    std::lock_guard lock(wordsMutex);
    words.push_back(w);
  };
  rig.session.setEngineHooks(std::move(hooks));
  rig.link.muteBroadcasts();  // as the linked receiver does while it runs "go_PRun"
  ASSERT_TRUE(rig.session.Load(true, {}));
  rig.session.Play(CliOptions(SendMode::Limited));
  rig.link.unmuteBroadcasts();
  ASSERT_TRUE(rig.session.WaitStopped(kWaitNs));
  std::lock_guard lock(wordsMutex);
  EXPECT_TRUE(words.empty());
}

// A snapshot stays as it was published: a mark edit and a reload publish a new one, and a
// reader still holding the old one reads the old tables.
TEST(ReplaySession, LoadsPublishImmutableSnapshots) {
  Rig rig(kLog);
  ASSERT_TRUE(rig.session.Load(true, {}));
  const std::shared_ptr<const PlayData> first = rig.session.snapshot();
  ASSERT_EQ(first->lines.size(), 4u);
  std::shared_ptr<const PlayData> announced;
  rig.session.setLoadedListener([&](const std::shared_ptr<const PlayData>& s) { announced = s; });

  rig.session.EditData([](PlayData& d) { d.lines.push_back("0.100,0.0.0.0,0,見出し"); });
  EXPECT_EQ(rig.session.snapshot(), first);  // not published before the load
  ASSERT_TRUE(rig.session.Load(false, {}));
  const std::shared_ptr<const PlayData> second = rig.session.snapshot();
  EXPECT_EQ(announced, second);
  EXPECT_NE(second, first);
  EXPECT_EQ(second->lines.size(), 5u);
  EXPECT_EQ(first->lines.size(), 4u);
  EXPECT_GT(second->revision, first->revision);

  // A failed load publishes what stayed, and says why.
  const std::vector<std::string> bad = {"1e10,10.77.1.2,6711,a"};  // a time beyond the range
  rig.log.assign(bad.begin(), bad.end());
  EXPECT_FALSE(rig.session.Load(true, {}));
  EXPECT_EQ(rig.status.rfind("読み込みエラー：", 0), 0u) << rig.status;
  EXPECT_EQ(announced, rig.session.snapshot());
}

// Changes after a publish work on a copy: a colour swap leaves the snapshot's colour list as
// it was, and a locked colour list carries the swap into the next load from the capture log.
TEST(ReplaySession, EditsAndLoadsAfterAPublishLeaveTheSnapshot) {
  Rig rig(kLog);
  ASSERT_TRUE(rig.session.Load(true, {}));
  const std::shared_ptr<const PlayData> first = rig.session.snapshot();
  ASSERT_EQ(first->ColorList.size(), 3u);  // titles, 10.77.1.2, 10.77.1.3
  rig.session.EditData([](PlayData& d) { std::swap(d.ColorList[1], d.ColorList[2]); });
  EXPECT_EQ(first->ColorList[1].ip, "10.77.1.2");
  EXPECT_EQ(rig.session.colorList()[1].ip, "10.77.1.3");

  LoadOptions locked;
  locked.ListLock = true;
  ASSERT_TRUE(rig.session.Load(true, locked));
  const std::shared_ptr<const PlayData> second = rig.session.snapshot();
  EXPECT_EQ(second->ColorList[1].ip, "10.77.1.3");
  EXPECT_EQ(second->lines.size(), 4u);
  EXPECT_EQ(first->lines.size(), 4u);
  EXPECT_EQ(first->ColorList[1].ip, "10.77.1.2");
  // The swapped order reaches the sends.
  rig.session.Play(CliOptions(SendMode::Individual));
  ASSERT_TRUE(rig.session.WaitStopped(kWaitNs));
  const auto sends = Sends(rig.sender);
  ASSERT_FALSE(sends.empty());
  EXPECT_EQ(sends.front(), "10.77.1.3:6711:こんにちは,世界");
}

// Nothing to replay: the load succeeds, a replay ends at once and sends nothing; a stop while
// stopped does nothing.
TEST(ReplaySession, EmptyLogReplaysNothing) {
  Rig rig({});
  ASSERT_TRUE(rig.session.Load(true, {}));
  EXPECT_EQ(rig.session.snapshot()->PlayPosMax, 0);
  rig.session.Stop();
  rig.session.Play(CliOptions(SendMode::All));
  ASSERT_TRUE(rig.session.WaitStopped(kWaitNs));
  EXPECT_FALSE(rig.session.playing());
  EXPECT_TRUE(rig.sender.Take().empty());
}

// --from: the replay starts at the position by the seek rule (from the last record before it,
// the one whose next record reaches the position), without sending what lies before that.
TEST(ReplaySession, PlayFromStartsAtThePosition) {
  Rig rig({"0.5,10.77.1.2,6711,early", "0.8,10.77.1.2,6711,mid", "1.05,10.77.1.2,6711,late"});
  ASSERT_TRUE(rig.session.Load(true, {}));
  rig.session.PlayFrom(1, CliOptions(SendMode::Limited));
  ASSERT_TRUE(rig.session.WaitStopped(kWaitNs));
  EXPECT_EQ(Sends(rig.sender),
            (std::vector<std::string>{"255.255.255.255*:6711:mid", "255.255.255.255*:6711:late"}));
}

}  // namespace
}  // namespace scriv
