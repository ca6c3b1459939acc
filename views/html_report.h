#pragma once
// The batch report: every .cap file of a folder loaded, analysed and written into one HTML
// file with its result table, one pair matrix per metric and one radar chart per member.
// Every cell text and file name written into the report is HTML-escaped (typists' text and
// names come from the LAN). The HTML file is written to a temporary file and renamed at the
// end: a failed or cancelled run leaves no half-written report, and the pictures this run
// made are removed again.
#include <cstddef>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include <memory>

#include "replay/play_data.h"
#include "views/radar_pictures.h"

namespace scriv {

inline constexpr const char* kBatchNotice =
    "処理を開始します。\r\n処理には時間が掛かります。\r\nまた、自動的に画面が動きますが、"
    "操作せずお待ちください。";
inline constexpr const char* kBatchNoticeCaption = "ご注意ください";
inline constexpr const char* kBatchPreparing = "準備中・・・";
inline constexpr const char* kBatchReading = "ファイルを読み込んでいます・・・";
inline constexpr const char* kBatchAnalysing = "解析をしています・・・";
inline constexpr const char* kBatchWriting = "書き出しをしています・・・";
inline constexpr const char* kBatchMakingChart = "グラフを生成中・・・";
inline constexpr const char* kBatchWritingChart = "グラフを書き出し中・・・";
inline constexpr const char* kBatchDone = "処理を完了しました";
inline constexpr const char* kExportDoneCaption = "エクスポート完了";
inline constexpr const char* kExportFailedCaption = "エクスポート失敗";
inline constexpr const char* kBatchFailed =
    "書き出しに失敗。空き容量、アクセス権等を確認してください。";

// "<" ">" "&" "\"" "'" as character references.
std::string HtmlEscape(std::string_view text);

struct HtmlReportHooks {
  // Step text and gauge value (maximum = 5 × the number of files).
  std::function<void(const std::string& state, int value, int maximum)> progress;
  std::stop_token stop;
  RadarPictures* pictures = nullptr;  // no pictures (and no <img>) when null
  AnalysisOptions options;            // the analysis window's settings
  // Loads a log as the main window's load and the Replay window's reload do, without load
  // warnings. Throws on failure.
  std::function<std::shared_ptr<const PlayData>(const std::string& path)> load;
  // One analysis run over a loaded log with the given host (it carries the collector of the
  // pair metrics); false when it failed. cache holds the readings of this log (seeded from
  // its reading cache).
  std::function<bool(AnalysisEngine& engine, const PlayData& data, ReadingCache& cache,
                     AnalysisHost host)>
      analyze;
};

// The .cap files of a folder (directories excluded) in name order.
std::vector<std::string> ListCapFiles(const std::string& folder);

enum class HtmlReportOutcome { Done, Cancelled };

// The pair matrices of every kind (MatrixSelect's items, 送信回数 on), cut to the report's
// 10 x 10, collected from the pair metrics of one run: the same texts as the matrix of a run
// with that kind selected.
class ReportMatrices {
 public:
  static constexpr int kSize = 10;
  explicit ReportMatrices(bool totalCalInput) : totalCalInput_(totalCalInput) {}
  // AnalysisHost::pairMetric; rows is the member table's row count.
  void Add(int row, const std::vector<std::string>& partners, double threshold, MetricMode mode,
           double value, AnaColumn column, int rows);
  // The matrix of one kind as the window shows it after the run (titles from the table).
  std::vector<std::vector<std::string>> Texts(const AnalysisEngine& engine, AnaColumn column) const;

 private:
  struct Cell {
    bool set = false;
    double value = 0, sum = 0;
    int count = 0;
  };
  bool totalCalInput_;
  Cell cells_[kAnaColumns][kSize][kSize] = {};
};

// Writes the report of folder's .cap files to path with its extension changed to ".html".
// Returns Cancelled when the stop token was set (nothing written, nothing left behind).
// Throws FileError when the report or a picture cannot be written, std::runtime_error when a
// log cannot be read; the previous report is then intact.
HtmlReportOutcome WriteHtmlReport(const std::string& folder, const std::string& path,
                                  const HtmlReportHooks& hooks, std::string* written = nullptr);

}  // namespace scriv
