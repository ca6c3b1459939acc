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

// Thrown when a record's time field is not empty and not a number.
class ConversionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The one reader of a capture-record line. Returns false, leaving every output unchanged,
// when the line has fewer than four comma-separated fields. An empty time field leaves
// `time` as the caller set it. A port that is not a decimal integer gives 0. The payload is
// everything after the third comma, still escaped.
bool ParseCaptureRecord(std::string_view line, double& time, std::string& source, int& port,
                        std::string& payload);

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

// Reads a .cap file: BOM detection (UTF-8, UTF-16 LE/BE, else code page 932), every
// line-break form, lines shorter than 10 characters dropped. Throws FileError.
LineStore ReadCapFile(const std::string& path);
LineStore ParseCapText(std::string_view fileBytes);

// Reads a legacy .log file and converts each line to a capture record ("%f,%s,%d,%s" with
// commas of the payload escaped). Lines that do not match are skipped. Throws FileError.
LineStore ReadLegacyLogFile(const std::string& path);
LineStore ParseLegacyLogText(std::string_view fileBytes);

// The legacy reader is used when the extension is exactly ".log" (case-sensitive).
bool UsesLegacyReader(const std::string& path);
// Chooses the reader by UsesLegacyReader.
LineStore ReadLogFile(const std::string& path);

// data folder + "/" + "yymmdd_hhnnss.cap" for the given local time.
std::string AutoSaveFileName(const std::string& dataFolder, const std::tm& localTime);

// ---- Captions and the current file name -------------------------------------------------

inline constexpr const char* kUntitled = "名称未設定";
inline constexpr const char* kAppTitle = "Scrivlog2";
std::string CaptionCleared();                          // "Scrivlog2"
std::string CaptionUntitled();                         // "Scrivlog2 - (名称未設定)"
std::string CaptionForPath(const std::string& path);   // "Scrivlog2 - " + path

}  // namespace scriv
