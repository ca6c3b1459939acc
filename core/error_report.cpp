/*
 * Passes the exception being handled to the installed reporter, or prints it to stderr when there
 * is none; the pointer is atomic because several threads may read it.
 */
#include "core/error_report.h"

#include <atomic>
#include <cstdio>
#include <exception>
#include <typeinfo>

namespace scriv {
namespace {

std::atomic<ErrorReporter*> g_reporter{nullptr};

void ReportToStderr(std::string_view where) noexcept {
  const char* message = "(not a standard exception)";
  try {
    // Rethrown to learn its type. Without a current exception this would call std::terminate,
    // hence the check in ReportCurrentException.
    throw;
  } catch (const std::exception& e) {
    // The caller's handler keeps the exception alive, so this text outlasts the catch block.
    message = e.what();
  } catch (...) {
  }
  std::fprintf(stderr, "unexpected exception in %.*s: %s\n", static_cast<int>(where.size()),
               where.data(), message);
}

}  // namespace

void SetErrorReporter(ErrorReporter* reporter) noexcept { g_reporter = reporter; }
ErrorReporter* CurrentErrorReporter() noexcept { return g_reporter.load(); }

void ReportCurrentException(std::string_view where) noexcept {
  if (!std::current_exception()) return;
  if (ErrorReporter* r = g_reporter.load()) {
    r->reportCurrentException(where);
    return;
  }
  ReportToStderr(where);
}

}  // namespace scriv
