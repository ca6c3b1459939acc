#pragma once
// The export formats of the play data list: the .cap file with the mark results applied, the
// three CSV variants and the rows of the spreadsheet. Every file is written to a temporary
// file beside the target and renamed over it, so a failed export leaves any previous file of
// that name as it was.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "replay/play_data.h"

namespace scriv {

// The formats in the order of the export window's list.
enum class ExportFormat : int {
  Cap = 0,          // "CAP：マーク結果を反映したデータを保存"
  CsvAll = 1,       // "CSV：すべてのデータを出力"
  CsvRaw = 2,       // "CSV：生入力データのみ出力"
  CsvAccuracy = 3,  // "CSV：文章精度の解析用"
  Lua = 4,          // "マクロ(Lua)を使って出力"
  Xlsx = 5,         // "Excelへエクスポート"
  Html = 6,         // "一括データ変換"
};

// "minutes.txt" -> "minutes.csv", "x" -> "x.csv": the extension of the last component replaced
// (ext with its dot).
std::string ChangeExtension(const std::string& path, std::string_view ext);

// The member letter of a source address: '@' + the row of ColorList (rows from 1 below the
// title row) whose first cell equals it, '@' itself when no row does.
std::string MemberLetter(const PlayData& data, std::string_view source);

// The character count of the export: bytes of the text in code page 932, halved and rounded
// down (a full-width character 1, a half-width one a half).
int ExportCharCount(std::string_view utf8);

// One CSV field: in double quotes, each double quote doubled, when it holds a comma, a double
// quote, a space or a control character; as it is otherwise.
std::string CsvField(std::string_view text);

// The CSV files' text (UTF-8, CR LF after every line) of the play data list.
// CsvAll: every record; CsvRaw: committed lines and edit commands; CsvAccuracy: the five
// columns for text-accuracy analysis with its title line.
std::string RenderRecordsCsv(const PlayData& data, ExportFormat format);
std::string RenderAccuracyCsv(const PlayData& data);

// One row of the spreadsheet: time text, time until shown ("%2.2f"), member letter,
// character count, text.
struct SheetRow {
  std::string time;
  std::string shown;
  std::string member;
  int chars = 0;
  std::string text;
};
inline const std::vector<std::string>& SheetTitles() {
  static const std::vector<std::string> titles = {"時刻", "表出までの時間", "入力者", "文字数",
                                                  "入力文字"};
  return titles;
}
std::vector<SheetRow> BuildSheetRows(const PlayData& data);

// Writes the format to path with its extension changed (".cap" or ".csv"), in code page 932.
// Returns the path written. Throws FileError (the message names the file and the reason); the
// previous file is then intact. Cap, CsvAll, CsvRaw and CsvAccuracy only.
std::string WriteExport(const PlayData& data, ExportFormat format, const std::string& path);

}  // namespace scriv
