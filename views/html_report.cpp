/*
 * Analyses each .cap file of a folder in turn and writes one HTML page with a result table, the
 * partner matrices and optional chart pictures per log. While the analysis runs, the engine
 * reports pair values through a callback into a ReportMatrices made for that log, which later
 * renders them as text. One engine serves all logs, so its cache is dropped before each. The page
 * is built as UTF-8, written out in code page 932 after each log, and committed once at the end. A
 * stop or an error after the writer is opened skips the commit and removes the pictures this run
 * added.
 */
#include "views/html_report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "core/atomic_file.h"
#include "core/codec.h"
#include "core/file_error.h"
#include "analysis/analysis_internal.h"
#include "views/export_formats.h"

namespace scriv {

namespace fs = std::filesystem;

namespace {

// The report keeps the first 8 members: the result table is cut to 9 rows, each matrix to
// 10 x 10 (two title rows and columns).
constexpr int kReportTableRows = 9;
constexpr int kReportMatrixSize = 10;

// The pattern must contain "%s"; the first one is replaced. The inserted text is not scanned, so
// percent signs in it stay as they are.
std::string Format(const char* pattern, std::string_view text) {
  std::string out;
  const std::string_view p(pattern);
  const std::size_t at = p.find("%s");
  out += p.substr(0, at);
  out += text;
  out += p.substr(at + 2);
  return out;
}

// Thrown to leave the nested loops at once, passing the commit on the way out.
class Cancelled {};

}  // namespace

namespace {
// Not owned here; null until a caller sets it.
RadarPictures* g_linkedPictures = nullptr;
}
RadarPictures* LinkedRadarPictures() { return g_linkedPictures; }
void SetLinkedRadarPictures(RadarPictures* pictures) { g_linkedPictures = pictures; }

std::string HtmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

// Adds one value of member r towards each listed partner. Member n sits at index n + 1, because
// indexes 0 and 1 hold titles. Partners that are no number, the member itself, or outside the
// table or the matrix are skipped one by one; the others still count.
void ReportMatrices::Add(int r, const std::vector<std::string>& partners, double threshold,
                         MetricMode mode, double value, AnaColumn column, int rows) {
  const int c = static_cast<int>(column);
  if (c < 0 || c >= kAnaColumns || r + 1 >= kSize) return;
  for (const std::string& ps : partners) {
    int p = 0;
    if (!ana::ToInt(ps, p) || p == r || p < 1 || p >= rows || p + 1 >= kSize) continue;
    Cell& cell = cells_[c][r + 1][p + 1];
    if (mode == MetricMode::Sum) {
      // The shown value is rounded after each addition, while cell.sum keeps the plain total.
      cell.value = ana::RoundTrip16((cell.set ? cell.value : 0) + value);
      cell.set = true;
      cell.sum += value;
      cell.count += 1;
    } else if (mode == MetricMode::Mean && value > threshold) {
      const int n = cell.count;
      // Running mean over the values above the threshold: a mean of 2 from one value, then 4,
      // gives (4 + 2 * 1) / 2 = 3.
      cell.value = ana::RoundTripShort((value + (cell.set ? cell.value : 0) * n) / (n + 1));
      cell.set = true;
      cell.sum += value;
      cell.count = n + 1;
    } else {
      // Reached by a mean value not above the threshold. Value, sum and count stay, so it does not
      // pull an existing mean down.
      cell.set = true;  // the cell became "0"
    }
  }
}

std::vector<std::vector<std::string>> ReportMatrices::Texts(const AnalysisEngine& engine,
                                                            AnaColumn column) const {
  std::vector<std::vector<std::string>> out(kSize, std::vector<std::string>(kSize));
  const int c = static_cast<int>(column);
  for (int row = 1; row + 1 < kSize && row < engine.rowCount(); ++row) {
    // Each member's two title cells go to both the left columns and the top rows.
    out[row + 1][0] = out[0][row + 1] = engine.cell(row, 0);
    out[row + 1][1] = out[1][row + 1] = engine.cell(row, 1);
  }
  // With this option the efficiency is shown as the mean of the added values instead of their
  // total: a sum of 30 from 2 values gives 15.0.
  const bool ratio = totalCalInput_ && column == AnaColumn::InputEfficiency;
  for (int y = 2; y < kSize; ++y)
    for (int x = 2; x < kSize; ++x) {
      const Cell& cell = cells_[c][y][x];
      // A pair that was never reported stays blank, which differs from a set cell showing 0.0.
      if (!cell.set) continue;
      const double v = ratio && cell.count >= 1 ? cell.sum / cell.count : cell.value;
      out[y][x] = FormatFixed(v, 10, 1);
    }
  return out;
}

std::vector<std::string> ListCapFiles(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) throw FileError(folder + ": フォルダーを読めません (" + ec.message() + ")");
  for (const auto& entry : it) {
    const std::string name = entry.path().filename().string();
    // The comparison is case-sensitive, so "A.CAP" is left out.
    if (name.size() < 4 || name.compare(name.size() - 4, 4, ".cap") != 0) continue;
    std::error_code dirEc;
    if (entry.is_directory(dirEc)) continue;
    names.push_back(name);
  }
  // Directory order is unspecified; sorting by bytes gives the report a fixed order of logs.
  std::sort(names.begin(), names.end());
  return names;
}

HtmlReportOutcome WriteHtmlReport(const std::string& folder, const std::string& path,
                                  const HtmlReportHooks& hooks, std::string* written) {
  CheckFileName(path);
  const std::string target = ChangeExtension(path, ".html");
  const fs::path outFolder = fs::path(target).parent_path();
  auto progress = [&](const char* state, int value, int maximum) {
    if (hooks.progress) hooks.progress(state, value, maximum);
    // The stop is checked after the hook has run, so each progress call is also a point where the
    // work can be cancelled.
    if (hooks.stop.stop_requested()) throw Cancelled{};
  };
  progress(kBatchPreparing, 0, 0);
  const std::vector<std::string> names = ListCapFiles(folder);
  // Five steps per log: the third one (k = 2) reports 11 to 15.
  const int maximum = static_cast<int>(names.size()) * 5;

  std::vector<std::string> pictures;  // made by this run: removed again when it fails
  try {
    AtomicFileWriter out(target);
    std::string html;
    auto put = [&](std::string_view s) { html += s; };
    auto flush = [&] {
      out.write(EncodeCp932(html));
      html.clear();
    };
    AnalysisEngine engine;
    const int matrixKinds = kAnaColumns - 2;
    if (!names.empty()) {
      put("<html>●解析結果●");
      put("<table border=0 cols=" + std::to_string(matrixKinds + 1) + " width=100%>");
    }
    for (std::size_t k = 0; k < names.size(); ++k) {
      const int base5 = static_cast<int>(k) * 5;
      const std::string& name = names[k];
      progress(kBatchReading, base5 + 1, maximum);
      const auto data = hooks.load((fs::path(folder) / name).string());
      progress(kBatchAnalysing, base5 + 2, maximum);
      // One run collects every matrix kind; 入力効率 is the selected one, so that Matrix2
      // (the radar charts' partner efficiency) is filled too.
      AnalysisOptions opt = hooks.options;
      opt.nameStay = false;
      opt.matrixColumn = AnaColumn::InputEfficiency;
      engine.setOptions(opt);
      engine.InvalidateCache();  // a new log: nothing of the previous one is reused
      ReadingCache readings = data->readingCache;
      // New for each log, so no sums carry over. The callback below uses it by reference, so it
      // must live until the analysis returns.
      auto matrices = std::make_unique<ReportMatrices>(opt.totalCalInput);
      AnalysisHost host;
      host.stop = hooks.stop;
      host.pairMetric = [&](int row, const std::vector<std::string>& partners, double threshold,
                            MetricMode mode, double value, AnaColumn column) {
        matrices->Add(row, partners, threshold, mode, value, column, engine.rowCount());
      };
      // False means either a stop or a failure. The stop token tells them apart, and a failure
      // ends the whole report, not just this log.
      if (!hooks.analyze(engine, *data, readings, host)) {
        if (hooks.stop.stop_requested()) throw Cancelled{};
        throw std::runtime_error(name + ": 解析が続行できないエラーが発生しました。");
      }
      progress(kBatchWriting, base5 + 3, maximum);
      put(Format("<tr><td> %s</td></tr><tr><td>\n", HtmlEscape(name)));
      put("<table border=1  bordercolordark=#ffffff bordercolor=#777777>\n");
      const auto table = engine.tableTexts();
      // The row count is fixed and missing cells are written empty, so a log with few members
      // still fills the same grid.
      for (int y = 0; y < kReportTableRows; ++y) {
        put("<tr>\n");
        // The columns the table shows (ViewColList may hide some).
        const int columns = table.empty() ? kAnaColumns : static_cast<int>(table[0].size());
        for (int x = 0; x < columns; ++x) {
          const std::string text =
              y < static_cast<int>(table.size()) && x < static_cast<int>(table[y].size())
                  ? table[y][x]
                  : std::string();
          put(Format(y > 0 && x >= 2 ? "<td bgcolor=\"#CCFFFF\">%s</td>" : "<th border=1>%s</th>",
                     HtmlEscape(text)));
        }
        put("</td></tr>\n");
      }
      put("</table>\n");
      put("</td>\n");
      const std::vector<std::string> titles = engine.columnTitles();
      for (int j = 0; j < matrixKinds; ++j) {
        if (hooks.stop.stop_requested()) throw Cancelled{};
        const auto matrix = matrices->Texts(engine, ResultColumnOfItem(j));
        // The first two result columns have no matrix, so matrix j takes title j + 2.
        put(Format("<td>●%s", HtmlEscape(titles[static_cast<std::size_t>(j) + 2])));
        put("<table border=1 bordercolordark=#ffffff bordercolor=#777777>\n");
        for (int y = 0; y < kReportMatrixSize; ++y) {
          put("<tr>\n");
          for (int x = 0; x < kReportMatrixSize; ++x) {
            const std::string text =
                y < static_cast<int>(matrix.size()) && x < static_cast<int>(matrix[y].size())
                    ? matrix[y][x]
                    : std::string();
            put(Format(x < 2 || y < 2 ? "<th border=1>%s</th>" : "<td bgcolor=\"#CCFFFF\">%s</td>",
                       HtmlEscape(text)));
          }
          put("</tr>\n");
        }
        put("</table></td>\n");
      }
      put("</tr>\n");
      put("<tr>");
      if (hooks.pictures) {
        // Drops ".cap": member 2 of "day1.cap" gets "day1_2.jpg".
        const std::string base = name.substr(0, name.size() - 4);
        for (int u = 1; u < kReportTableRows && u < engine.rowCount(); ++u) {
          if (engine.cell(u, 0).empty()) continue;
          progress(kBatchMakingChart, base5 + 4, maximum);
          progress(kBatchWritingChart, base5 + 5, maximum);
          const std::string jpg = base + "_" + std::to_string(u) + ".jpg";
          const std::string jpgPath = (outFolder / jpg).string();
          std::error_code existsEc;
          // Checked before saving, so a picture that was already there is not on the removal list.
          // The name is added before the save, so that a partly written picture is removed too.
          if (!fs::exists(jpgPath, existsEc)) pictures.push_back(jpgPath);
          hooks.pictures->SaveMemberJpeg(engine, u, jpgPath);
          // The page links the bare file name, because pictures are saved in the report's own
          // folder.
          put(Format("<td><img src=\"%s\"></td>\r\n", HtmlEscape(jpg)));
        }
      }
      put("</tr>");
      // Writing after each log keeps the buffer to one log's size.
      flush();
    }
    put("</table></html>");
    flush();
    out.commit();
  } catch (const Cancelled&) {
    for (const auto& p : pictures) {
      std::error_code ec;
      // The error_code form does not throw, so one picture that can't be removed does not stop the
      // others.
      fs::remove(p, ec);
    }
    return HtmlReportOutcome::Cancelled;
  } catch (...) {
    for (const auto& p : pictures) {
      std::error_code ec;
      fs::remove(p, ec);
    }
    throw;
  }
  // Set only after a successful commit; the caller may pass null.
  if (written) *written = target;
  return HtmlReportOutcome::Done;
}

}  // namespace scriv
