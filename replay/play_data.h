#pragma once
// The replay timeline: the play data list and the tables the replay loader builds from it
// (LoadPlayData). The replay window shows these tables; the send engine, the analysis, the
// export and the timeline view read them. Everything here runs on the main thread.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/line_store.h"
#include "core/protocol.h"
#include "replay/forwarding.h"
#include "replay/kv_list.h"

namespace scriv {

class Prompt;

// "%02d:%02d:%02d\"%03d" of a replay time (3723.25 -> 01:02:03"250); a time beyond
// kMaxTimeSeconds (core/checked_number.h) gives "--:--:--\"---".
std::string PlayTimeText(double seconds);
// "%02d:%02d:%02d" of whole seconds.
std::string HmsText(long long seconds);
// Seconds of a time text read with "%d:%d:%d%*c%d" (h, m, s, ms); fields that are missing
// count as 0. withMilliseconds false ignores the milliseconds.
double PlayTimeSeconds(std::string_view text, bool withMilliseconds = true);

// The rows of TimeList2, four text cells each, kept compactly: the cells in one LineStore, four
// entries a row (a large event has ~100 000 rows; four std::strings a row cost more than the
// text). Rows are views made on access.
class TimeTable {
 public:
  static constexpr std::size_t kColumns = 4;
  using Cells = std::array<std::string_view, kColumns>;

  class Row {
   public:
    // Cell c (0..3).
    std::string_view operator[](std::size_t c) const { return (*cells_)[first_ + c]; }
    friend bool operator==(const Row& a, const std::array<std::string, kColumns>& b) {
      for (std::size_t c = 0; c < kColumns; ++c)
        if (a[c] != b[c]) return false;
      return true;
    }

   private:
    friend class TimeTable;
    Row(const LineStore& cells, std::size_t first) : cells_(&cells), first_(first) {}
    const LineStore* cells_;
    std::size_t first_;
  };

  std::size_t size() const { return cells_.size() / kColumns; }
  bool empty() const { return cells_.empty(); }
  Row operator[](std::size_t row) const { return Row(cells_, row * kColumns); }
  void push_back(const Cells& row) {
    for (std::string_view c : row) cells_.push_back(c);
  }
  // Replaces the cells of an existing row.
  void set(std::size_t row, const Cells& cells) {
    for (std::size_t c = 0; c < kColumns; ++c) cells_.replace(row * kColumns + c, cells[c]);
  }
  // Cuts the table to n rows, or appends empty rows up to n.
  void resize(std::size_t n) {
    if (n <= size()) {
      cells_.truncate(n * kColumns);
      return;
    }
    while (size() < n) push_back({});
  }
  void clear() { cells_.clear(); }
  std::size_t memoryBytes() const { return cells_.memoryBytes(); }

 private:
  LineStore cells_;
};

// One row of ColorList: IP, name, colour number (text, empty when none is given).
struct ColorRow {
  std::string ip;
  std::string name;
  std::string colour;
};

// The replay window's timeline state. Plain data: readers use the members directly.
struct PlayData {
  // The play data list: capture-record lines ("time,source,port,escaped payload") in replay
  // order, after the channel and typist filters and IP forwarding.
  LineStore lines;
  // Member name map: source address -> typist name (from member announcements).
  KeyValueList memberNames;
  // TimeList2: row 0 is the fixed title row, then one row per committed line and mark:
  // mark column ("☆" for marks), time text, name, text.
  TimeTable TimeList2;
  // InputLineList: time text -> committed line (a later line with the same time text wins).
  LineMap InputLineList;
  // ColorList: row 0 holds the titles, then one row per real source in order of appearance.
  std::vector<ColorRow> ColorList;
  // The end of the position bar PlayPos, in whole seconds of replay time (the position itself
  // is the send engine's).
  int PlayPosMax = 0;
  // Voice offset correction from the header "音声ずれ時間補正量".
  int voiceOffset = 0;
  // Conditions of the two load warnings.
  bool multiChannel = false;  // recorded on all channels and not narrowed to one
  bool atok = false;          // a typing update contains ATOK proofreading text
  // False at start and after the main window's Clear; set at the end of every load.
  bool loadWarningsShown = false;
  // The typist filter's choice list (source addresses) and the chosen item (empty: none).
  std::vector<std::string> SelectName;
  std::string SelectNameChosen;
  // The main window's participant list as this load rebuilt it ("IP=name" items).
  std::vector<std::string> JoinList;
  // The file property list: one row per header record (key -> value).
  KeyValueList PropList;
  // Pair period lists: "%02d:%02d:%02d" each time a typing update starts a new second (a long
  // log has hundreds of thousands: kept compactly).
  LineStore PairStart;
  LineStore PairEnd;
  // Reading cache for the analysis: text -> reading, from reading records.
  std::unordered_map<std::string, std::string> readingCache;
  // Changes whenever a load rewrites the tables; the send engine refreshes its indexes.
  std::uint64_t revision = 0;
};

// The controls the loader reads (their names as the windows use them).
struct LoadOptions {
  std::string fileName;       // the main window's current file name, for the caption
  bool SelectCH = false;      // narrow to one channel
  int UseCh = 0;              // 0 for "1CH" ... 11 for "12CH"
  bool SelectMember = false;  // narrow to the typist chosen in SelectName
  bool ListLock = false;      // keep ColorList and the member names across loads
  bool InputStartTime = false;
  bool InputwithESC = true;
  bool InputUser_Anonymous = false;
  bool RecPlayDualMode = false;  // main window: forward every source to the own address
  int IPAddrIndex = 0;           // main window: chosen item of the address box
  std::string IPAddrText;
  int workGroupIndex = 0;  // main window: chosen work group (0 = A)
  bool master = false;     // this instance holds the master role
  bool exportBatchStarted = false;
};

// What the loader asks of the windows around it. Every hook may be left empty.
struct LoadHooks {
  std::function<void(const std::string&)> sendControl;  // master broadcast ("go_Reload")
  std::function<void(const std::string&)> setCaption;
  std::function<void(const std::string&)> setStatus;
  std::function<void()> stopReplay;     // the send engine's Stop
  std::function<void()> stopRecording;  // main window GoStopClick
  std::function<void()> joinWork;       // main window JoinWorkClick
  std::function<void()> showWindow;
  std::function<void()> invalidateAnalysis;  // the analysis results are no longer valid
  std::function<void()> clearInputMonitor;
  std::function<void(bool)> setButtonsEnabled;  // VReload and VPlay
  std::function<void(bool)> suspendDrawing;     // true before the main pass, false after
  std::function<void()> processMessages;
  std::function<void()> resetPlayPos;                // position 0 (a load from the capture log)
  std::function<void(int playPosMax)> clampPlayPos;  // the position into 0..playPosMax
  std::function<void()> seek;                        // the send engine's seek rule
  std::function<void(int playPosMax)> redrawTimeline;
  // Voice player (header records).
  std::function<void(const std::string&)> openVoiceFile;
  std::function<void(bool)> setPlayWithData;
  std::function<void(int)> setVoiceSpeed;
  std::function<void(int)> setVoiceStartPosition;  // SelLen, then SelLenChange
};

class PlayDataLoader {
 public:
  PlayDataLoader(PlayData& data, ForwardingLists& fwd) : data_(&data), fwd_(fwd) {}

  // Loads into another play data object from now on.
  void setData(PlayData& data) { data_ = &data; }
  // What a load from the capture log reads of the data it replaces: the member names, colour
  // list and typist choices (kept or narrowed by the settings), the warnings flag, the revision
  // and the sizes and flags it recomputes; the list and the tables it rebuilds are left empty.
  static PlayData CarryOver(const PlayData& previous);

  LoadOptions options;
  LoadHooks hooks;
  Prompt* prompt = nullptr;               // load warnings
  const LineStore* captureLog = nullptr;  // the main window's capture log
  // Instead of captureLog: a capture log that nobody reads after the load (a file loaded for
  // the analysis alone). A load from the capture log moves its lines into the play data list
  // instead of copying them, leaves it empty and forgets it (one load takes it).
  LineStore* disposableLog = nullptr;
  // False for a load that only the analysis reads: the tables that only the windows read
  // (TimeList2 but its two first rows, InputLineList, PairStart and PairEnd) are left empty;
  // everything else comes out the same.
  bool windowTables = true;

  // Builds the timeline. fromCaptureLog replaces the play data list by the capture log's
  // lines first; otherwise the current list is processed again. Returns false when the load
  // failed (the status shows "読み込みエラー：" and the reason; what was loaded stays).
  bool LoadPlayData(bool fromCaptureLog);

  // The main window's Clear: the load warnings may show again.
  void AllowLoadWarningsAgain() { data_->loadWarningsShown = false; }

 private:
  void Status(const std::string& text) {
    if (hooks.setStatus) hooks.setStatus(text);
  }
  void Passes(bool fromCaptureLog);
  // A set of texts looked up by view.
  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
  };
  using TextSet = std::unordered_set<std::string, TextHash, std::equal_to<>>;
  // The elements of a TextSet met lately, in a small direct-mapped cache (see play_data.cpp).
  using RecentTexts = std::array<const std::string*, 256>;
  // What forwarding carries from line to line.
  struct ForwardState {
    std::unordered_set<std::string> selectNames;
    // The sources met already: what is done for a source the first time leaves nothing to do
    // the next times.
    TextSet seenSources;
    RecentTexts recentSources{};  // of the sources met lately, by RecentSlot
    ForwardingRewriter rewriter;
    bool rewriterStale = true;
    std::string rewritten;
    // The lines are copied from there into the play data list as they are forwarded; null:
    // the list's own lines are forwarded in place.
    const LineStore* from = nullptr;
  };
  ForwardState StartForwarding();
  // Forwards lines first.. to the end. timesChecked: no line's time field ends the load (the
  // source is then all that is read of a line).
  void ForwardRest(ForwardState& f, std::size_t first, bool timesChecked);
  // After a failure: the lines from first on, as they are, complete a copied list.
  void KeepUnforwarded(ForwardState& f, std::size_t first);
  // Forwards line i and returns its text as the play data list now holds it (the view is
  // valid until the next line is forwarded).
  std::string_view ForwardLine(ForwardState& f, std::size_t i, bool timesChecked);
  // The tables from the forwarded lines; with forwardHere each line is forwarded first.
  void MainPass(ForwardState& forwarding, bool forwardHere);
  void Finish();

  PlayData* data_;
  ForwardingLists& fwd_;
  // Set when the forwarding pass is to copy these lines into the play data list.
  const LineStore* copyFrom_ = nullptr;
};

}  // namespace scriv
