/*
 * Turns the play data's record lines into CSV text or spreadsheet rows, and writes the formats
 * that are plain files. The record CSV splits each line at its commas and writes the fields back
 * quoted where needed, while the accuracy CSV and the sheet keep only committed lines and edit
 * commands and add the time since the previous kept row. The low two digits of the port field tell
 * the kind of a record. Text stays UTF-8 until it is appended, and one flag selects code page 932,
 * so the render functions and the file export share the same code.
 */
#include "views/export_formats.h"

#include <cstdio>

#include "core/atomic_file.h"
#include "core/cap_file.h"
#include "core/codec.h"
#include "core/file_error.h"
#include "core/record_text.h"
#include "core/text.h"

namespace scriv {

namespace {

constexpr int kCommittedLine = 11;
constexpr int kTypingUpdate = 21;
constexpr int kEditCommand = 23;

// The four fields of a record line, split at its first three commas (missing ones empty).
struct Fields {
  std::string_view f[4];
  int count = 0;
};

// The fourth field takes the rest of the line with its commas: "1.5,a,10011,x,y" gives "x,y" last
// and count 4. "a,b" gives count 2, and an empty line count 1 with an empty field. The views point
// into the line, which must outlive them.
Fields SplitRecord(std::string_view line) {
  Fields out;
  std::size_t start = 0;
  for (int i = 0; i < 3; ++i) {
    const std::size_t comma = line.find(',', start);
    if (comma == std::string_view::npos) {
      out.f[i] = line.substr(start);
      out.count = i + 1;
      return out;
    }
    out.f[i] = line.substr(start, comma - start);
    start = comma + 1;
  }
  out.f[3] = line.substr(start);
  out.count = 4;
  return out;
}

// "10021" gives 21, a typing update. Text that is no number gives 0, which matches none of the
// kinds.
int Suffix(std::string_view port) { return StrToIntDef(port, 0) % 100; }

bool IsRawInput(int suffix) { return suffix == kCommittedLine || suffix == kEditCommand; }

std::string Unescape(std::string_view s) {
  if (s.find("@[") == std::string_view::npos) return std::string(s);
  return UnescapePayload(s);
}

// The analysis's reading of a payload: "@[CR]@" and "@[LF]@" removed.
std::string UnescapeForSheet(std::string_view s) {
  std::string out(s);
  if (out.find("@[") == std::string::npos) return out;
  ReplaceAllInPlace(out, "@[YEN]@", "\\");
  ReplaceAllInPlace(out, "@[CR]@", "");
  ReplaceAllInPlace(out, "@[LF]@", "");
  ReplaceAllInPlace(out, "@[CM]@", ",");
  return out;
}

// A field without a leading number counts as time 0.
double TimeOf(std::string_view field) {
  double t = 0;
  std::size_t used = 0;
  t = ParseLeadingDouble(field, &used);
  return used == 0 ? 0 : t;
}

bool IsAscii(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// Appends UTF-8 text as it is, or as code page 932 bytes (ASCII passes unchanged).
void AppendText(std::string& out, std::string_view text, bool cp932) {
  if (!cp932 || IsAscii(text))
    out += text;
  else
    out += EncodeCp932(text);
}

void AppendCsvField(std::string& out, std::string_view text, bool cp932 = false) {
  bool quote = false;
  for (unsigned char c : text)
    if (c == ',' || c == '"' || c == ' ' || c < 0x20 || c == 0x7F) {
      quote = true;
      break;
    }
  if (!quote) {
    AppendText(out, text, cp932);
    return;
  }
  out += '"';
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (text[i] == '"') {
      // Copies up to and including the quote, then adds the second one: a"b becomes "a""b".
      // Cutting at an ASCII byte never splits a UTF-8 character, so each piece can be converted on
      // its own.
      AppendText(out, text.substr(start, i + 1 - start), cp932);
      out += '"';
      start = i + 1;
    }
  AppendText(out, text.substr(start), cp932);
  out += '"';
}

std::string RecordsCsv(const PlayData& data, ExportFormat format, bool cp932) {
  std::string out;
  out.reserve(data.lines.memoryBytes() + data.lines.size() * 4);
  // The views in fields may point into these buffers. There is one per field, so unescaping one
  // field leaves the views of the others valid.
  std::string unescaped[4];
  std::string_view fields[4];
  for (std::size_t i = 0; i < data.lines.size(); ++i) {
    const Fields f = SplitRecord(data.lines[i]);
    // A line with fewer than three fields has no port. CsvAll still writes the fields it has;
    // CsvRaw drops it.
    const int suffix = f.count >= 3 ? Suffix(f.f[2]) : 0;
    if (format == ExportFormat::CsvRaw && !IsRawInput(suffix)) continue;
    for (int k = 0; k < f.count; ++k) {
      if (f.f[k].find("@[") == std::string_view::npos) {
        fields[k] = f.f[k];
      } else {
        unescaped[k] = UnescapePayload(f.f[k]);
        fields[k] = unescaped[k];
      }
    }
    if (f.count == 4 && suffix == kTypingUpdate) {
      // The address before the first comma is dropped; no comma leaves nothing.
      const std::size_t comma = fields[3].find(',');
      // The cut is made on the unescaped payload: "a,b,c" leaves "b,c".
      fields[3] =
          comma == std::string_view::npos ? std::string_view() : fields[3].substr(comma + 1);
    }
    for (int k = 0; k < f.count; ++k) {
      if (k > 0) out += ',';
      AppendCsvField(out, fields[k], cp932);
    }
    out += "\r\n";
  }
  return out;
}

std::string AccuracyCsv(const PlayData& data, bool cp932) {
  std::string out;
  AppendText(out, "時刻,表出までの時間,入力者,文字数,入力文字\r\n", cp932);
  out.reserve(data.lines.memoryBytes() / 2 + data.lines.size() * 8);
  double prev = 0;
  for (std::size_t i = 0; i < data.lines.size(); ++i) {
    const Fields f = SplitRecord(data.lines[i]);
    if (f.count < 3 || !IsRawInput(Suffix(f.f[2]))) continue;
    const std::string timeField = Unescape(f.f[0]);
    const std::string source = Unescape(f.f[1]);
    std::string payload = f.count == 4 ? Unescape(f.f[3]) : std::string();
    ReplaceAllInPlace(payload, "\r\n", "■");
    const double t = TimeOf(timeField);
    // prev is 0 until a row sets it, so the first row shows a delay of 0. Rows at 3.0 and 5.5 then
    // give 0.000000 and 2.500000.
    if (prev == 0) prev = t;
    out += '"';
    out += ReplaceAll(PlayTimeText(t), "\"", "\"\"");
    out += "\",";
    out += FormatFixed(t - prev, 0, 6);
    out += ',';
    AppendText(out, MemberLetter(data, source), cp932);
    out += ',';
    // The count is taken from the code page 932 bytes even when the output is UTF-8, so both
    // outputs show the same number. "あab" has 4 bytes and counts 2; "あa" has 3 and also counts 1
    // after halving.
    const std::string bytes = IsAscii(payload) ? payload : EncodeCp932(payload);
    out += std::to_string(bytes.size() / 2);
    out += ',';
    out += cp932 ? bytes : payload;
    out += "\r\n";
    prev = t;
  }
  return out;
}

}  // namespace

std::string ChangeExtension(const std::string& path, std::string_view ext) {
  const std::size_t slash = path.rfind('/');
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t dot = path.rfind('.');
  // A dot in a folder name is no extension: for "a.b/c" the dot at 1 lies before the name at 4, so
  // ".csv" is appended.
  if (dot != std::string::npos && dot >= nameStart) return path.substr(0, dot) + std::string(ext);
  return path + std::string(ext);
}

std::string MemberLetter(const PlayData& data, std::string_view source) {
  std::size_t r = 0;
  // Starts below the title row and stops at the first match, so of two rows with the same address
  // the upper one gives the letter.
  for (std::size_t i = 1; i < data.ColorList.size(); ++i)
    if (data.ColorList[i].ip == source) {
      r = i;
      break;
    }
  std::string out;
  // 64 is '@', so row 1 gives 'A' and row 26 'Z'. From row 64 on the code leaves ASCII, hence the
  // UTF-8 append.
  AppendUtf8(out, static_cast<char32_t>(64 + r));
  return out;
}

int ExportCharCount(std::string_view utf8) {
  return static_cast<int>(EncodeCp932(utf8).size() / 2);
}

std::string CsvField(std::string_view text) {
  std::string out;
  AppendCsvField(out, text);
  return out;
}

std::string RenderRecordsCsv(const PlayData& data, ExportFormat format) {
  return RecordsCsv(data, format, false);
}

std::string RenderAccuracyCsv(const PlayData& data) { return AccuracyCsv(data, false); }

std::vector<SheetRow> BuildSheetRows(const PlayData& data) {
  std::vector<SheetRow> rows;
  double prev = 0;
  double t = 0;
  std::string source, payload;
  int port = 0;
  for (std::size_t i = 0; i < data.lines.size(); ++i) {
    // ReadPlayRecord: a line that is no record keeps the previous time.
    if (!ParseCaptureRecord(data.lines[i], t, source, port, payload)) continue;
    if (!IsRawInput(port % 100)) continue;
    const std::string text = UnescapeForSheet(payload);
    // The first kept row is measured against itself and gets 0.
    if (prev <= 0) prev = t;
    SheetRow row;
    row.time = PlayTimeText(t);
    // Empty text and a time that runs backwards both give 0.00. The next row is still measured
    // from this one, since prev moves on in either case.
    double d = text.empty() ? 0 : t - prev;
    if (d < 0) d = 0;
    row.shown = FormatFixed(d, 2, 2);
    row.member = MemberLetter(data, source);
    row.chars = ExportCharCount(text);
    // Only a payload that is exactly this marker is replaced. The count above is of the marker
    // itself: 6 bytes, so 3.
    row.text = text == "$改行$" ? "■" : text;
    rows.push_back(std::move(row));
    prev = t;
  }
  return rows;
}

std::string WriteExport(const PlayData& data, ExportFormat format, const std::string& path) {
  switch (format) {
    case ExportFormat::Cap: return SaveCapFile(data.lines, path);
    case ExportFormat::CsvAll:
    case ExportFormat::CsvRaw:
    case ExportFormat::CsvAccuracy: {
      CheckFileName(path);
      const std::string target = ChangeExtension(path, ".csv");
      // The whole text is rendered before the writer is called, so an exception while rendering
      // leaves the target untouched.
      WriteFileAtomically(target, format == ExportFormat::CsvAccuracy
                                      ? AccuracyCsv(data, true)
                                      : RecordsCsv(data, format, true));
      return target;
    }
    // Lua, Xlsx and Html end here, as does a value outside the enum.
    default: throw FileError("この形式はファイルに直接書き出せません");
  }
}

}  // namespace scriv
