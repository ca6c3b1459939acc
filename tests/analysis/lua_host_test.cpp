// The Lua host: what a script sees of the program, and how each failure is reported.
#include <gtest/gtest.h>

#include <filesystem>

#include "analysis/lua_host.h"
#include "core/codec.h"
#include "tests/support/scripted_prompt.h"
#include "tests/support/temp_dir.h"

namespace scriv::test {
namespace {

// Scripts run through Run, and a test judges them by what comes back in state, table and prompt.
// The context holds pointers to sibling members, so a script's effects show up there without
// copying. Each test gets a new fixture, but several Run calls inside one test share these
// members, which is why some tests clear prompt or set state between runs.
class LuaHostTest : public ::testing::Test {
 protected:
  LuaHostTest() {
    data.lines.push_back("1.5,192.168.0.5,6711,\xE3\x81\x82 b");  // "あ b": a space splits
    data.lines.push_back("2,192.168.0.5,6711,x@[CM]@y@[YEN]@");   // escaped comma: one field
    // Row 0 is the heading row. GetPlayData(0) still gives three empty strings, while
    // GetPlayDataCount counts this row and so gives 2.
    data.TimeList2.push_back({"", "時刻", "名前", "文字"});
    data.TimeList2.push_back({"", "00:00:01\"500", "佐藤", "あ b"});
    data.PlayPosMax = 7;
    ctx.playData = &data;
    ctx.prompt = &prompt;
    ctx.windows = &table;
    ctx.stateText = &state;
    ctx.version = "2.0.0";
  }
  // Runs a script given as UTF-8 (written in code page 932, as users' scripts are).
  LuaRunResult Run(const std::string& script, LuaEntry entry = LuaEntry::ExportDialog) {
    // Each call overwrites the same s.lua, so a later run in a test replaces the earlier script.
    const std::string path = dir.file("s.lua");
    WriteBytes(path, EncodeCp932(script));
    return RunLuaScript(path, entry, ctx);
  }

  TempDir dir;
  PlayData data;
  ScriptedPrompt prompt;
  LuaTextTable table;
  std::string state;
  LuaRunContext ctx;
};

TEST_F(LuaHostTest, ReadLineSplitsAndUnescapesInCodePage932) {
  // The loop runs up to and including CountLine(), which is 2 here, so its third pass asks for a
  // line past the end.
  const LuaRunResult r = Run(R"(
function ExportFile()
  local out = {}
  for i = 0, Scrivlog.CountLine() do
    local f = {Scrivlog.ReadLine(i)}
    out[#out + 1] = #f .. ":" .. table.concat(f, "|")
  end
  local a = Scrivlog.ReadLine(0)
  local _, _, _, p = Scrivlog.ReadLine(0)
  out[#out + 1] = "bytes=" .. #p   -- "あ" is two bytes in code page 932
  Scrivlog.SetState(table.concat(out, ";"))
end)");
  EXPECT_EQ(r.outcome, LuaOutcome::Done) << r.text;
  EXPECT_EQ(state, "5:1.5|192.168.0.5|6711|あ|b;4:2|192.168.0.5|6711|x,y\\;9:||||||||;bytes=2");
}

TEST_F(LuaHostTest, TableHasTheHostFunctionsOnlyAfterTheChunk) {
  const LuaRunResult r = Run(R"(
local atTop = tostring(Scrivlog)
function ExportFile()
  local n = 0
  for _ in pairs(Scrivlog) do n = n + 1 end
  local t, name, text = Scrivlog.GetPlayData(1)
  local e1, e2, e3 = Scrivlog.GetPlayData(0)
  Scrivlog.TCellSet(1)
  local c1 = Scrivlog.TCellCountCol()
  Scrivlog.SetState(table.concat({atTop, n, t, name, text, "[" .. e1 .. e2 .. e3 .. "]",
    Scrivlog.GetPlayDataCount(), Scrivlog.GetTotalTime(), Scrivlog.Version(),
    Scrivlog.Byte2Wordsense("ab"), c1}, ","))
end)");
  EXPECT_EQ(r.outcome, LuaOutcome::Done) << r.text;
  // atTop is nil because the global does not exist yet while the chunk itself runs; inside
  // ExportFile it has 38 entries. TCellCountCol gives 24 even right after TCellSet(1), so it does
  // not follow the column count of the table checked below.
  EXPECT_EQ(state, "nil,38,00:00:01\"500,佐藤,あ b,[],2,7,2.0.0,ａｂ,24");
  EXPECT_EQ(table.columnCount(), 2);
  // A request above the limit is cut down: 30 ends as 24 columns.
  Run("function ExportFile() Scrivlog.TCellSet(30) end");
  EXPECT_EQ(table.columnCount(), 24);
}

TEST_F(LuaHostTest, GridFunctions) {
  const LuaRunResult r = Run(R"(
function ExportFile()
  Scrivlog.DataStore("10.0.0.1", 2, 0, 0, 3.9)
  Scrivlog.DataStore("10.0.0.1", 2, 0, 0, 2)
  Scrivlog.SetCell(1, 1, "名")
  Scrivlog.CellTitle(2, "回数")
  Scrivlog.FormatCell(2, 1)
  Scrivlog.SetState(table.concat({Scrivlog.MemberPos("10.0.0.1"), Scrivlog.MemberPos("x"),
    Scrivlog.MemberName("10.0.0.1"), Scrivlog.MemberIP(1), "[" .. Scrivlog.MemberIP(500) .. "]",
    Scrivlog.GetCell(2, 0), Scrivlog.GetCell(2, 1), Scrivlog.TCellCountRow()}, ","))
end)");
  EXPECT_EQ(r.outcome, LuaOutcome::Done) << r.text;
  // The new member lands in row 1, row 0 holding the titles, so the name set in cell (1, 1) is
  // what MemberName finds. The fraction of 3.9 does not reach the total: 3.9 and 2 make 5, which
  // FormatCell shows with one decimal as 5.0. An unknown member gives -1, and a row out of range
  // an empty string.
  EXPECT_EQ(state, "1,-1,名,10.0.0.1,[],回数,5.0,121");
}

// Each failure with its own box; the program goes on.
TEST_F(LuaHostTest, FailureReports) {
  struct Case {
    const char* script;
    LuaEntry entry;
    LuaOutcome outcome;
    const char* caption;
    const char* text;  // the start of the box text
  };
  // Level 0 in error() keeps Lua from adding a script position, so the message is exactly boom.
  // When the hook fails too, the entry's own message still comes first.
  const Case cases[] = {
      {"function ExportFile(\n", LuaEntry::ExportDialog, LuaOutcome::LoadFailed,
       kLuaLoadFailedCaptionExport, "Luaスクリプトが開けないか、構文エラーがあります。\n\n"},
      {"function Analyze(\n", LuaEntry::Analyze, LuaOutcome::LoadFailed,
       kLuaLoadFailedCaptionAnalysis, "Luaスクリプトが開けないか、構文エラーがあります。\n\n"},
      // A missing entry: the call fails, and so does the missing ErrorHook.
      {"x = 1", LuaEntry::Analyze, LuaOutcome::EntryFailed, kLuaRuntimeCaptionAnalysis,
       "実行時エラーが発生しました。\n\nattempt to call a nil value\nattempt to call a nil value"},
      {"x = 1", LuaEntry::ExportDialog, LuaOutcome::EntryFailed, kLuaRuntimeCaptionExport,
       "実行時エラーが発生しました。\n\nattempt to call a nil value\nattempt to call a nil value"},
      {"function ExportFile() error('boom', 0) end function ErrorHook() error('hook', 0) end",
       LuaEntry::ExportListed, LuaOutcome::EntryFailed, kLuaRuntimeCaptionExport,
       "エラーがあります。\n\nboom\n"},
      // An argument error is the script's own error.
      {"function ExportFile() Scrivlog.Message() end", LuaEntry::ExportDialog,
       LuaOutcome::EntryFailed, kLuaRuntimeCaptionExport, "実行時エラーが発生しました。\n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    // Boxes pile up in the shared prompt, so without this the second case would already see two.
    prompt.clear();
    const LuaRunResult r = Run(c.script, c.entry);
    EXPECT_EQ(r.outcome, c.outcome);
    // This must be an ASSERT, because the lines below index the first box.
    ASSERT_EQ(prompt.boxes().size(), 1u);
    EXPECT_EQ(prompt.boxes()[0].caption, c.caption);
    EXPECT_EQ(prompt.boxes()[0].icon, PromptIcon::Question);
    // rfind with position 0 tests for a prefix; the remaining text is not compared.
    EXPECT_EQ(prompt.boxes()[0].text.rfind(c.text, 0), 0u) << prompt.boxes()[0].text;
  }
}

TEST_F(LuaHostTest, SyntaxErrorRunsNothingAndTopLevelErrorIsSilent) {
  const std::string marker = dir.file("ran");
  // The first line of the script would create the marker if the chunk began to run. Lua compiles
  // the whole chunk first, so the error on the second line keeps the first from running.
  Run("io.open('" + marker + "', 'w'):close()\nfunction ExportFile(");
  EXPECT_FALSE(std::filesystem::exists(marker));
  prompt.clear();
  // ExportFile is already defined when the top-level error is raised, so the entry can still be
  // called.
  const LuaRunResult r =
      Run("function ExportFile() Scrivlog.SetState('entry ran') end\nerror('top level')");
  EXPECT_EQ(r.outcome, LuaOutcome::Done);
  EXPECT_TRUE(prompt.boxes().empty());
  EXPECT_EQ(state, "entry ran");
}

TEST_F(LuaHostTest, ErrorHookAndStateText) {
  // Analysis use: ErrorHook gets the state text and handles the failure; no box.
  state = "kept";
  LuaRunResult r = Run(R"(
function Analyze(over, sense) Scrivlog.SetState(over .. "/" .. sense) error("x") end
function ErrorHook(s) Scrivlog.SetState("hook:" .. s) end)",
                       LuaEntry::Analyze);
  EXPECT_EQ(r.outcome, LuaOutcome::HookHandled);
  // Analyze was given 15 and 1 from the context's defaults and stored them before failing. The
  // hook therefore sees 15/1, not the earlier text and not the error message x.
  EXPECT_EQ(state, "hook:15/1");
  EXPECT_TRUE(prompt.boxes().empty());
  // A listed script gets the state text as its argument; a dialog-chosen one none (and the
  // state text is emptied first).
  state = "ｓ";
  r = Run("function ExportFile(s) Scrivlog.SetState('got:' .. tostring(s)) end",
          LuaEntry::ExportListed);
  EXPECT_EQ(state, "got:ｓ");
  r = Run("function ExportFile(s) Scrivlog.SetState('got:' .. tostring(s)) end");
  EXPECT_EQ(state, "got:nil");
}

TEST_F(LuaHostTest, HostFunctionFailureIsShownAndTheScriptGoesOn) {
  // A bad index is reported by the host and the call returns, unlike the missing argument in
  // FailureReports, which ends the script.
  const LuaRunResult r = Run(R"(
function ExportFile()
  Scrivlog.ReadLine(-1)
  Scrivlog.SetState("went on")
end)");
  EXPECT_EQ(r.outcome, LuaOutcome::Done);
  EXPECT_EQ(state, "went on");
  ASSERT_EQ(prompt.boxes().size(), 1u);
  EXPECT_EQ(prompt.boxes()[0].caption, "Lua Error - Fn:ReadLine");
  EXPECT_EQ(prompt.boxes()[0].icon, PromptIcon::Information);
}

TEST_F(LuaHostTest, DialogsAndBoxesGoThroughThePrompt) {
  // Answers are used up in the order they are queued: the save dialog takes this path, the input
  // box the next entry.
  prompt.answerPath(dir.file("出力.txt"));
  prompt.answerPath(std::nullopt);  // the input box: cancelled
  const LuaRunResult r = Run(R"(
function ExportFile()
  local p = Scrivlog.SaveDialog()
  local f = io.open(p, "w") f:write("あ") f:close()
  Scrivlog.Message("完了")
  Scrivlog.SetState(Scrivlog.InputBox("問", "既定"))
end)");
  EXPECT_EQ(r.outcome, LuaOutcome::Done) << r.text;
  // The script's bytes reach the file unconverted, as code page 932, while the file is found under
  // its UTF-8 name.
  EXPECT_EQ(ReadBytes(dir.file("出力.txt")), "\x82\xA0");
  EXPECT_EQ(state, "既定");  // the input box was cancelled
  const auto m = prompt.messages();
  ASSERT_EQ(m.size(), 1u);
  // The save dialog takes a place in boxes() too, so the message stands at index 1, whereas
  // messages() holds just the message.
  EXPECT_EQ(prompt.boxes()[1].caption, kLuaMessageCaption);
  EXPECT_EQ(prompt.boxes()[1].text, "完了");
}

TEST_F(LuaHostTest, FileConversions) {
  WriteBytes(dir.file("sjis.txt"), "\x82\xA0\r\n");
  const LuaRunResult r =
      Run("function ExportFile()\n"
          "Scrivlog.FConvSJIS2UTF8('" +
          dir.file("sjis.txt") + "', '" + dir.file("u.txt") +
          "')\n"
          "Scrivlog.FConvUTF82SJIS('" +
          dir.file("u.txt") + "', '" + dir.file("back.txt") + "')\nend");
  EXPECT_EQ(r.outcome, LuaOutcome::Done) << r.text;
  // The UTF-8 file starts with a byte order mark, which the way back removes again; the CR LF
  // survives both conversions.
  EXPECT_EQ(ReadBytes(dir.file("u.txt")), "\xEF\xBB\xBF\xE3\x81\x82\r\n");
  EXPECT_EQ(ReadBytes(dir.file("back.txt")), "\x82\xA0\r\n");
}

// A script that never returns, even one that catches errors, ends once a stop is asked for;
// the window's events run meanwhile.
TEST_F(LuaHostTest, LoopingScriptCanBeStopped) {
  int polls = 0;
  int messages = 0;
  // The first 200 polls answer no and each later one yes. The answer has to stay yes, because the
  // second script catches a single stop with pcall and starts looping again.
  ctx.shouldStop = [&] { return ++polls > 200; };
  ctx.processMessages = [&] { ++messages; };
  for (const char* script :
       {"function ExportFile() while true do end end",
        "function ExportFile() while true do pcall(function() while true do end end) end end"}) {
    polls = 0;
    prompt.clear();
    const LuaRunResult r = Run(script);
    EXPECT_EQ(r.outcome, LuaOutcome::Stopped);
    EXPECT_TRUE(prompt.boxes().empty());
  }
  EXPECT_GE(polls, 200);
  (void)messages;
}

TEST(LuaCommaText, Splits) {
  EXPECT_EQ(SplitCommaText(",,,,,,,,"), std::vector<std::string>(9));
  // A blank separates like a comma, blanks after a comma are skipped, a quoted comma is kept, and
  // a doubled quote inside quotes becomes one.
  EXPECT_EQ(SplitCommaText("a b,\"c, d\"\"\",  e"),
            (std::vector<std::string>{"a", "b", "c, d\"", "e"}));
  // Empty text has no field at all, not one empty field.
  EXPECT_EQ(SplitCommaText(""), std::vector<std::string>{});
}

TEST(LuaScripts, ListsLuaFilesInAnyCase) {
  TempDir dir;
  WriteBytes(dir.file("b.lua"), "");
  WriteBytes(dir.file("a.LUA"), "");
  WriteBytes(dir.file("c.txt"), "");
  // A folder with a matching name must not be listed.
  std::filesystem::create_directory(dir.file("d.lua"));
  EXPECT_EQ(ListLuaScripts(dir.path().string()), (std::vector<std::string>{"a.LUA", "b.lua"}));
}

}  // namespace
}  // namespace scriv::test
