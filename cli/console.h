#pragma once
// The process's standard streams and arguments as the command line expects them on Windows:
// stdout and stderr in binary mode (a "\n" stays one byte, the output is the same bytes as on
// Linux), and the arguments from the wide-character command line in UTF-8 (so Japanese file
// names reach the program whatever the system's code page).
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <string>
#include <vector>

namespace scriv::cli {

inline void PrepareConsole(int& argc, char**& argv) {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  _setmode(_fileno(stdin), _O_BINARY);
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return;
  static std::vector<std::string> storage;
  static std::vector<char*> pointers;
  storage.clear();
  for (int i = 0; i < count; ++i) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<std::size_t>(n > 0 ? n - 1 : 0), '\0');
    if (n > 1) WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, s.data(), n, nullptr, nullptr);
    storage.push_back(std::move(s));
  }
  LocalFree(wide);
  pointers.clear();
  for (auto& s : storage) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  argc = count;
  argv = pointers.data();
}

}  // namespace scriv::cli
#else
namespace scriv::cli {
inline void PrepareConsole(int&, char**&) {}
}  // namespace scriv::cli
#endif
