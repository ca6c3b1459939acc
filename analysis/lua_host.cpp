/*
 * Runs a Lua script against a loaded log and the analysis windows. RunLuaScript creates a fresh
 * state, stores the address of its Run in the registry, loads the chunk, registers the host
 * functions as the table Scrivlog and calls the global Analyze or ExportFile; when that fails,
 * ErrorHook follows except in a listed export. Host functions read their arguments first, find the
 * Run through RunOf and do their C++ work inside Guard. Text crosses in code page 932 through
 * FromLua and Push, file paths as plain bytes. CountHook cuts in regularly for window events and
 * stop requests.
 */
#include "analysis/lua_host.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "analysis/count_chars.h"
#include "core/atomic_file.h"
#include "core/codec.h"
#include "core/prompt.h"
#include "core/record_text.h"
#include "core/text.h"

namespace scriv {

namespace {

// The count covers Lua instructions only, so the time spent inside one C function is not
// interrupted. A smaller value answers a stop request sooner but slows the script.
constexpr int kHookInstructions = 4096;
constexpr auto kMessageInterval = std::chrono::milliseconds(50);
// LuaTextTable allocates this many columns, and CellTitle and TCellSet limit their argument by it.
constexpr int kTableColumns = 24;

// What the host functions of one run reach, kept in the state's registry.
struct Run {
  // These pointers are borrowed from the caller's context or from locals of RunLuaScript, which
  // outlive the Lua state.
  const LuaRunContext* ctx = nullptr;
  LuaWindows* windows = nullptr;
  std::string* stateText = nullptr;
  // Stays true once set; RunLuaScript uses it to tell a stop from a script error.
  bool stopped = false;
  std::chrono::steady_clock::time_point lastMessages;
};

// Only the address matters: as a light userdata key it cannot clash with a string key in the
// registry.
char kRunKey;

// RunLuaScript writes the entry before it opens the libraries or sets the hook; nothing may call
// this earlier.
Run& RunOf(lua_State* L) {
  lua_pushlightuserdata(L, &kRunKey);
  lua_rawget(L, LUA_REGISTRYINDEX);
  Run* run = static_cast<Run*>(lua_touserdata(L, -1));
  lua_pop(L, 1);
  return *run;
}

// ---- the code page boundary ----
// Arguments are read before any C++ object lives in a host function's frame: a Lua argument
// error leaves the function by longjmp.
std::string_view RawString(lua_State* L, int i) {
  // The view points into the Lua string and holds only while the argument stays on the stack. A
  // number is accepted too and converted to a string in place.
  std::size_t n = 0;
  const char* s = luaL_checklstring(L, i, &n);
  return {s, n};
}
std::string FromLua(std::string_view bytes) { return DecodeCp932(bytes); }
void Push(lua_State* L, std::string_view utf8) {
  const std::string bytes = EncodeCp932(utf8);
  lua_pushlstring(L, bytes.data(), bytes.size());
}
int Trunc(lua_Number v) {
  // Negated so that NaN also lands here: 3e9 gives 2147483647, minus infinity the smallest int,
  // and NaN gives 0. A plain cast of such values would be undefined.
  if (!(v > -2147483648.0 && v < 2147483648.0))
    return v > 0 ? 2147483647 : v < 0 ? -2147483647 - 1 : 0;
  return static_cast<int>(v);
}
// File names cross as the file system names them (UTF-8 here): a path from SaveDialog must
// open with io.open, and a path a script hands back must name the same file.
void PushPath(lua_State* L, std::string_view path) { lua_pushlstring(L, path.data(), path.size()); }
std::string PathFromLua(std::string_view bytes) { return std::string(bytes); }
std::string StackText(lua_State* L, int index) {
  // index is negative, counted from the top. With a single value on the stack, -2 gives an empty
  // text, and so does a value that is neither string nor number.
  if (lua_gettop(L) < -index) return {};
  std::size_t n = 0;
  const char* s = lua_tolstring(L, index, &n);
  return s ? FromLua({s, n}) : std::string();
}

// Runs body; a C++ exception becomes a Lua error once the exception and everything of the
// body is gone. With caption, the failure is shown in a box instead and the script goes on.
template <typename Body>
int Guard(lua_State* L, Body body, const char* caption = nullptr) {
  // lua_error leaves by longjmp, which runs no destructors. The handler therefore only pushes the
  // message, and the jump is made after the exception has been released.
  bool failed = false;
  try {
    return body();
  } catch (const std::exception& e) {
    if (caption) {
      Run& run = RunOf(L);
      if (run.ctx->prompt) run.ctx->prompt->message(caption, e.what(), PromptIcon::Information);
      // No results: a script that assigns the call gets nil.
      return 0;
    }
    lua_pushstring(L, EncodeCp932(e.what()).c_str());
    failed = true;
  } catch (...) {
    lua_pushstring(L, "unknown error");
    failed = true;
  }
  if (failed) return lua_error(L);
  return 0;
}

// ---- host functions ----

// SaveDialog / OpenDialog: the chosen path, or "" when cancelled; the filter defaults to
// Lua scripts.
int FileDialog(lua_State* L, bool save) {
  // A missing argument and an explicit nil both select the default filter.
  const bool given = lua_gettop(L) >= 1 && !lua_isnil(L, 1);
  const std::string_view raw = given ? RawString(L, 1) : "";
  return Guard(L, [&] {
    Run& run = RunOf(L);
    const std::string filter = given ? FromLua(raw) : kLuaScriptFilter;
    // Stays empty without a prompt, which looks to the script like a cancelled dialog.
    std::string path;
    if (run.ctx->prompt) {
      auto& prompt = *run.ctx->prompt;
      path = (save ? prompt.chooseSaveFile("", filter, "") : prompt.chooseOpenFile("", filter, ""))
                 .value_or("");
    }
    PushPath(L, path);
    return 1;
  });
}
int SaveDialog(lua_State* L) { return FileDialog(L, true); }
int OpenDialog(lua_State* L) { return FileDialog(L, false); }

int ReadLine(lua_State* L) {
  // Read outside Guard, so an argument that is no number is a Lua error, while a negative index is
  // thrown inside and only shows the box.
  const lua_Integer index = luaL_checkinteger(L, 1);
  return Guard(
      L,
      [&] {
        Run& run = RunOf(L);
        const PlayData* data = run.ctx->playData;
        const std::size_t count = data ? data->lines.size() : 0;
        if (index < 0)
          throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
        // Indices count from 0. Past the end the script gets eight commas, which split into nine
        // empty fields, so the end has to be found with CountLine.
        const std::string line = static_cast<std::size_t>(index) >= count
                                     ? std::string(",,,,,,,,")
                                     : std::string(data->lines[static_cast<std::size_t>(index)]);
        const std::vector<std::string> fields = SplitCommaText(line);
        // Lua guarantees a C function only 20 free stack slots, and a line may split into more
        // fields.
        if (!lua_checkstack(L, static_cast<int>(fields.size()) + 1))
          throw std::runtime_error("stack overflow");
        // Unescaping follows the split, so a comma it produces stays inside its field.
        for (const auto& f : fields) Push(L, UnescapePayload(f));
        return static_cast<int>(fields.size());
      },
      "Lua Error - Fn:ReadLine");
}

int CountLine(lua_State* L) {
  Run& run = RunOf(L);
  lua_pushinteger(
      L, run.ctx->playData ? static_cast<lua_Integer>(run.ctx->playData->lines.size()) : 0);
  return 1;
}

int Message(lua_State* L) {
  const std::string_view raw = RawString(L, 1);
  return Guard(L, [&] {
    Run& run = RunOf(L);
    if (run.ctx->prompt)
      run.ctx->prompt->message(kLuaMessageCaption, FromLua(raw), PromptIcon::Information);
    return 0;
  });
}

int InputBox(lua_State* L) {
  const std::string_view prompt = RawString(L, 1);
  const std::string_view def = RawString(L, 2);
  return Guard(L, [&] {
    Run& run = RunOf(L);
    // Returned unchanged when the box is cancelled or there is no prompt.
    std::string answer = FromLua(def);
    if (run.ctx->prompt)
      answer = run.ctx->prompt->input(kLuaInputCaption, FromLua(prompt), answer).value_or(answer);
    Push(L, answer);
    return 1;
  });
}

int ProgressDlg(lua_State* L) {
  const std::string_view text = RawString(L, 1);
  const std::string_view percent = RawString(L, 2);
  return Guard(L, [&] {
    Run& run = RunOf(L);
    run.windows->Progress(FromLua(text), StrToIntDef(FromLua(percent), 0));
    // Runs the window's events at once instead of waiting for CountHook's interval.
    if (run.ctx->processMessages) run.ctx->processMessages();
    return 0;
  });
}

int Version(lua_State* L) {
  return Guard(L, [&] {
    Push(L, RunOf(L).ctx->version);
    return 1;
  });
}

int SetState(lua_State* L) {
  // RunLuaScript reads this text back: it becomes the argument of ErrorHook after a failed
  // analysis and of ExportFile in a listed export.
  const std::string_view text = RawString(L, 1);
  return Guard(L, [&] {
    *RunOf(L).stateText = FromLua(text);
    return 0;
  });
}

int Byte2Wordsense(lua_State* L) {
  const std::string_view text = RawString(L, 1);
  return Guard(L, [&] {
    const std::string t = FromLua(text);
    // With countWordSense "ABC", three bytes, comes back as "ＡＢＣ", six bytes in code page 932.
    Push(L, RunOf(L).ctx->countWordSense ? ToFullWidth(t) : t);
    return 1;
  });
}

int MatrixUpdate(lua_State* L) {
  return Guard(L, [&] {
    RunOf(L).windows->MatrixUpdate();
    return 0;
  });
}
int InitMatrixs(lua_State* L) {
  return Guard(L, [&] {
    RunOf(L).windows->InitMatrixs();
    return 0;
  });
}
int InitPlot(lua_State* L) {
  return Guard(L, [&] {
    RunOf(L).windows->InitPlot();
    return 0;
  });
}

int PlotData(lua_State* L) {
  // Trunc cuts toward zero, so 2.9 becomes 2 and -2.9 becomes -2. A missing argument raises a Lua
  // error instead of showing the box, because it is noticed before Guard.
  const int x = Trunc(luaL_checknumber(L, 1));
  const int reset = Trunc(luaL_checknumber(L, 2));
  const int y = Trunc(luaL_checknumber(L, 3));
  const int withMean = Trunc(luaL_checknumber(L, 4));
  const int member = Trunc(luaL_checknumber(L, 5));
  return Guard(
      L,
      [&] {
        RunOf(L).windows->PlotData(x, reset, y, withMean, member);
        return 0;
      },
      "Lua Error - Fn:PlotData");
}

int DataInit(lua_State* L) {
  return Guard(L, [&] {
    RunOf(L).windows->DataInit();
    return 0;
  });
}

int DataStore(lua_State* L) {
  const std::string_view ip = RawString(L, 1);
  const int column = Trunc(luaL_checknumber(L, 2));
  const int time = Trunc(luaL_checknumber(L, 3));
  const int mode = Trunc(luaL_checknumber(L, 4));
  // Whole numbers only: 2.9 is stored as 2, whereas DataStoreMatrix keeps the fraction.
  const int value = Trunc(luaL_checknumber(L, 5));
  return Guard(
      L,
      [&] {
        RunOf(L).windows->DataStore(FromLua(ip), column, time,
                                    mode > 0 ? MetricMode::Mean : MetricMode::Sum, value);
        return 0;
      },
      "Lua Error - Fn:DataStore");
}

int DataStoreMatrix(lua_State* L) {
  const std::string_view ip = RawString(L, 1);
  const std::string_view partners = RawString(L, 2);
  const int column = Trunc(luaL_checknumber(L, 3));
  // The order differs from DataStore: here the value comes fourth and the mode fifth.
  const lua_Number value = luaL_checknumber(L, 4);
  const int mode = Trunc(luaL_checknumber(L, 5));
  return Guard(
      L,
      [&] {
        RunOf(L).windows->DataStoreMatrix(FromLua(ip), FromLua(partners), column, value,
                                          mode > 0 ? MetricMode::Mean : MetricMode::Sum);
        return 0;
      },
      "Lua Error - Fn:DataStore_Matrix");
}

int MemberPos(lua_State* L) {
  const std::string_view ip = RawString(L, 1);
  return Guard(L, [&] {
    lua_pushinteger(L, RunOf(L).windows->MemberPos(FromLua(ip)));
    return 1;
  });
}

int MemberName(lua_State* L) {
  const std::string_view raw = RawString(L, 1);
  return Guard(L, [&] {
    LuaWindows& w = *RunOf(L).windows;
    const std::string ip = FromLua(raw);
    std::string name;
    // The first match wins, and the search includes row 0. An unknown address gives an empty name.
    for (int r = 0; r < w.RowCount(); ++r)
      if (w.GetCell(0, r) == ip) {
        name = w.GetCell(1, r);
        break;
      }
    Push(L, name);
    return 1;
  });
}

int MemberIP(lua_State* L) {
  const int row = Trunc(luaL_checknumber(L, 1));
  return Guard(L, [&] {
    LuaWindows& w = *RunOf(L).windows;
    Push(L, row >= 0 && row < w.RowCount() ? w.GetCell(0, row) : std::string());
    return 1;
  });
}

int TCellCountCol(lua_State* L) {
  // The fixed 24, not the count last given to TCellSet.
  lua_pushinteger(L, kTableColumns);
  return 1;
}

int TCellCountRow(lua_State* L) {
  return Guard(L, [&] {
    lua_pushinteger(L, RunOf(L).windows->RowCount());
    return 1;
  });
}

int CellTitle(lua_State* L) {
  const int column = Trunc(luaL_checknumber(L, 1));
  const std::string_view text = RawString(L, 2);
  return Guard(L, [&] {
    LuaWindows& w = *RunOf(L).windows;
    if (column >= 0 && column < kTableColumns) w.SetCell(column, 0, FromLua(text));
    // Sent even when the column was out of range and nothing was written.
    w.TitlesChanged();
    return 0;
  });
}

int FormatCell(lua_State* L) {
  const int column = Trunc(luaL_checknumber(L, 1));
  const int digits = std::clamp(Trunc(luaL_checknumber(L, 2)), 0, 30);
  return Guard(L, [&] {
    LuaWindows& w = *RunOf(L).windows;
    // Row 0 holds the titles. A cell that is no number raises a Lua error, by which time the rows
    // above it are already rewritten.
    for (int r = 1; r < w.RowCount(); ++r) {
      const std::string cell = w.GetCell(column, r);
      if (cell.empty()) continue;
      std::size_t start = 0;
      while (start < cell.size() && cell[start] == ' ') ++start;
      double v = 0;
      if (!ParseWholeDouble(std::string_view(cell).substr(start), v))
        throw std::runtime_error("'" + cell + "' is not a valid floating point value");
      w.SetCell(column, r, FormatFixed(v, 0, digits));
    }
    return 0;
  });
}

int GetCell(lua_State* L) {
  const int column = Trunc(luaL_checknumber(L, 1));
  const int row = Trunc(luaL_checknumber(L, 2));
  return Guard(L, [&] {
    Push(L, RunOf(L).windows->GetCell(column, row));
    return 1;
  });
}

int SetCell(lua_State* L) {
  const int column = Trunc(luaL_checknumber(L, 1));
  const int row = Trunc(luaL_checknumber(L, 2));
  const std::string_view text = RawString(L, 3);
  return Guard(L, [&] {
    RunOf(L).windows->SetCell(column, row, FromLua(text));
    return 0;
  });
}

int TCellSet(lua_State* L) {
  const int count = Trunc(luaL_checknumber(L, 1));
  return Guard(L, [&] {
    // A request for 1 gives 2 columns, one for 99 gives 24.
    RunOf(L).windows->SetColumnCount(std::clamp(count, 2, kTableColumns));
    return 0;
  });
}

int GetPlayDataCount(lua_State* L) {
  Run& run = RunOf(L);
  lua_pushinteger(
      L, run.ctx->playData ? static_cast<lua_Integer>(run.ctx->playData->TimeList2.size()) : 0);
  return 1;
}

int GetPlayData(lua_State* L) {
  const lua_Integer index = luaL_checkinteger(L, 1);
  return Guard(L, [&] {
    const PlayData* data = RunOf(L).ctx->playData;
    const lua_Integer count = data ? static_cast<lua_Integer>(data->TimeList2.size()) : 0;
    // Index 0 counts as out of range, like negative and too large ones, and gives three empty
    // texts. A script walks from 1 to GetPlayDataCount() - 1.
    if (index > 0 && index < count) {
      const auto row = data->TimeList2[static_cast<std::size_t>(index)];
      for (int c = 1; c <= 3; ++c) Push(L, row[static_cast<std::size_t>(c)]);
    } else {
      for (int c = 0; c < 3; ++c) lua_pushstring(L, "");
    }
    return 3;
  });
}

int GetTotalTime(lua_State* L) {
  Run& run = RunOf(L);
  lua_pushinteger(L, run.ctx->playData ? run.ctx->playData->PlayPosMax : 0);
  return 1;
}

int GetSoundFile(lua_State* L) {
  return Guard(L, [&] {
    PushPath(L, RunOf(L).windows->SoundFile());
    return 1;
  });
}
int GetSoundOffset(lua_State* L) {
  return Guard(L, [&] {
    lua_pushinteger(L, RunOf(L).windows->SoundOffset());
    return 1;
  });
}
int GetSoundSpeed(lua_State* L) {
  return Guard(L, [&] {
    lua_pushinteger(L, RunOf(L).windows->SoundSpeed());
    return 1;
  });
}
int GetSoundDelay(lua_State* L) {
  return Guard(L, [&] {
    lua_pushinteger(L, RunOf(L).windows->SoundDelay());
    return 1;
  });
}
int OpenSoundFile(lua_State* L) {
  const std::string_view path = RawString(L, 1);
  return Guard(L, [&] {
    RunOf(L).windows->OpenSoundFile(PathFromLua(path));
    return 0;
  });
}
int CloseSoundFile(lua_State* L) {
  return Guard(L, [&] {
    RunOf(L).windows->CloseSoundFile();
    return 0;
  });
}

int FConvSJIS2UTF8(lua_State* L) {
  const std::string_view source = RawString(L, 1);
  const std::string_view target = RawString(L, 2);
  return Guard(L, [&] {
    // The source is read whole before the target is written, so both may name the same file.
    const std::string bytes = ReadWholeFile(PathFromLua(source));
    // With the byte-order mark, so that FConvUTF82SJIS (and the system's editors) know it.
    WriteFileAtomically(PathFromLua(target), "\xEF\xBB\xBF" + DisplayText(DecodeCp932(bytes)));
    return 0;
  });
}

int FConvUTF82SJIS(lua_State* L) {
  const std::string_view source = RawString(L, 1);
  const std::string_view target = RawString(L, 2);
  return Guard(L, [&] {
    const std::string bytes = ReadWholeFile(PathFromLua(source));
    WriteFileAtomically(PathFromLua(target), EncodeCp932(DecodeTextFile(bytes)));
    return 0;
  });
}

// Scripts call these by the quoted names, as in Scrivlog.ReadLine, so the strings are the
// interface and a C++ function can be renamed without touching scripts. The null pair ends the
// list for luaL_register.
const luaL_Reg kFunctions[] = {
    {"SaveDialog", SaveDialog},
    {"OpenDialog", OpenDialog},
    {"ReadLine", ReadLine},
    {"CountLine", CountLine},
    {"Message", Message},
    {"InputBox", InputBox},
    {"ProgressDlg", ProgressDlg},
    {"Version", Version},
    {"SetState", SetState},
    {"Byte2Wordsense", Byte2Wordsense},
    {"MatrixUpdate", MatrixUpdate},
    {"InitMatrixs", InitMatrixs},
    {"InitPlot", InitPlot},
    {"PlotData", PlotData},
    {"DataInit", DataInit},
    {"DataStore", DataStore},
    {"DataStore_Matrix", DataStoreMatrix},
    {"MemberPos", MemberPos},
    {"MemberName", MemberName},
    {"MemberIP", MemberIP},
    {"TCellCountCol", TCellCountCol},
    {"TCellCountRow", TCellCountRow},
    {"CellTitle", CellTitle},
    {"FormatCell", FormatCell},
    {"GetCell", GetCell},
    {"SetCell", SetCell},
    {"TCellSet", TCellSet},
    {"GetPlayDataCount", GetPlayDataCount},
    {"GetPlayData", GetPlayData},
    {"GetTotalTime", GetTotalTime},
    {"GetSoundFile", GetSoundFile},
    {"GetSoundOffset", GetSoundOffset},
    {"GetSoundSpeed", GetSoundSpeed},
    {"GetSoundDelay", GetSoundDelay},
    {"OpenSoundFile", OpenSoundFile},
    {"CloseSoundFile", CloseSoundFile},
    {"FConvSJIS2UTF8", FConvSJIS2UTF8},
    {"FConvUTF82SJIS", FConvUTF82SJIS},
    {nullptr, nullptr},
};
// The extra entry is the null pair; adding a function means raising both numbers.
static_assert(sizeof kFunctions / sizeof kFunctions[0] == 39, "38 host functions");

// The instruction-count hook: a stop request ends the script (and, once stopped, every
// further instruction fails, so that a pcall inside the script cannot keep it alive); the
// window's events run about every 50 ms.
void CountHook(lua_State* L, lua_Debug*) {
  Run& run = RunOf(L);
  if (!run.stopped) {
    const auto now = std::chrono::steady_clock::now();
    // Events come before the stop test, so a stop requested while they are handled takes effect in
    // this same call.
    if (run.ctx->processMessages && now - run.lastMessages >= kMessageInterval) {
      run.lastMessages = now;
      run.ctx->processMessages();
    }
    if (run.ctx->shouldStop && run.ctx->shouldStop()) {
      run.stopped = true;
      lua_sethook(L, CountHook, LUA_MASKCOUNT, 1);
    }
  }
  if (run.stopped) {
    // Static because luaL_error jumps out without running destructors, which would leak a local
    // string. The "%s" keeps a percent sign in the text from being read as a format.
    static const std::string stopped = EncodeCp932(kLuaStoppedText);
    luaL_error(L, "%s", stopped.c_str());
  }
}

// Used when the context has no windows, so that host functions need no null test.
class NoWindows : public LuaWindows {};

}  // namespace

// ---- LuaTextTable ----

LuaTextTable::LuaTextTable() { DataInit(); }

void LuaTextTable::DataInit() {
  // Row 0 takes the titles, which leaves rows 1 to 120 for members. means_ has the same shape and
  // is reset together with cells_, or averages would go on from discarded values.
  cells_.assign(121, std::vector<std::string>(kTableColumns));
  means_.assign(121, std::vector<std::pair<double, int>>(kTableColumns));
  columns_ = kTableColumns;
  const std::vector<std::string> titles = AnalysisEngine().columnTitles();
  for (std::size_t c = 0; c < titles.size() && c < cells_[0].size(); ++c) cells_[0][c] = titles[c];
}

std::string LuaTextTable::GetCell(int column, int row) {
  // A position outside the table reads as empty, and SetCell drops a write to one.
  if (row < 0 || row >= RowCount() || column < 0 || column >= columns_) return {};
  return cells_[row][column];
}

void LuaTextTable::SetCell(int column, int row, const std::string& text) {
  if (row < 0 || row >= RowCount() || column < 0 || column >= columns_) return;
  cells_[row][column] = text;
}

int LuaTextTable::MemberPos(const std::string& ip) {
  // Starts below the titles, so a found row is at least 1.
  for (int r = 1; r < RowCount(); ++r)
    if (cells_[r][0] == ip) return r;
  return -1;
}

void LuaTextTable::DataStore(const std::string& ip, int column, int, MetricMode mode, int value) {
  if (column < 0 || column >= kTableColumns) return;
  // A new address takes the first row whose address cell is empty. With all rows taken, the value
  // is dropped.
  int row = MemberPos(ip);
  if (row < 0) {
    for (int r = 1; r < RowCount() && row < 0; ++r)
      if (cells_[r][0].empty()) {
        row = r;
        cells_[r][0] = ip;
      }
    if (row < 0) return;
  }
  std::string& cell = cells_[row][column];
  // Sum keeps its total in the cell text itself, so a SetCell from the script changes what the
  // next value is added to.
  if (mode == MetricMode::Sum) {
    cell = FormatFixed(ParseLeadingDouble(cell) + value, 10, 16);
  } else if (value > 0) {
    // A mean needs the sum and the count besides the text: 10 and then 20 give 30 and 2, shown as
    // 15. Values of 0 or less are not counted.
    auto& [sum, n] = means_[row][column];
    sum += value;
    ++n;
    cell = FormatTimeText(sum / n);
  }
  // A first Mean value that is not positive leaves the cell empty; it then shows 0.
  if (cell.empty()) cell = "0";
}

// ---- the run ----

LuaRunResult RunLuaScript(const std::string& scriptPath, LuaEntry entry, const LuaRunContext& ctx) {
  LuaRunResult result;
  NoWindows none;
  std::string ownState;
  // Declared before the state is created and alive until after lua_close, because the registry
  // holds its bare address.
  Run run;
  run.ctx = &ctx;
  run.windows = ctx.windows ? ctx.windows : &none;
  run.stateText = ctx.stateText ? ctx.stateText : &ownState;
  run.lastMessages = std::chrono::steady_clock::now();
  const bool analysis = entry == LuaEntry::Analyze;
  auto status = [&](const char* s) {
    if (ctx.status) ctx.status(s);
  };
  auto report = [&](LuaOutcome outcome, const std::string& caption, const std::string& text) {
    result.outcome = outcome;
    result.caption = caption;
    result.text = text;
    // The result is already filled in, so a caller without a prompt still learns the outcome.
    if (ctx.prompt) ctx.prompt->message(caption, text, PromptIcon::Question);
  };

  status(kLuaStatusInit);
  // Only the dialog export starts with an empty state text; a listed export passes the existing
  // one to ExportFile.
  if (entry == LuaEntry::ExportDialog) run.stateText->clear();
  lua_State* L = luaL_newstate();
  if (!L) {
    report(LuaOutcome::LoadFailed,
           analysis ? kLuaLoadFailedCaptionAnalysis : kLuaLoadFailedCaptionExport,
           std::string(kLuaLoadFailedText) + "not enough memory\n");
    return result;
  }
  lua_pushlightuserdata(L, &kRunKey);
  lua_pushlightuserdata(L, &run);
  lua_rawset(L, LUA_REGISTRYINDEX);
  luaL_openlibs(L);
  lua_sethook(L, CountHook, LUA_MASKCOUNT, kHookInstructions);

  const int load = luaL_loadfile(L, scriptPath.c_str());
  if (load == LUA_ERRFILE || load == LUA_ERRSYNTAX) {
    // A failed load leaves just its message on the stack, so the -2 part is empty here.
    report(LuaOutcome::LoadFailed,
           analysis ? kLuaLoadFailedCaptionAnalysis : kLuaLoadFailedCaptionExport,
           std::string(kLuaLoadFailedText) + StackText(L, -1) + "\n" + StackText(L, -2));
  } else {
    // The chunk's own failure is not reported; its host functions are not there yet.
    lua_pcall(L, 0, 0, 0);
    // Functions defined by the chunk still find Scrivlog, because they look the global up when
    // they are called.
    luaL_register(L, "Scrivlog", kFunctions);
    int args = 0;
    if (analysis) {
      // A script without this function pushes nil here, and the lua_pcall below fails as for any
      // script error.
      lua_getfield(L, LUA_GLOBALSINDEX, "Analyze");
      lua_pushnumber(L, ctx.overCharLine);
      lua_pushnumber(L, ctx.countWordSense ? 1 : 0);
      args = 2;
    } else {
      lua_getfield(L, LUA_GLOBALSINDEX, "ExportFile");
      if (entry == LuaEntry::ExportListed) {
        Push(L, *run.stateText);
        args = 1;
      }
    }
    status(kLuaStatusRunning);
    if (lua_pcall(L, args, 0, 0) != 0) {
      // Tested first, because a stop arrives as an ordinary Lua error; no ErrorHook and no box
      // follow it.
      if (run.stopped) {
        result.outcome = LuaOutcome::Stopped;
        result.text = kLuaStoppedText;
      } else if (entry == LuaEntry::ExportListed) {
        report(LuaOutcome::EntryFailed, kLuaRuntimeCaptionExport,
               std::string(kLuaListedErrorText) + StackText(L, -1) + "\n" + StackText(L, -2));
      } else {
        // The entry's message stays on the stack beneath this call. If the hook fails too, -1 is
        // the hook's message and -2 the entry's. Without an ErrorHook the call on nil fails and
        // ends in that same report.
        lua_getfield(L, LUA_GLOBALSINDEX, "ErrorHook");
        int hookArgs = 0;
        if (analysis) {
          Push(L, *run.stateText);
          hookArgs = 1;
        }
        if (lua_pcall(L, hookArgs, 0, 0) == 0) {
          result.outcome = LuaOutcome::HookHandled;
        } else if (run.stopped) {
          // The stop came while ErrorHook was running.
          result.outcome = LuaOutcome::Stopped;
          result.text = kLuaStoppedText;
        } else {
          report(LuaOutcome::EntryFailed,
                 analysis ? kLuaRuntimeCaptionAnalysis : kLuaRuntimeCaptionExport,
                 std::string(kLuaRuntimeErrorText) + StackText(L, -1) + "\n" + StackText(L, -2));
        }
      }
    }
  }
  lua_close(L);
  if (analysis) status(kLuaStatusDone);
  return result;
}

// Blanks outside quotes separate items just as commas do, and a doubled quote inside quotes stands
// for one: a,"b ""c""" d gives three items, a, b "c" and d. An empty text gives no items.
std::vector<std::string> SplitCommaText(std::string_view s) {
  std::vector<std::string> out;
  auto blank = [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 1 && u <= ' ';
  };
  std::size_t p = 0;
  const std::size_t n = s.size();
  while (p < n && blank(s[p])) ++p;
  while (p < n) {
    std::string item;
    if (s[p] == '"') {
      ++p;
      // Without a closing quote the item runs to the end of the text.
      while (p < n) {
        if (s[p] == '"') {
          if (p + 1 < n && s[p + 1] == '"') {
            item += '"';
            p += 2;
            continue;
          }
          ++p;
          break;
        }
        item += s[p++];
      }
    } else {
      const std::size_t start = p;
      while (p<n&& static_cast<unsigned char>(s[p])> ' ' && s[p] != ',') ++p;
      item.assign(s.substr(start, p - start));
    }
    out.push_back(std::move(item));
    while (p < n && blank(s[p])) ++p;
    if (p < n && s[p] == ',') {
      // A comma at the very end announces one more, empty item: "a," gives a and an empty text.
      if (p + 1 == n) out.emplace_back();
      do {
        ++p;
      } while (p < n && blank(s[p]));
    }
  }
  return out;
}

std::vector<std::string> ListLuaScripts(const std::string& folder) {
  std::vector<std::string> names;
  // Errors do not throw: a folder that cannot be opened gives an empty list, and a later failure
  // ends the walk with the names found so far.
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    // Kept apart from ec, so an entry whose type cannot be read is skipped without ending the
    // walk.
    std::error_code fileEc;
    if (!it->is_regular_file(fileEc)) continue;
    std::string name = it->path().filename().string();
    if (name.size() < 4) continue;
    std::string ext = name.substr(name.size() - 4);
    // Only the copied extension is lowered: Test.LUA matches and keeps its spelling in the list.
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (ext == ".lua") names.push_back(std::move(name));
  }
  // A directory is walked in no specified order; this sorts by byte value, capitals before small
  // letters.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace scriv
