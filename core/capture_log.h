#pragma once
// The capture log: the one in-memory record of a recording, one text line per capture record
// ("time,source,port,escaped payload"), and its .cap / legacy .log files.
#include <cstdint>
#include <ctime>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/line_store.h"
#include "core/protocol.h"

namespace scriv {

// ---- Capture-record text ---------------------------------------------------------------

// Backslash, LF, CR and "," to "@[YEN]@", "@[CR]@", "@[LF]@" and "@[CM]@" (LF is written
// "@[CR]@" and CR "@[LF]@": stored files depend on it).
std::string EscapePayload(std::string_view text);
// The inverse replacements, in the order "@[YEN]@", "@[CR]@", "@[LF]@", "@[CM]@".
std::string UnescapePayload(std::string_view text);

// Shortest general decimal form of at most 15 significant digits ("12.5", "0.0001", "12",
// "8.2E-6", "-3").
std::string FormatTimeText(double seconds);

// Thrown when a record's time field is not empty and not a number, or a number beyond
// kMaxTimeSeconds (core/checked_number.h). The message is Japanese and names the field in a
// printable excerpt.
class ConversionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The one reader of a capture-record line. Returns false, leaving every output unchanged,
// when the line has fewer than four comma-separated fields. An empty time field leaves
// `time` as the caller set it. A port that is not a decimal integer from 0 to 65535 gives 0.
// The payload is everything after the third comma, still escaped.
bool ParseCaptureRecord(std::string_view line, double& time, std::string& source, int& port,
                        std::string& payload);

// Whether ParseCaptureRecord reads the line without failing; otherwise the reason (Japanese).
bool CheckCaptureRecord(std::string_view line, std::string* reason = nullptr);

// Text fit to quote in a one-line message: control characters, malformed UTF-8 and U+FFFD
// become "?", and text longer than maxChars characters is cut and ends with "…".
std::string PrintableExcerpt(std::string_view text, std::size_t maxChars = 40);

// "<n>行目：<reason>（「<excerpt of the line>」）": the one form of a message about one bad
// line, for the readers, the replay loader, the window and the command-line tool.
std::string BadLineMessage(std::size_t lineNumber, std::string_view reason, std::string_view line);

// ---- Time base ------------------------------------------------------------------------

// A monotonic clock in nanoseconds; tests substitute their own.
class TimeSource {
 public:
  virtual ~TimeSource() = default;
  virtual std::int64_t nowNanoseconds() const = 0;
};
// std::chrono::steady_clock.
const TimeSource& SteadyTimeSource();

// ---- The log ----------------------------------------------------------------------------

// Receives a copy of every line the capture log takes while one is attached (the crash
// journal of a running recording).
class LineJournal {
 public:
  virtual ~LineJournal() = default;
  virtual void add(std::string_view line) = 0;
};

class CaptureLog {
 public:
  explicit CaptureLog(const TimeSource& clock = SteadyTimeSource());

  std::size_t size() const { return lines_.size(); }
  bool empty() const { return lines_.empty(); }
  std::string_view line(std::size_t i) const { return lines_[i]; }
  const LineStore& lines() const { return lines_; }
  void append(std::string_view line) {
    lines_.push_back(line);
    if (journal_) journal_->add(line);
  }
  // Every line appended from now on is also given to journal (nullptr: none).
  void setJournal(LineJournal* journal) { journal_ = journal; }
  // Frees the lines' memory too.
  void clear() { lines_.clear(); }
  // Takes the lines a reader produced (ReadLogFile and the like).
  void replace(LineStore lines) { lines_ = std::move(lines); }

  // Takes a new time base and sets the time-base-valid flag.
  void ResetTimeBase();
  void invalidateTimeBase() { timeBaseValid_ = false; }
  bool timeBaseValid() const { return timeBaseValid_; }
  // Seconds since the time base.
  double ElapsedSeconds() const;

  bool recording() const { return recording_; }
  void setRecording(bool on) { recording_ = on; }

  // Intake's final step: appends "time,source,port,EscapePayload(text)" when the time base is
  // valid and a recording runs. Returns whether a line was appended. A negative elapsed time
  // calls onNegativeTime (the timer caution window) and the record stays as written.
  bool AppendCaptureRecord(std::string_view source, int port, std::string_view text);

  std::function<void()> onNegativeTime;

 private:
  const TimeSource* clock_;
  LineStore lines_;
  std::string scratch_;  // AppendCaptureRecord builds each line here
  std::int64_t base_ = 0;
  bool timeBaseValid_ = false;
  bool recording_ = false;
  LineJournal* journal_ = nullptr;
};

// ---- Files ------------------------------------------------------------------------------

// A file that cannot be read or written; the message names the file and the reason.
class FileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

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
  std::string encoding;            // "CP932", "UTF-8", "UTF-16LE", "UTF-16BE" (+ "（BOMなし）")
  std::size_t linesRead = 0;
  std::size_t recordsKept = 0;     // lines kept that are capture records
  std::size_t badLines = 0;        // lines kept (the .cap reader keeps them) that are not
  std::size_t firstBadLine = 0;
  std::string badReason;           // of the first bad line, with its excerpt
  std::size_t linesSkipped = 0;    // lines left out: too short, empty, not the legacy form
  std::size_t firstSkippedLine = 0;
  std::string skipReason;          // of the first skipped line
  std::size_t charsReplaced = 0;   // bytes not valid in the file's encoding and characters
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
