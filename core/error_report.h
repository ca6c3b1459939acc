#pragma once
// Reports of failures that no handler expected: an exception that escapes the whole work of a
// thread (a capture loop, the listener thread, the replay send thread). The process installs one
// reporter at start-up (the desktop program and scrivlog-cli append to "Scrivlog_SysError.Log"
// in the data folder); the engine only calls ReportCurrentException.
#include <string_view>

namespace scriv {

class ErrorReporter {
 public:
  virtual ~ErrorReporter() = default;
  // Called inside a catch block: writes a report of the exception being handled. `where`
  // names the thread or operation it escaped from.
  virtual void reportCurrentException(std::string_view where) noexcept = 0;
};

// The process's reporter (not owned; it must outlive every thread that may report). nullptr,
// the default, writes the type and message of the exception to stderr.
void SetErrorReporter(ErrorReporter* reporter) noexcept;
ErrorReporter* CurrentErrorReporter() noexcept;

// Inside a catch block: reports the exception being handled. Never throws.
void ReportCurrentException(std::string_view where) noexcept;

// The boundary of a thread's work: runs body; an exception that escapes it is reported and
// onFailure runs, to end the work cleanly and say so (an exception of its own is reported and
// dropped as well). Returns false when body failed.
template <class Body, class OnFailure>
bool RunGuarded(std::string_view where, Body&& body, OnFailure&& onFailure) noexcept {
  try {
    body();
    return true;
  } catch (...) {
    ReportCurrentException(where);
  }
  try {
    onFailure();
  } catch (...) {
    ReportCurrentException(where);
  }
  return false;
}

}  // namespace scriv
