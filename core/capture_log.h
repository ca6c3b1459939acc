#pragma once
// The capture log: the one in-memory record of a recording, one text line per capture record
// (core/record_text.h). Its files: core/cap_file.h.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/line_store.h"
#include "core/time_source.h"

namespace scriv {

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
  void replace(LineStore lines) {
    lines_ = std::move(lines);
    if (!spillFolder_.empty()) lines_.SpillTo(spillFolder_);
  }
  // The log's text and index, as they fill, leave memory for an unlinked file in folder
  // (LineStore::SpillTo), also after clear() and replace(). Returns false where the platform
  // has no such file (the log stays in memory).
  bool spillTo(const std::string& folder) {
    spillFolder_ = folder;
    return lines_.SpillTo(folder);
  }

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
  std::string spillFolder_;
};

}  // namespace scriv
