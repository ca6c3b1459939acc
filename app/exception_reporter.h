#pragma once
// Reports of unexpected failures, appended to the system error log: exceptions that escape an
// event handler (the application object catches them and goes on) and fatal signals (written
// with async-signal-safe calls only, then the signal is raised again). No Qt here.
#include <ctime>
#include <string>
#include <string_view>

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

}  // namespace scriv::crash
