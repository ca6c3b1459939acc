/*
 * Provides glibc's three backtrace functions on Windows. backtrace fills the caller's array with
 * return addresses, and the other two turn such an array into one line of text per frame through
 * the shared FormatFrame. backtrace_symbols returns the lines in allocated memory, while
 * backtrace_symbols_fd writes them to a descriptor from a stack buffer and makes no malloc call of
 * its own.
 */
#pragma once
// The stack-trace calls of glibc's <execinfo.h>, on Windows: return addresses from
// CaptureStackBackTrace, shown as module+offset (symbols need the debug information, which a
// developer reads with addr2line against the .exe). Included by exception_reporter.cpp only.
#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <io.h>

namespace scriv::crash::win {

inline int FormatFrame(void* address, char* out, std::size_t size) {
  HMODULE module = nullptr;
  char name[MAX_PATH] = "?";
  if (GetModuleHandleExA(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          static_cast<LPCSTR>(address), &module)) {
    char full[MAX_PATH];
    const DWORD n = GetModuleFileNameA(module, full, sizeof full);
    if (n > 0) {
      const char* base = std::strrchr(full, '\\');
      std::snprintf(name, sizeof name, "%s", base ? base + 1 : full);
    }
  }
  // When no module contains the address, module stays null: the name is "?" and the offset is the
  // whole address.
  const auto offset =
      reinterpret_cast<std::uintptr_t>(address) - reinterpret_cast<std::uintptr_t>(module);
  return std::snprintf(out, size, "%s(+0x%llx) [%p]", name, static_cast<unsigned long long>(offset),
                       address);
}

}  // namespace scriv::crash::win

inline int backtrace(void** frames, int size) {
  return static_cast<int>(CaptureStackBackTrace(0, static_cast<DWORD>(size), frames, nullptr));
}

inline char** backtrace_symbols(void* const* frames, int n) {
  constexpr std::size_t kLine = 320;
  // One block holds the n pointers and, after them, n lines of 320 bytes, so a single free of the
  // returned pointer releases everything.
  char** out = static_cast<char**>(std::malloc(n * (sizeof(char*) + kLine)));
  if (out == nullptr) return nullptr;
  char* text = reinterpret_cast<char*>(out + n);
  for (int i = 0; i < n; ++i) {
    out[i] = text + i * kLine;
    scriv::crash::win::FormatFrame(frames[i], out[i], kLine);
  }
  return out;
}

inline void backtrace_symbols_fd(void* const* frames, int n, int fd) {
  for (int i = 0; i < n; ++i) {
    char line[320];
    int len = scriv::crash::win::FormatFrame(frames[i], line, sizeof line - 1);
    if (len < 0) continue;
    // snprintf returns the untruncated length, so a longer line is cut to 318 bytes; the newline
    // then overwrites the terminating NUL.
    if (len > static_cast<int>(sizeof line) - 2) len = sizeof line - 2;
    line[len++] = '\n';
    (void)::_write(fd, line, static_cast<unsigned>(len));
  }
}
