#pragma once
// The analysis result as the command-line tool prints it (JSON) and as the analysis window's
// CSV export writes a grid.
#include <string>
#include <string_view>
#include <vector>

#include "analysis/analysis_engine.h"

namespace scriv {

inline constexpr const char* kCsvExportCaption = "CSVエクスポート";
inline constexpr const char* kCsvExportDone = "保存を完了しました。";
inline constexpr const char* kCsvExportFailed = "保存できませんでした。";

// A JSON string literal (with its quotes) of UTF-8 text.
std::string JsonString(std::string_view utf8);

// {"columns": [...], "rows": [[...]], "matrix": [[...]], "wordchk": [...],
//  "pair_intervals": [[start, end, [rows]], ...], "histogram": {"row": {"bucket": count}}}
std::string RenderAnalysisJson(const AnalysisEngine& engine);

// Every row as one line of "\"cell\"," per cell, lines ended by CR LF (UTF-8 text).
std::string RenderGridCsv(const std::vector<std::vector<std::string>>& grid);
// RenderGridCsv in code page 932, written to path. Throws std::runtime_error on failure.
void WriteGridCsvFile(const std::vector<std::vector<std::string>>& grid, const std::string& path);

}  // namespace scriv
