#pragma once
// The files of a recording: the .cap file (one capture record per line, code page 932, CR LF)
// and the legacy .log file, their readers and the writer, and the automatic save's name.
#include <cstddef>
#include <ctime>
#include <string>
#include <string_view>

#include "core/file_error.h"
#include "core/line_store.h"

namespace scriv {

// "minutes.txt" -> "minutes.cap", "x" -> "x.cap" (only the last component's extension).
std::string ForceCapExtension(const std::string& path);

// The file a save to path writes: ForceCapExtension(path), after refusing names that name no
// file ("", ".", "..", "dir/") and names that would leave only the extension (".cap", ".x").
// Throws FileError.
std::string CapOutputPath(const std::string& path);

// Writes the lines, each followed by CR LF, in code page 932 without a byte-order mark, to
// CapOutputPath(path), through a temporary file in the same folder renamed over the
// target. Returns the path written. Throws FileError; the previous file is then intact.
std::string SaveCapFile(const LineStore& lines, const std::string& path);

// What a reader found in a file. Lines are counted from 1 as the file's line breaks (CR LF,
// lone CR, lone LF) divide it; a "first" line number is 0 when there is none of that kind.
// linesRead = recordsKept + badLines + linesSkipped.
struct ReadReport {
  std::string encoding;  // "CP932", "UTF-8", "UTF-16LE", "UTF-16BE" (+ "（BOMなし）")
  std::size_t linesRead = 0;
  std::size_t recordsKept = 0;  // lines kept that are capture records
  std::size_t badLines = 0;     // lines kept (the .cap reader keeps them) that are not
  std::size_t firstBadLine = 0;
  std::string badReason;         // of the first bad line, with its excerpt
  std::size_t linesSkipped = 0;  // lines left out: too short, empty, not the legacy form
  std::size_t firstSkippedLine = 0;
  std::string skipReason;             // of the first skipped line
  std::size_t charsReplaced = 0;      // bytes not valid in the file's encoding and characters
  std::size_t firstReplacedLine = 0;  // with no code page 932 form (saved or sent as "?")

  bool clean() const { return badLines == 0 && linesSkipped == 0 && charsReplaced == 0; }
};

// One line of Japanese: "読んだ行 12、記録 10、飛ばした行 1（最初は 3 行目：…）、…".
std::string DescribeReadReport(const ReadReport& report);

// The longest line a reader takes, in bytes of the file: a longer one (say /dev/zero, or a
// binary file without line breaks) is refused with its line number before it fills memory.
inline constexpr std::size_t kMaxFileLineBytes = std::size_t{16} << 20;

// Reads a .cap file: BOM detection (UTF-8, UTF-16 LE/BE), UTF-16 without a BOM recognised by
// its NUL bytes at alternating positions, else code page 932; every line-break form, lines
// shorter than 10 characters dropped, other lines kept as they are (a line that is not a
// capture record is kept and counted as bad). Throws FileError, also for a line longer than
// kMaxFileLineBytes.
LineStore ReadCapFile(const std::string& path, ReadReport* report = nullptr);
LineStore ParseCapText(std::string_view fileBytes, ReadReport* report = nullptr);

// For the tests that hold the readers to one another.
namespace cap_detail {
// ParseCapText as it decoded code page 932 before: in pieces of 1 MB, split after decoding.
LineStore ParseCapTextByPieces(std::string_view fileBytes, ReadReport* report = nullptr);
// ReadCapFile reading the file chunkBytes at a time (ReadCapFile itself reads 256 KiB).
LineStore ReadCapFileInChunks(const std::string& path, ReadReport* report, std::size_t chunkBytes);
}  // namespace cap_detail

// Reads a legacy .log file and converts each line to a capture record ("%f,%s,%d,%s" with
// commas of the payload escaped). Lines that do not match, have a number beyond an int, a
// field over 600 characters or a time beyond kMaxTimeSeconds are skipped (and reported).
// Throws FileError.
LineStore ReadLegacyLogFile(const std::string& path, ReadReport* report = nullptr);
LineStore ParseLegacyLogText(std::string_view fileBytes, ReadReport* report = nullptr);

// The legacy reader is used when the extension is ".log" in any case (".LOG", ".Log").
bool UsesLegacyReader(const std::string& path);
// Chooses the reader by UsesLegacyReader.
LineStore ReadLogFile(const std::string& path, ReadReport* report = nullptr);

// A file that holds no capture record at all: an empty file, a picture, random bytes.
class NotARecordingError : public FileError {
 public:
  using FileError::FileError;
};

// The load of the main window and of the command-line tool: ReadLogFile, then a file without
// a single capture record is refused with NotARecordingError ("<path> はキャプチャー
// ファイルではありません。…" or "<path> には記録が1行もありません。").
LineStore LoadLogFile(const std::string& path, ReadReport& report);

// data folder + "/" + "yymmdd_hhnnss.cap" for the given local time.
std::string AutoSaveFileName(const std::string& dataFolder, const std::tm& localTime);

}  // namespace scriv
