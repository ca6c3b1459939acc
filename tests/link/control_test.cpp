// The control protocol: the table and its matching, the arguments, the receiver's role,
// self-origin and bounded queue rules, the file-name rule, and what leaves on the wire.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <filesystem>
#include <string>
#include <vector>

#include "core/codec.h"
#include "core/protocol.h"
#include "link/control_receiver.h"
#include "link/control_sender.h"
#include "link/control_table.h"
#include "link/start_folder_name.h"
#include "session/link_state.h"
#include "tests/support/recording_sender.h"
#include "tests/support/temp_dir.h"

namespace scriv {
namespace {

using A = ControlAction;

// Every call the receiver makes, as one text each.
class LoggingActions : public ControlActions {
 public:
  std::vector<std::string> calls;
  void join() override { calls.push_back("join"); }
  void stop() override { calls.push_back("stop"); }
  void setPlaceholderFileName() override { calls.push_back("$$dmy$$"); }
  void clear() override { calls.push_back("clear"); }
  void record() override { calls.push_back("record"); }
  void analyze() override { calls.push_back("analyze"); }
  void analyzeEx() override { calls.push_back("analyzeEx"); }
  void markBegin(const std::string& l) override { calls.push_back("mark0:" + l); }
  void markEnd() override { calls.push_back("markEnd"); }
  void setSpeed(int v) override { calls.push_back("speed:" + std::to_string(v)); }
  void setPosition(int v) override { calls.push_back("pos:" + std::to_string(v)); }
  void headerRecord(const std::string& a, const std::string& t) override {
    calls.push_back("mem:" + a + "|" + t);
  }
  void saveFile(const std::filesystem::path& f, const std::string& n) override {
    calls.push_back("save:" + f.filename().string() + "|" + n);
  }
  void openFile(const std::filesystem::path& f, const std::string&) override {
    calls.push_back("open:" + f.filename().string());
  }
  void analyzeScript(const std::filesystem::path& f) override {
    calls.push_back("script:" + f.filename().string());
  }
  void errorLine(const std::string& line) override { calls.push_back("error:" + line); }
};

TEST(ControlTable, MatchesExactAndPrefixedWordsInTableOrder) {
  struct Case {
    std::string text;
    std::vector<ControlCommand> expected;
  };
  const std::vector<Case> cases = {
      {"go_Stop", {{A::Stop, ""}}},
      {"go_Stop ", {}},  // exact words match only the whole text
      {"go_stop", {}},   // case-sensitive
      {"go_Analyze", {{A::Analyze, ""}}},
      {"go_AnalyzeEx", {{A::AnalyzeEx, ""}}},
      {"go_Analyze,a.Lua", {{A::AnalyzeScript, "a.Lua"}}},
      {"go_AnalyzeEx,x.Lua", {{A::AnalyzeExScript, "x.Lua"}}},
      {"run_MARK_0,◆注目,です", {{A::MarkBegin, "◆注目,です"}}},
      {"run_MARK_0,", {{A::MarkBegin, ""}}},
      {"run_MARK_0", {}},  // a prefixed word needs its comma
      {"run_MARK_end", {{A::MarkEnd, ""}}},
      {"run_MARK_end2", {}},
      {"go_Open2,a.cap", {{A::OpenFile, "a.cap"}}},
      {"go_Save2,", {{A::SaveFile, ""}}},
      {"go_Mem,0.0.0.3,x", {{A::HeaderRecord, "0.0.0.3,x"}}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(MatchControl(c.text), c.expected) << c.text;
  // Every word of the table matches its own entry and no other.
  for (const ControlEntry& e : ControlTable()) {
    const auto m = MatchControl(std::string(e.text) + (e.prefixed ? "1" : ""));
    ASSERT_EQ(m.size(), 1u) << e.text;
    EXPECT_EQ(m[0].action, e.action);
  }
}

TEST(ControlTable, ArgumentsAreReadAsTheWordsDefine) {
  EXPECT_EQ(ControlNumber("150"), 150);
  EXPECT_EQ(ControlNumber("x"), 0);
  EXPECT_EQ(ControlNumber(""), 0);
  EXPECT_EQ(ControlNumber("-3"), -3);
  EXPECT_EQ(ControlNumber("99999999999"), 0);

  EXPECT_EQ(ParseMemArgument("0.0.0.3,音声開始位置=00:01:02"),
            (MemArgument{"0.0.0.3", "音声開始位置=00:01:02"}));
  EXPECT_EQ(ParseMemArgument("0.0.0.0"), (MemArgument{"0.0.0.0", ""}));
  EXPECT_EQ(ParseMemArgument("0.0.0.0,"), (MemArgument{"0.0.0.0", ""}));
  EXPECT_EQ(ParseMemArgument(",text"), (MemArgument{"", ""}));
  EXPECT_EQ(ParseMemArgument("a,b,c\nd"), (MemArgument{"a", "b,c"}));
  // Each field is cut to its capacity, in characters.
  const MemArgument cut = ParseMemArgument(std::string(250, 'a') + "," + std::string(1300, 'x'));
  EXPECT_EQ(cut.address.size(), kMemAddressChars);
  EXPECT_EQ(cut.text.size(), kMemTextChars);
  std::string wide;
  for (int i = 0; i < 1300; ++i) wide += "字";
  EXPECT_EQ(ParseMemArgument("a," + wide).text.size(), kMemTextChars * 3);
}

class Receiver : public ::testing::Test {
 protected:
  Receiver() : receiver(link, actions, {dir.path(), 4}) {
    link.setLinking(true);
    link.setBroadcaster([this](const std::string& w) { sent.push_back(w); });
  }
  void Hear(const std::string& text, const std::string& peer = "10.0.0.2") {
    receiver.OnDatagram(EncodeCp932(text), peer, "10.0.0.1");
    receiver.RunQueued();
  }
  test::TempDir dir;
  LinkState link;
  LoggingActions actions;
  std::vector<std::string> sent;
  ControlReceiver receiver;
};

TEST_F(Receiver, AnUnlinkedInstanceOnlyTakesTheReceiverRole) {
  link.setLinking(false);
  link.setMaster(true);
  Hear("go_Stop");
  EXPECT_FALSE(link.master());
  EXPECT_TRUE(actions.calls.empty());
  // Whatever the datagram holds, and from itself too.
  link.setMaster(true);
  Hear("garbage", "10.0.0.1");
  EXPECT_FALSE(link.master());
}

TEST_F(Receiver, LinkedReceiversRunTheWordsWithTheirArguments) {
  for (const char* w :
       {"go_Stop", "go_Spd,150", "go_Spd,x", "go_Pos,42", "go_Mem,0.0.0.3,音声開始位置=00:01:02",
        "go_Mem,0.0.0.0", "go_Rec", "go_Clear", "run_MARK_0,◆見て", "run_MARK_end", "run_MARK_end2",
        "go_Analyze", "go_AnalyzeEx", "go_AnalyzeEx,x.Lua", "unknown"})
    Hear(w);
  EXPECT_EQ(actions.calls,
            (std::vector<std::string>{
                "stop", "speed:150", "speed:0", "pos:42", "mem:0.0.0.3|音声開始位置=00:01:02",
                "mem:0.0.0.0|", "$$dmy$$", "clear", "record", "$$dmy$$", "clear", "mark0:◆見て",
                "markEnd", "analyze", "analyzeEx", "script:x.Lua"}));
}

TEST_F(Receiver, OwnBroadcastsAreNotRunAndGoSlaveEndsTheMasterRole) {
  link.BecomeMaster();
  EXPECT_EQ(sent, std::vector<std::string>{"go_Slave"});
  Hear("go_Stop", "10.0.0.1");  // its own word coming back
  EXPECT_TRUE(actions.calls.empty());
  EXPECT_TRUE(link.master());
  Hear("go_Slave", "10.0.0.9");  // another instance became master
  EXPECT_FALSE(link.master());
}

// Work done for a received word never broadcasts, even on an instance in the master role.
TEST_F(Receiver, ReceivedWorkSendsNothing) {
  class Relaying : public LoggingActions {
   public:
    LinkState* link = nullptr;
    void stop() override { link->broadcastControl("go_Stop"); }
  } relaying;
  relaying.link = &link;
  ControlReceiver r(link, relaying, {dir.path(), 4});
  link.setMaster(true);
  r.OnDatagram("go_Stop", "10.0.0.2", "10.0.0.1");
  r.RunQueued();
  EXPECT_TRUE(sent.empty());
  link.broadcastControl("go_Stop");  // the user's own click still sends
  EXPECT_EQ(sent, std::vector<std::string>{"go_Stop"});
}

// A flood queues at most the capacity, drops the rest with one error line per burst, and a
// handler that runs the queue from inside itself (a nested event loop) runs nothing.
TEST_F(Receiver, ReceptionIsBoundedAndNeverNested) {
  int wakes = 0;
  receiver.onQueued = [&] { ++wakes; };
  for (int i = 0; i < 1000; ++i) receiver.OnDatagram("go_Pos," + std::to_string(i), "10.0.0.2", "");
  EXPECT_EQ(receiver.pending(), 4u);
  EXPECT_EQ(receiver.dropped(), 996u);
  EXPECT_EQ(wakes, 1);
  EXPECT_EQ(receiver.RunQueued(2), 2u);
  EXPECT_EQ(receiver.RunQueued(), 2u);
  ASSERT_EQ(actions.calls.size(), 5u);
  EXPECT_EQ(actions.calls[0].rfind("error:", 0), 0u);
  EXPECT_EQ(actions.calls[1], "pos:0");
  EXPECT_EQ(actions.calls[4], "pos:3");

  class Nesting : public LoggingActions {
   public:
    ControlReceiver* r = nullptr;
    std::size_t nestedRan = 99;
    void stop() override { nestedRan = r->RunQueued(); }
  } nesting;
  ControlReceiver r(link, nesting, {dir.path(), 4});
  nesting.r = &r;
  r.OnDatagram("go_Stop", "10.0.0.2", "");
  r.OnDatagram("go_Spd,7", "10.0.0.2", "");
  EXPECT_EQ(r.RunQueued(1), 1u);
  EXPECT_EQ(nesting.nestedRan, 0u);
  EXPECT_EQ(r.pending(), 1u);
}

// The file-name words reach only bare names of the start folder; a refusal is one error line
// and nothing else runs.
TEST_F(Receiver, FileNameWordsStayInTheStartFolder) {
  Hear("go_Save2,a.cap");
  Hear("go_Open2,表.cap");  // 0x95 0x5C on the wire: a character, not a separator
  Hear("go_Analyze,s.Lua");
  Hear("go_Save2,../x.cap");
  EXPECT_EQ(actions.calls[0], "save:a.cap|a.cap");
  EXPECT_EQ(actions.calls[1], "open:表.cap");
  EXPECT_EQ(actions.calls[2], "script:s.Lua");
  ASSERT_EQ(actions.calls.size(), 4u);
  EXPECT_NE(actions.calls[3].find("開始フォルダ外のファイル名のため実行しません。"),
            std::string::npos);
  EXPECT_NE(actions.calls[3].find("go_Save2,../x.cap"), std::string::npos);
}

TEST(StartFolderFile, RefusesEverythingButABareNameInTheFolder) {
  test::TempDir dir;
  std::filesystem::create_directory(dir.path() / "sub");
  struct Case {
    std::string name;
    bool ok;
  };
  std::vector<Case> cases = {
      {"a.cap", true},     {"記録 1.cap", true},    {"a..b.cap", true},   {"表.cap", true},
      {"", false},         {"..", false},           {".", false},         {"...", false},
      {"../x.cap", false}, {"sub/x.cap", false},    {"..\\x.cap", false}, {"/etc/passwd", false},
      {"C:x.cap", false},  {"c:\\w\\x.cap", false}, {"a.cap:s", false},   {"x\n.cap", false},
      {"NUL.cap", false},  {"com1", false},
  };
#ifndef _WIN32
  // Links that lead out of the folder are refused; one that stays inside is fine.
  ASSERT_EQ(symlink("/etc/passwd", dir.file("out.cap").c_str()), 0);
  ASSERT_EQ(symlink("in.cap", dir.file("alias.cap").c_str()), 0);
  ASSERT_EQ(symlink("/tmp", dir.file("up").c_str()), 0);
  cases.insert(cases.end(), {{"alias.cap", true}, {"out.cap", false}, {"up", false}});
#endif
  for (const Case& c : cases) {
    const StartFolderFile f = ResolveStartFolderFile(dir.path(), c.name);
    EXPECT_EQ(f.ok(), c.ok) << c.name << " " << f.refusal;
    if (f.ok()) {
      EXPECT_EQ(f.path.parent_path(), std::filesystem::canonical(dir.path()));
    } else {
      EXPECT_TRUE(f.path.empty());
    }
  }
}

TEST(ControlBroadcaster, SendsTheWordInCodePage932ToTheControlPort) {
  test::RecordingSender wire;
  ControlBroadcaster b(wire);
  EXPECT_TRUE(b.Send("run_MARK_0,◆この部分に注目！"));
  ASSERT_EQ(wire.sent.size(), 1u);
  const test::Datagram& d = wire.sent[0];
  EXPECT_EQ(d.bytes, EncodeCp932("run_MARK_0,◆この部分に注目！"));
  EXPECT_EQ(d.address, "255.255.255.255");
  EXPECT_EQ(d.port, kControlPort);
  EXPECT_TRUE(d.broadcast);
  EXPECT_EQ(d.from, kControlPort);
}

}  // namespace
}  // namespace scriv
