/*
 * Turns caught exceptions, std::terminate and fatal signals into text reports appended to a log
 * file. The first two share one path: the exception is described, the stack captured, both are
 * formatted into one string, and AppendReport writes it. The signal handler cannot count on a
 * working heap, so it builds a shorter report from fixed buffers and plain write calls. Both
 * Install functions copy the log path into a static buffer before they register their handler, so
 * a handler never runs without its path.
 */
#include "core/exception_reporter.h"

#include <cxxabi.h>
#include <fcntl.h>
#include <signal.h>
#ifdef _WIN32
#include <io.h>

#include "core/stack_windows.h"
#ifndef O_CLOEXEC
#define O_CLOEXEC 0
#endif
#else
#include <execinfo.h>
#include <unistd.h>
#endif

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <typeinfo>

namespace scriv::crash {
namespace {

// __cxa_demangle returns memory from malloc, hence std::free. A name it cannot decode comes back
// unchanged.
std::string Demangle(const char* name) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> out(abi::__cxa_demangle(name, nullptr, nullptr, &status),
                                             std::free);
  return status == 0 && out ? std::string(out.get()) : std::string(name);
}

// The log's path, copied at install time; the handler opens the file itself (open() is
// async-signal-safe), so no empty log appears before anything went wrong.
char g_fatalPath[4096] = "";
#ifdef _WIN32
constexpr int kFatalSignals[] = {SIGSEGV, SIGABRT, SIGFPE, SIGILL};
#else
constexpr int kFatalSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};
#endif

void WriteAll(int fd, const char* s, size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, s, n);
    if (w <= 0) return;
    s += w;
    n -= static_cast<size_t>(w);
  }
}

void WriteText(int fd, const char* s) { WriteAll(fd, s, std::strlen(s)); }

// Uses only stack buffers and direct descriptor calls, since the signal may have struck inside
// malloc or stdio. If the log cannot be opened, the report is skipped and the signal is still
// raised again.
void FatalSignalHandler(int sig) {
  const int fd =
      g_fatalPath[0] ? ::open(g_fatalPath, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644) : -1;
  if (fd >= 0) {
    char num[16];
    int len = 0;
    unsigned v = static_cast<unsigned>(sig);
    char rev[16];
    // Digits come out lowest first: 42 fills rev with "24" and the loop below turns it round. The
    // do form gives "0" for zero.
    do {
      rev[len++] = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v != 0 && len < 15);
    for (int i = 0; i < len; ++i) num[i] = rev[len - 1 - i];
    num[len] = '\0';
    WriteText(fd, "==================================================\n");
    WriteText(fd, "Fatal signal ");
    WriteText(fd, num);
    WriteText(fd, "\nStack:\n");
    void* frames[64];
    // The _fd variant below writes straight to the descriptor, whereas backtrace_symbols, used in
    // CaptureStackTrace, returns allocated memory.
    const int n = ::backtrace(frames, 64);
    ::backtrace_symbols_fd(frames, n, fd);
    WriteText(fd, "\n");
    ::close(fd);
  }
  // SA_RESETHAND has put the default action back: raise again so the process ends as it would have.
  ::raise(sig);
}

}  // namespace

std::string DemangleFrame(std::string_view frame) {
  const auto open = frame.find('(');
  if (open == std::string_view::npos) return std::string(frame);
  const auto plus = frame.find_first_of("+)", open);
  // A frame without a symbol name, such as "./app(+0x1c)", is returned as it is.
  // "./app(_ZN1a1bEv+0x1c)" becomes "./app(a::b()+0x1c)".
  if (plus == std::string_view::npos || plus == open + 1) return std::string(frame);
  const std::string mangled(frame.substr(open + 1, plus - open - 1));
  std::string out(frame.substr(0, open + 1));
  out += Demangle(mangled.c_str());
  out += frame.substr(plus);
  return out;
}

std::string CaptureStackTrace(int skip) {
  void* frames[128];
  const int n = ::backtrace(frames, 128);
  // One block holds the pointers and the strings, so a single free releases both. If it is null,
  // each frame is printed as "?".
  std::unique_ptr<char*, void (*)(void*)> symbols(::backtrace_symbols(frames, n), std::free);
  std::string out;
  // Frame 0 is this function.
  for (int i = 1 + (skip > 0 ? skip : 0); i < n; ++i) {
    out += "  #" + std::to_string(i) + " ";
    out += symbols ? DemangleFrame(symbols.get()[i]) : std::string("?");
    out += '\n';
  }
  return out;
}

ExceptionInfo DescribeCurrentException() {
  ExceptionInfo info;
  const std::exception_ptr current = std::current_exception();
  if (!current) return {"(none)", ""};
  try {
    // Rethrowing is the way to reach the object behind an exception_ptr.
    std::rethrow_exception(current);
  } catch (const std::exception& e) {
    // std::exception is polymorphic, so typeid gives the thrown type and not the base class.
    info.type = Demangle(typeid(e).name());
    info.message = e.what();
  } catch (...) {
    // For a type outside std::exception only the name is known: throwing 5 gives "int" and an
    // empty message.
    const std::type_info* t = abi::__cxa_current_exception_type();
    info.type = t ? Demangle(t->name()) : "(unknown)";
  }
  return info;
}

std::string FormatExceptionReport(std::time_t when, const ExceptionInfo& info,
                                  std::string_view context, std::string_view stack) {
  char stamp[32] = "";
  std::tm tmv{};
  if (localtime_r(&when, &tmv)) std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S", &tmv);
  std::string out = "==================================================\n";
  out += stamp;
  out += "\nException: ";
  out += info.type;
  out += "\nMessage: ";
  out += info.message;
  out += "\n";
  if (!context.empty()) {
    out += "Where: ";
    out += context;
    out += "\n";
  }
  out += "Stack:\n";
  out += stack;
  // out is never empty here, so back() is valid; an empty stack already ends with the newline
  // after "Stack:".
  if (out.back() != '\n') out += '\n';
  return out;
}

bool AppendReport(const std::string& path, std::string_view text) {
  try {
    std::ofstream f(path, std::ios::binary | std::ios::app);
    if (!f) return false;
    f.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Pushes the buffered text out now, so that a full disk shows in the returned state and not
    // unnoticed in the destructor.
    f.flush();
    return static_cast<bool>(f);
  } catch (...) {
    return false;
  }
}

namespace {
// The data folder is made when the first report is written (one level, as at start-up).
void CreateParentFolder(const std::string& path) {
  // A failure is ignored here; AppendReport then cannot open the file and returns false.
  std::error_code ec;
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  if (!parent.empty()) std::filesystem::create_directory(parent, ec);
}
}  // namespace

void FileErrorReporter::reportCurrentException(std::string_view where) noexcept {
  try {
    // This runs inside a catch block, so the stack shows where the exception was caught, not where
    // it was thrown. The 1 leaves out this method's own frame.
    const std::string report = FormatExceptionReport(std::time(nullptr), DescribeCurrentException(),
                                                     where, CaptureStackTrace(1));
    // Taken after the report is built, so threads wait for each other only while writing and their
    // reports do not mix.
    std::lock_guard lock(mutex_);
    CreateParentFolder(path_);
    AppendReport(path_, report);
  } catch (...) {
    // Reporting must never take the program down.
  }
}

namespace {
char g_terminatePath[4096] = "";

[[noreturn]] void TerminateHandler() {
  static std::atomic<bool> entered{false};
  // Only the first entry writes a report; a second thread, or a terminate raised while reporting,
  // goes straight to the abort.
  if (!entered.exchange(true) && g_terminatePath[0]) {
    try {
      // std::terminate also runs without an exception, for example when a joinable std::thread is
      // destroyed; this text then stands in for the message.
      ExceptionInfo info{"(none)", "std::terminate called without an exception"};
      if (std::current_exception()) info = DescribeCurrentException();
      CreateParentFolder(g_terminatePath);
      AppendReport(g_terminatePath, FormatExceptionReport(std::time(nullptr), info,
                                                          "std::terminate", CaptureStackTrace(1)));
    } catch (...) {
    }
  }
  // The report is written: the abort that follows needs no second one.
  ::signal(SIGABRT, SIG_DFL);
  std::abort();
}
}  // namespace

bool InstallTerminateHandler(const std::string& path) {
  // The longest path accepted is 4095 bytes, which leaves room for the terminating null copied
  // below.
  if (path.empty() || path.size() >= sizeof g_terminatePath) return false;
  std::memcpy(g_terminatePath, path.c_str(), path.size() + 1);
  void* warm[2];
  (void)::backtrace(warm, 2);
  std::set_terminate(TerminateHandler);
  return true;
}

bool InstallFatalSignalHandlers(const std::string& path) {
  if (path.empty() || path.size() >= sizeof g_fatalPath) return false;
  std::memcpy(g_fatalPath, path.c_str(), path.size() + 1);
  // Load the unwinder now: backtrace() may allocate the first time it runs.
  void* warm[2];
  (void)::backtrace(warm, 2);
#ifdef _WIN32
  // The C runtime resets a signal to its default before it calls the handler (as
  // SA_RESETHAND), so raising it again ends the process.
  for (int sig : kFatalSignals) ::signal(sig, FatalSignalHandler);
#else
  struct sigaction sa {};
  sa.sa_handler = FatalSignalHandler;
  sigemptyset(&sa.sa_mask);
  // SA_NODEFER leaves the signal unblocked while its handler runs, so the raise at the handler's
  // end acts at once instead of staying pending until it returns.
  sa.sa_flags = SA_RESETHAND | SA_NODEFER;
  for (int sig : kFatalSignals) ::sigaction(sig, &sa, nullptr);
#endif
  return true;
}

}  // namespace scriv::crash
