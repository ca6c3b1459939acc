#pragma once
// The Lua 5.1 scripting host. A run opens a fresh state with the standard libraries, runs the
// script file once, registers the library table "Scrivlog" (after the chunk ran, so that only
// the entry function reaches the program), calls the entry function (Analyze or ExportFile),
// reports every failure in the program's own words and closes the state. Text crosses the
// boundary in code page 932. An instruction-count hook lets the caller stop a script that
// never returns and lets a window handle its events meanwhile; a script error never ends the
// program.
#include <functional>
#include <string>
#include <vector>

#include "analysis/analysis_engine.h"
#include "replay/play_data.h"

namespace scriv {

class Prompt;

inline constexpr const char* kLuaScriptFilter =
    "Luaスクリプト(*.Lua)|*.Lua|すべてのファイル(*.*)|*.*";
inline constexpr const char* kLuaLoadFailedText =
    "Luaスクリプトが開けないか、構文エラーがあります。\n\n";
inline constexpr const char* kLuaLoadFailedCaptionAnalysis =
    "ファイル読み込み時、問題が発生しました。";
inline constexpr const char* kLuaLoadFailedCaptionExport = "読み込み時、問題が発生しました。";
inline constexpr const char* kLuaRuntimeErrorText = "実行時エラーが発生しました。\n\n";
inline constexpr const char* kLuaRuntimeCaptionAnalysis = "実行時に、問題が発生しました。";
inline constexpr const char* kLuaRuntimeCaptionExport = "実行時、問題が発生しました。";
inline constexpr const char* kLuaListedErrorText = "エラーがあります。\n\n";
inline constexpr const char* kLuaMessageCaption = "メッセージ (from Scrivlog/Lua)";
inline constexpr const char* kLuaInputCaption = "ユーザ入力 (from Scrivlog/Lua)";
inline constexpr const char* kLuaStatusInit = "Luaエンジン初期化中・・・";
inline constexpr const char* kLuaStatusRunning = "Luaスクリプト実行中・・・";
inline constexpr const char* kLuaStatusDone = "解析終了。";
// The error a stopped script ends with (and what the caller may show).
inline constexpr const char* kLuaStoppedText = "スクリプトを中止しました。";

// The windows' side of the host functions: the analysis tables (TAnalyzeList, the matrices,
// the graph), the voice player and the export window's progress page. The windows implement
// it; every function does nothing (or reports nothing) by default.
class LuaWindows {
 public:
  virtual ~LuaWindows() = default;
  // TAnalyzeList: 0-based grid coordinates, row 0 = titles, column 0 = IP, column 1 = name.
  virtual int RowCount() { return 0; }
  virtual std::string GetCell(int column, int row) { return {}; }
  virtual void SetCell(int column, int row, const std::string& text) {}
  virtual void SetColumnCount(int count) {}
  // The titles changed: MatrixSelect and PlotSel take the titles of columns 2.. again.
  virtual void TitlesChanged() {}
  virtual int MemberPos(const std::string& ip) { return -1; }  // FindMemberRow without a free row
  virtual void DataInit() {}
  virtual void DataStore(const std::string& ip, int column, int time, MetricMode mode, int value) {}
  virtual void DataStoreMatrix(const std::string& ip, const std::string& partners, int column,
                               double value, MetricMode mode) {}
  virtual void MatrixUpdate() {}
  virtual void InitMatrixs() {}
  virtual void InitPlot() {}
  virtual void PlotData(int x, int reset, int y, int withMean, int member) {}
  // Voice window and Replay window.
  virtual std::string SoundFile() { return {}; }
  virtual int SoundOffset() { return 0; }
  virtual int SoundSpeed() { return 0; }
  virtual int SoundDelay() { return 0; }
  virtual void OpenSoundFile(const std::string& path) {}
  virtual void CloseSoundFile() {}
  // The export window: percent 0..100 shows the state page with the gauge at percent and the
  // state label at text; any other percent shows the command page.
  virtual void Progress(const std::string& text, int percent) {}
};

// A result table of its own for runs without the analysis window (the command line): 24
// columns, 121 rows, the analysis's column titles; DataStore sums (mode 0) or averages.
class LuaTextTable : public LuaWindows {
 public:
  LuaTextTable();
  int RowCount() override { return static_cast<int>(cells_.size()); }
  std::string GetCell(int column, int row) override;
  void SetCell(int column, int row, const std::string& text) override;
  void SetColumnCount(int count) override { columns_ = count; }
  int columnCount() const { return columns_; }
  int MemberPos(const std::string& ip) override;
  void DataInit() override;
  void DataStore(const std::string& ip, int column, int time, MetricMode mode, int value) override;

 private:
  std::vector<std::vector<std::string>> cells_;
  std::vector<std::vector<std::pair<double, int>>> means_;
  int columns_ = kAnaColumns;
};

// Which entry function a run calls, and how its failures are reported.
enum class LuaEntry {
  Analyze,       // Analyze(overCharLine, countWordSense); ErrorHook(state text)
  ExportDialog,  // ExportFile(); ErrorHook(); the state text is emptied first
  ExportListed,  // ExportFile(state text); no ErrorHook
};

struct LuaRunContext {
  const PlayData* playData = nullptr;  // ReadLine, CountLine, GetPlayData, GetTotalTime
  Prompt* prompt = nullptr;            // message boxes, dialogs, the failure reports
  LuaWindows* windows = nullptr;       // null: a LuaWindows that does nothing
  std::string* stateText = nullptr;    // the program-wide state text (null: one of the run)
  std::string version = "-";           // Version()
  int overCharLine = 15;               // Analyze's first argument
  bool countWordSense = true;          // Analyze's second argument; Byte2Wordsense
  std::function<void(const std::string&)> status;
  // Asked every few thousand instructions: true ends the script (kLuaStoppedText).
  std::function<bool()> shouldStop;
  // Called about every 50 ms while the script runs, and by ProgressDlg: a window lets its
  // pending events run (its stop button among them).
  std::function<void()> processMessages;
};

enum class LuaOutcome {
  Done,         // the entry function returned
  LoadFailed,   // the file could not be read or has a syntax error (reported)
  EntryFailed,  // the entry function failed (reported, unless ErrorHook handled it)
  HookHandled,  // the entry function failed and ErrorHook ran without error
  Stopped,      // the caller stopped it (not reported)
};

struct LuaRunResult {
  LuaOutcome outcome = LuaOutcome::Done;
  std::string caption;  // of the failure box shown, if any
  std::string text;
};

// One run of a script file. Never throws for anything the script does.
LuaRunResult RunLuaScript(const std::string& scriptPath, LuaEntry entry, const LuaRunContext& ctx);

// Splits a text as a comma-text list: commas, and blanks outside double quotes, separate the
// fields; a double-quoted field keeps its content (with "" read as one "). ",,,,,,,," gives
// nine empty fields.
std::vector<std::string> SplitCommaText(std::string_view text);

// The file names matched by "*.lua" (any case) in folder, files only, in name order.
std::vector<std::string> ListLuaScripts(const std::string& folder);

}  // namespace scriv
