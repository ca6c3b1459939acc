#pragma once
// The input analysis: per-typist metrics, input periods, pair intervals and the pair
// matrices, computed from the replay's play data list without any window. The analysis
// window, the statistics window, the command-line tool and the Lua host drive one engine.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/chunked_list.h"
#include "core/line_store.h"
#include "core/prompt.h"
#include "core/text.h"  // FormatFixed: the cells' "%10.16lf", "%10.1lf", ... texts

namespace scriv {

// Texts of the run.
inline constexpr const char* kAnaStatusInit = "初期化中・・・";
inline constexpr const char* kAnaStatusPeriods = "ペア特定中・・・";
inline constexpr const char* kAnaStatusChangePoints = "入力変化点網羅中";
inline constexpr const char* kAnaStatusPairCheck1 = "ペアチェック中（１）・・・";
inline constexpr const char* kAnaStatusPairCheck2 = "ペアチェック中（２）・・・";
inline constexpr const char* kAnaStatusSingle = "シングル入力除外中・・・";
inline constexpr const char* kAnaStatusWordChk = "査読文章作成中・・・";
inline constexpr const char* kAnaStatusMain = "データ分析中・・・(1/3)";
inline constexpr const char* kAnaStatusEfficiency = "データ分析中・・・(2/3)";
inline constexpr const char* kAnaStatusHistogram = "データ分析中・・・(3/3)";
inline constexpr const char* kAnaStatusFormat = "データ整形中・・・";
inline constexpr const char* kAnaStatusRadar = "レーダーチャート生成中・・・";
inline constexpr const char* kAnaStatusFinal = "最終出力を整形中・・・";
inline constexpr const char* kAnaStatusDone = "計算が終わりました。";
inline constexpr const char* kAnaStatusFailed = "計算が出来ず、途中終了しました。";
inline constexpr const char* kAnaMissingMemberCaption = "解析上の問題が発生しました";
inline constexpr const char* kAnaMissingMemberText =
    "リスト内に存在しないメンバーがいます。\r\n正確な解析ができない恐れがあります。\r\n"
    "「名前の配置を固定」を解除して、再度解析してください。";
inline constexpr const char* kAnaErrorCaption = "Error";
inline constexpr const char* kAnaErrorText = "解析が続行できないエラーが発生しました。";
inline constexpr const char* kAnaErrorTextLate = "解析が続行できないエラーが、発生しました。";
inline constexpr const char* kCalcListHeader = "時間,IP,計算列No,データ";

// The columns of the result table, in order.
enum class AnaColumn : int {
  Address,          // IPアドレス
  Name,             // 名前
  Sends,            // 送信回数
  InputTime,        // 平均入力[秒]: first typing update of a line to its commit
  InputSpread,      // 入力ﾊﾞﾗﾂｷ[秒]
  LineChars,        // 字平均: characters per committed line
  ShowInterval,     // 表出平均[秒]: commit to commit
  ShowSpread,       // 表出ﾊﾞﾗﾂｷ[秒]
  InputEfficiency,  // 入力効率(%)
  WorkRatio,        // 作業比率[%]
  InputSpeed,       // 入文 字/分
  OverLength,       // 字数超過[回]
  EscErases,        // 消去[ESC]
  BsErases,         // 消去[BS]
  EscErasedChars,   // 消字[ESC/字]
  BsErasedChars,    // 消字[BS/字]
  ErasedChars,      // 総消字
  EraseRate,        // 消字率[%]
  SentChars,        // 総送字
  ClearAll,         // 全消[回]
  UndoRecalls,      // 引戻Undo[回]
  DelRecalls,       // 引戻del[回]
  Collisions,       // 入力被り[回]
  TurnBreaks,       // 交代乱れ[回]
};
inline constexpr int kAnaColumns = static_cast<int>(AnaColumn::TurnBreaks) + 1;
// The grid index of a column.
constexpr std::size_t Col(AnaColumn c) { return static_cast<std::size_t>(c); }
// The matrix and plot choice lists hold the result columns, from 送信回数 on: item k is
// column k + 2.
constexpr AnaColumn ResultColumnOfItem(int item) { return static_cast<AnaColumn>(item + 2); }
constexpr int ItemOfResultColumn(AnaColumn c) { return static_cast<int>(c) - 2; }

// How a metric value enters its cell.
enum class MetricMode : int {
  Sum,   // added to the cell
  Mean,  // averaged over the values above the threshold
};

// The histogram's horizontal unit (the items of 横軸の単位, in order).
enum class HistogramUnit : int {
  SentChars,       // 送信したとき時の文字数
  EscErasedChars,  // ESCで消された時の文字数
  BsErasedChars,   // BSで消された時の文字数
  InputTime,       // 入力→送信までの時間
  ShowInterval,    // 表出→表出間の時間
};

// The diagnostic spans drawn on the timeline view (the debug list's items; None draws none).
enum class DebugSpans : int {
  None = -1,
  InputPeriods = 0,   // each member's input periods, in the member's lane
  PairIntervals = 1,  // the pair intervals, in lane 0
  InputSpans = 2,     // each committed line's input span, in the member's lane
};

// How a run ended.
enum class AnalysisOutcome {
  Done,
  Failed,     // the error box was shown
  Cancelled,  // a stop was requested; the engine's results are incomplete
};

// The main pass reports its progress and checks for a stop every this many records.
inline constexpr std::size_t kProgressInterval = 1024;
// The spread columns (InputSpread, ShowSpread) use at most this many samples per member.
inline constexpr int kMaxSpreadSamples = 10000;

// The kana reading cache: text -> reading, filled by the loader from reading records.
using ReadingCache = std::unordered_map<std::string, std::string>;

// What a run reads. The play data list is only read.
struct AnalysisInput {
  const LineStore* playData = nullptr;
  // The member name map of the replay (source IP -> typist name), for the snapshot table.
  std::function<std::string(const std::string& ip)> memberName;
  // Looked up first, and filled by the fallback for texts it lacks.
  ReadingCache* readingCache = nullptr;
  // Reading of a text that the cache lacks (the MeCab reading in the program); may be empty.
  std::function<std::string(const std::string& text)> readingFallback;
  // The replay's multi-channel flag: all channels recorded, loaded without a channel filter.
  bool multiChannel = false;
  // Optional: an owner of *playData. With it the snapshot table reads its lines from the list
  // after the run (the list must stay unchanged while the engine keeps that table); without
  // it the table keeps a copy of the list.
  std::shared_ptr<const void> playDataOwner;
  // Optional, for a run whose final results are all that is read after it (one analysis of a
  // file, as the command line's analyze does it): the play data list to read instead of
  // playData. The run empties it, freeing its text while reading it; it keeps no lines for the
  // snapshot table, writes none of its cells, and leaves no analysis cache (cacheValid() is
  // false after it).
  LineStore* disposablePlayData = nullptr;
};

struct AnalysisOptions {
  int lowerTime = 10;     // v_LowerTime
  int disabledTime = 10;  // v_DisabledTime
  int disabledCal = 30;   // v_DisabledCal
  int inputUpLimit = 30;  // v_InputUpLimit
  int overCharLine = 15;  // OverCharLine
  bool countWordSense = true;
  bool totalCalInput = false;
  bool useCollisionCheck = false;
  bool nameStay = false;
  bool inputPartner = false;
  AnaColumn matrixColumn = AnaColumn::Sends;  // MatrixSelect: the column the matrix sums
  HistogramUnit histogramUnit = HistogramUnit::SentChars;  // SelMethod2
  DebugSpans debugList = DebugSpans::None;
  bool debugVisible = false;
  AnaColumn plotColumn = AnaColumn::Sends;  // the column the live graph and snapshot follow
  // ViewColList: entry k stands for column k + 2; missing entries count as checked.
  std::vector<bool> viewColumns;
};

// What the run tells its window.
struct AnalysisHost {
  std::function<void(const std::string&)> status;
  std::function<void(const std::string& caption, const std::string& text, PromptIcon icon)> message;
  // Records of the main pass handled so far, of total: called every kProgressInterval
  // records with growing counts, and with (total, total) when the pass is complete.
  std::function<void(std::size_t done, std::size_t total)> progress;
  // Checked between the stages and every kProgressInterval records of the main pass; once a
  // stop is requested the run ends at the next check with AnalysisOutcome::Cancelled.
  std::stop_token stop;
  // Called first when this instance is the linked master (broadcast "go_Analyze").
  std::function<void()> masterBroadcast;
  // Diagnostic drawing on the timeline view: span (t1, t2) in lane row (0 = pair interval).
  std::function<void(double t1, double t2, int row)> drawSpan;
  // A point of the live graph for member row (the window keeps only its checked members).
  std::function<void(int row, double x, double y)> plotPoint;
  // Every pair metric of the run, whichever kind MatrixSelect collects (row = the member row
  // AddPairMetric finds): one run can build the matrices of every kind (the batch report).
  std::function<void(int row, const std::vector<std::string>& partners, double threshold,
                     MetricMode mode, double value, AnaColumn column)>
      pairMetric;
};

// One grid cell. The text is produced on demand from the value while a run is in progress.
struct AnaCell {
  enum class Kind : unsigned char { Empty, Zero, Sum, Mean, Text };
  Kind kind = Kind::Empty;
  double value = 0;  // the value the cell's text stands for
  std::string text;  // only for Text
  bool empty() const { return kind == Kind::Empty; }
  std::string str() const;
  double number() const;  // StrToFloat of the text (0 when empty or not a number)
  void setText(std::string t) {
    kind = t.empty() ? Kind::Empty : Kind::Text;
    text = std::move(t);
  }
};
using AnaGrid = std::vector<std::vector<AnaCell>>;  // [row][column]

struct InputPeriod {
  double start, end;
  int row;
};
struct PairInterval {
  double start, end;
  std::vector<std::string> members;  // member rows as text, sorted as text (hand-made: as given)
  bool handMade = false;
  std::string line() const;  // the list line "start,end,members"
};

class AnalysisEngine {
 public:
  AnalysisEngine();

  // ---- options and the analysis cache ----
  const AnalysisOptions& options() const { return opt_; }
  // Applies options; a change of a threshold of the pairing stages, of CountWordSense, or
  // unchecking NameStay invalidates the analysis cache.
  void setOptions(const AnalysisOptions& o);
  // Window shown, play data loaded, settings loaded, pair-interval edits.
  void InvalidateCache() { cacheValid_ = false; }
  bool cacheValid() const { return cacheValid_; }

  // The registered pair list (TotalPairList), sorted. Setting it invalidates the cache.
  const std::vector<std::string>& totalPairList() const { return totalPairList_; }
  void setTotalPairList(std::vector<std::string> items);

  // ---- the run ----
  // Returns false when the run failed (the error box was shown) or was cancelled.
  bool RunAnalysis(const AnalysisInput& in, AnalysisHost host = {}) {
    return Run(in, std::move(host)) == AnalysisOutcome::Done;
  }
  AnalysisOutcome Run(const AnalysisInput& in, AnalysisHost host = {});
  // An engine for the next run on another thread: a run of it gives what a run of this one
  // would. It takes the options, the pair list, the analysis cache, the table's rows and what
  // a run from the cache keeps (the proof-reading text, the recording length), not the
  // results every run rebuilds (matrices, snapshot, histogram, calculation memo). This engine
  // keeps its results whatever the other run does.
  std::unique_ptr<AnalysisEngine> CloneForRun() const;

  // ---- member table ----
  int FindMemberRow(const std::string& ip, bool allowFree) const;
  int RegisterMember(const std::string& ip, const std::string& name);
  int rowCount() const { return static_cast<int>(grid_.size()); }
  int memberCount() const;  // rows with column 0 set

  // ---- the only writers of the result table and the matrices ----
  void AddMetric(const std::string& ip, AnaColumn column, double time, double threshold,
                 MetricMode mode, double value);
  void AddPairMetric(const std::string& ip, const std::vector<std::string>& partners,
                     double threshold, MetricMode mode, double value, AnaColumn column);
  void AddHistogramValue(int member, double value, double time);
  void setLuaRunning(bool on) { luaRunning_ = on; }

  // ---- the Lua analysis ----
  // A script's run over the play data starts: the Lua-running flag set, the table laid out and
  // its members taken as a run's step 3 does (rebuilt from the records, and the analysis cache
  // invalidated, unless NameStay keeps the rows), the snapshot table started. The host's
  // plotPoint follows the plotted column while the script stores metrics.
  void BeginLuaRun(const AnalysisInput& in, AnalysisHost host = {});
  // The script's DataInit: the layout of BeginLuaRun again (nothing outside a script's run).
  void LuaDataInit();
  void EndLuaRun();
  bool luaRunning() const { return luaRunning_; }
  // The script's InitMatrixs: both matrices and their pair stores emptied (headers kept).
  void InitMatrices();
  // The script's SetCell and CellTitle: a cell outside the grid is left alone.
  void SetCellText(int row, int col, std::string text);
  // The script's TCellSet: every row gets count columns (2..24).
  void SetColumnCount(int count);

  // Swaps two member rows (1..): every cell of both rows, their per-member stores and every
  // occurrence of the two row numbers in the analysis cache's input periods and pair
  // intervals. Rows outside the table, or a row with itself: nothing.
  void SwapMemberRows(int a, int b);

  // ---- results ----
  const AnaGrid& table() const { return grid_; }
  const AnaGrid& matrix() const { return matrix_; }
  const AnaGrid& matrix2() const { return matrix2_; }
  std::string cell(int row, int col) const;  // "" outside the grid
  std::vector<std::vector<std::string>> tableTexts() const;
  std::vector<std::vector<std::string>> matrixTexts() const;
  const std::vector<std::string>& wordChk() const { return wordChk_; }
  const std::vector<InputPeriod>& inputPeriods() const { return periods_; }
  const std::vector<PairInterval>& pairIntervals() const { return intervals_; }
  std::vector<std::string> inputPeriodLines() const;
  std::vector<std::string> pairIntervalLines() const;
  // Histogram counts of a member row: bucket -> count (ascending buckets).
  const std::map<int, int>& histogram(int row) const;
  // bucket -> (member row, time) entries in the order they were fed.
  const std::map<int, std::vector<std::pair<int, double>>>& histogramTimes() const {
    return histTimes_;
  }
  std::vector<std::string> snapshotLines() const;
  const std::vector<std::string>& calcList() const { return calcList_; }
  double recordingLength() const { return recordingLength_; }
  // Column titles for the current CountWordSense choice (24 entries).
  std::vector<std::string> columnTitles() const;

 private:
  // One play data record as every pass reads it, parsed once. Texts are views into the play
  // data list, or into text_ where the analysis's unescaping changed them.
  struct Rec {
    double t = 0;
    const char* text = nullptr;  // the payload unescaped for the analysis ("@[CR]@"/"@[LF]@"
                                 // removed); for a typing update the part after the first comma
    std::uint32_t size = 0;
    std::uint32_t source = 0;  // address id (addresses_)
    std::uint32_t typist = 0;  // typing update: address id of the part before the first comma
    int suffix = 0;
    std::string_view payload() const { return {text, size}; }
  };
  // A snapshot table cell written during the main pass: field `field` of the record's line.
  struct SnapWrite {
    std::uint32_t record;
    std::uint32_t field;
    double value;
    std::int32_t text;  // index into Snapshot::texts for a Text cell, else -1
    AnaCell::Kind kind;
  };
  // The snapshot table, made into lines on demand: one line per record (time, name, port,
  // payload) read again from the play data list, and the plotted column's cells.
  struct Snapshot {
    bool laidOut = false;
    std::vector<std::string> head;
    std::shared_ptr<const void> owner;  // keeps *lines alive
    const LineStore* lines = nullptr;
    std::size_t records = 0;
    std::unordered_map<std::string, std::string> names;  // source address -> name
    std::vector<SnapWrite> writes;                       // in record order
    std::vector<std::string> texts;
  };
  struct Member {
    double sum[kAnaColumns] = {};
    int count[kAnaColumns] = {};
    std::vector<double> sizeSamples, intervalSamples;
    std::string currentInput;
    double inputStart = -1, lastTyping = 0, lastCommit = -1;
    int pendingBs = 0;
    double pauseOffset = 0, totalInputTime = 0, totalChars = 0;
    std::map<int, int> hist;
  };

  // The records of lines; with drain (the same list) they keep copies of their texts and the
  // list is emptied while it is read.
  void ReadRecords(const LineStore& lines, LineStore* drain = nullptr);
  void LayOutTable();
  void LayOutMembers(const LineStore& lines, bool keepRows);
  void EnsureMemberStores();
  void StageInputPeriods();
  void StagePairChecks();
  void StageRegisteredPairs();
  void StageWordChk();
  void MainPass();
  void StageEfficiency();
  void FormatResults();
  void SelectColumns();
  std::size_t Count(std::string_view s) const;
  std::string Reading(const std::string& text);
  void CollisionCheck(int z, std::string_view text, const std::vector<std::string>& partners,
                      bool inside, double t);
  // AddMetric for the row r that FindMemberRow(ip, true) gives, member stores ensured.
  void AddMetricAt(int r, const std::string& ip, AnaColumn column, double time, double threshold,
                   MetricMode mode, double value);
  // AddPairMetric for the row that FindMemberRow(ip, true) gives, with the partners as numbers
  // (0 for an item that is not one), member stores ensured.
  void AddPairMetricAt(int row, const std::vector<std::string>& partners,
                       const std::vector<int>& partnerRows, double threshold, MetricMode mode,
                       double value, AnaColumn column);
  void AddPairCell(int r, int p, double threshold, MetricMode mode, double value,
                   AnaColumn column);
  std::uint32_t AddressId(std::string_view address);
  std::string_view KeepText(std::string_view s);
  // KeepText for the text of a record of a list being drained: a text that the last one kept
  // begins with is not copied, one that begins with it only by its new end (a typing update
  // mostly grows or shrinks the text before it, and a commit repeats it).
  std::string_view KeepRecordText(std::string_view s);
  void ClearRecords();
  void Status(const std::string& s) {
    if (host_.status) host_.status(s);
  }
  // Ends the run (AnalysisOutcome::Cancelled) when a stop was requested.
  void CheckStop() const;

  AnalysisOptions opt_;
  AnalysisHost host_;
  const AnalysisInput* in_ = nullptr;
  ChunkedList<Rec> recs_;  // in chunks: they take the memory of a play data list being drained
  std::vector<std::string> addresses_;  // the records' source and typist addresses
  std::unordered_map<std::string, std::uint32_t> addressIds_;
  std::string addressKey_;
  std::vector<std::unique_ptr<char[]>> textBlocks_;  // unescaped texts the records view
  std::size_t textUsed_ = 0, textCapacity_ = 0;
  std::string_view lastKept_;  // the text KeepRecordText kept last
  AnaGrid grid_, matrix_, matrix2_;
  std::vector<Member> members_;  // index = member row
  std::vector<std::vector<double>> pairSum_[2];
  std::vector<std::vector<int>> pairCount_[2];
  std::map<int, std::vector<std::pair<int, double>>> histTimes_;
  std::vector<InputPeriod> periods_, cachedPeriods_;
  std::vector<PairInterval> intervals_, cachedIntervals_;
  bool cacheValid_ = false;
  bool cacheComplete_ = false;
  std::vector<std::string> totalPairList_;
  std::vector<std::string> wordChk_;
  Snapshot snap_;
  std::vector<std::string> calcList_;
  double recordingLength_ = 0;
  bool luaRunning_ = false;
  bool oneShot_ = false;    // a run of a disposable play data list (AnalysisInput)
  AnalysisInput luaIn_;     // what a script's run reads (in_ points here during it)
  long currentIndex_ = -1;  // play data index of the main pass, -1 outside it
  // Working lists of the main pass: turn list, active list, collided list (member rows as text).
  std::vector<std::string> turn_, active_, collided_;
  std::unordered_map<std::string, int> turnCount_;  // occurrences in turn_
};

}  // namespace scriv
