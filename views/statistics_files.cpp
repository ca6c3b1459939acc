#include "views/statistics_files.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "analysis/analysis_engine.h"
#include "core/text.h"

namespace scriv::statistics {

namespace fs = std::filesystem;

std::vector<std::string> CapFiles(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(fs::u8path(folder), ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code fileEc;
    if (!it->is_regular_file(fileEc)) continue;
    const std::u8string name = it->path().filename().u8string();
    std::string n(name.begin(), name.end());
    if (n.size() > 4 && n.compare(n.size() - 4, 4, ".cap") == 0) names.push_back(std::move(n));
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> ByModificationTime(const std::string& folder,
                                            const std::vector<std::string>& names) {
  std::vector<std::pair<fs::file_time_type, std::string>> timed;
  timed.reserve(names.size());
  for (const std::string& n : names) {
    std::error_code ec;
    fs::file_time_type t = fs::last_write_time(fs::u8path(folder) / fs::u8path(n), ec);
    if (ec) t = fs::file_time_type::min();  // before every real time
    timed.emplace_back(t, n);
  }
  std::stable_sort(timed.begin(), timed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> out;
  out.reserve(timed.size());
  for (auto& [t, n] : timed) out.push_back(std::move(n));
  return out;
}

std::vector<std::string> Titles(const std::vector<std::string>& analysisTitles) {
  std::vector<std::string> out{"ファイル名"};
  for (std::size_t c = 2; c < analysisTitles.size(); ++c) out.push_back(analysisTitles[c]);
  return out;
}

std::vector<std::string> RowFor(const AnalysisEngine& engine, const std::string& typist,
                                const std::string& fileName) {
  for (int r = 1; r < engine.rowCount(); ++r) {
    if (engine.cell(r, 1) != typist) continue;
    std::vector<std::string> row{fileName};
    for (int c = 2; c < kAnaColumns; ++c) row.push_back(engine.cell(r, c));
    return row;
  }
  return {};
}

bool PointValue(const std::vector<std::string>& row, int item, double& value) {
  const std::size_t col = static_cast<std::size_t>(item) + 1;
  if (item < 0 || col >= row.size()) return false;
  const std::string& cell = row[col];
  const std::size_t first = cell.find_first_not_of(" \t");
  if (first == std::string::npos) return false;
  const std::string text = cell.substr(first);
  value = ParseLeadingDouble(text);
  return true;
}

}  // namespace scriv::statistics
