// tests/support/cli_run.h on Windows: the program started with CreateProcessW, its output
// redirected to files. There are no signals: RunCliSignalled asks the process to stop with
// a console break (CTRL_BREAK_EVENT, what scrivlog-cli takes as a stop) and ends it after 10 s.
#include <windows.h>

#include <stdexcept>

#include "tests/support/cli_run.h"

namespace scriv::test {

namespace {

std::wstring Wide(const std::string& s) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

// One argument quoted for CommandLineToArgvW and the C runtime's parser.
std::wstring Quote(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"')
      out.append(backslashes * 2 + 1, L'\\');
    else
      out.append(backslashes, L'\\');
    backslashes = 0;
    out.push_back(c);
  }
  out.append(backslashes * 2, L'\\');
  out += L"\"";
  return out;
}

HANDLE OpenForChild(const std::string& path, bool write) {
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  return CreateFileW(Wide(path).c_str(), write ? GENERIC_WRITE : GENERIC_READ,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &sa,
                     write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

PROCESS_INFORMATION Spawn(const std::vector<std::string>& all, const std::string& outPath,
                          const std::string& errPath) {
  std::wstring line;
  for (const auto& a : all) {
    if (!line.empty()) line += L' ';
    line += Quote(Wide(a));
  }
  HANDLE in = OpenForChild("NUL", false);
  HANDLE out = OpenForChild(outPath, true);
  HANDLE err = OpenForChild(errPath, true);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = in;
  si.hStdOutput = out;
  si.hStdError = err;
  PROCESS_INFORMATION pi{};
  const BOOL ok = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE,
                                 CREATE_NEW_PROCESS_GROUP, nullptr, nullptr, &si, &pi);
  for (HANDLE h : {in, out, err})
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  if (!ok) throw std::runtime_error("cannot start " + all[0]);
  return pi;
}

CliResult Run(const std::vector<std::string>& all, bool stop, int afterMs) {
  TempDir tmp;
  const std::string outPath = tmp.file("stdout"), errPath = tmp.file("stderr");
  PROCESS_INFORMATION pi = Spawn(all, outPath, errPath);
  CliResult r;
  if (stop) {
    if (WaitForSingleObject(pi.hProcess, static_cast<DWORD>(afterMs)) == WAIT_TIMEOUT)
      GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, pi.dwProcessId);
    if (WaitForSingleObject(pi.hProcess, 10000) == WAIT_TIMEOUT) {
      TerminateProcess(pi.hProcess, 137);
      WaitForSingleObject(pi.hProcess, INFINITE);
      r.killed = true;
    }
  } else {
    WaitForSingleObject(pi.hProcess, INFINITE);
  }
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  r.exitCode = static_cast<int>(code);
  r.out = ReadBytes(outPath);
  r.err = ReadBytes(errPath);
  return r;
}

std::vector<std::string> CliArgv(const std::vector<std::string>& args) {
  std::vector<std::string> all{CliPath()};
  all.insert(all.end(), args.begin(), args.end());
  return all;
}

}  // namespace

const std::string& CliPath() {
  static const std::string path = SCRIVLOG_CLI;
  return path;
}

CliResult RunCli(const std::vector<std::string>& args) { return Run(CliArgv(args), false, 0); }

CliResult RunCliSignalled(const std::vector<std::string>& args, int, int afterMs) {
  return Run(CliArgv(args), true, afterMs);
}

pid_t StartCli(const std::vector<std::string>& args) {
  PROCESS_INFORMATION pi = Spawn(CliArgv(args), "NUL", "NUL");
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return static_cast<pid_t>(pi.dwProcessId);
}

CliResult RunShell(const std::string&) { throw std::runtime_error("no shell scripts on Windows"); }

}  // namespace scriv::test
