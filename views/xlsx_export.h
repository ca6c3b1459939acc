#pragma once
// The spreadsheet export: the five columns of the text-accuracy sheet (time text, time until
// shown, typist letter, character count, text) in an .xlsx workbook, sheet "Sheet1".
#include <string>

#include "replay/play_data.h"

namespace scriv {

inline constexpr const char* kXlsxFailedText =
    "Excelとの処理に失敗しました。\nExcelは正しくインストールされていますか？";

// Writes the workbook to path with its extension changed to ".xlsx" and returns that path.
// The workbook is made beside the target under a temporary name and renamed over it. Throws
// FileError; any previous file of that name is then intact.
std::string WriteXlsxExport(const PlayData& data, const std::string& path);

}  // namespace scriv
