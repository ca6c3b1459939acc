#pragma once
// Reports of unexpected failures, appended to the system error log: exceptions that escape an
// event handler (the application object catches them and goes on) and fatal signals (written
// with async-signal-safe calls only, then the signal is raised again), exceptions that escape
// a thread's work (core/error_report.h) and std::terminate. No Qt here: scrivlog-cli uses it too.
#include <ctime>
#include <mutex>
#include <string>
#include <string_view>

#include "core/error_report.h"

namespace scriv::crash {

// The current call stack, one demangled frame per line, without the innermost `skip` frames.
std::string CaptureStackTrace(int skip = 0);

// Demangles one line of backtrace_symbols output ("file(mangled+0x1f) [0x...]"); other
// lines come back unchanged.
std::string DemangleFrame(std::string_view frame);

// Type and message of the exception being handled; call inside a catch block only.
struct ExceptionInfo {
  std::string type;
  std::string message;
};
ExceptionInfo DescribeCurrentException();

// One report: a separator line, the local date and time, the exception type and message,
// where it was caught, and the stack.
std::string FormatExceptionReport(std::time_t when, const ExceptionInfo& info,
                                  std::string_view context, std::string_view stack);

// Appends text to the file (created when missing). Never throws; false when it failed.
bool AppendReport(const std::string& path, std::string_view text);

// Makes SIGSEGV, SIGABRT, SIGBUS, SIGFPE and SIGILL write a short report
// with the stack to it before the signal takes its default course. Calling it again switches
// to another file. False when the path is empty or too long.
bool InstallFatalSignalHandlers(const std::string& path);

// The engine's reporter: appends one report (type, message, where, stack) per exception to a
// file. Reports of several threads do not interleave.
class FileErrorReporter : public ErrorReporter {
 public:
  explicit FileErrorReporter(std::string path) : path_(std::move(path)) {}
  void reportCurrentException(std::string_view where) noexcept override;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::mutex mutex_;
};

// Makes std::terminate write a report to the file (the exception in flight, if any, and the
// stack where terminate was called: for an exception that nothing catches, the place it was
// thrown) before the process aborts. Calling it again switches to another file.
bool InstallTerminateHandler(const std::string& path);

}  // namespace scriv::crash
