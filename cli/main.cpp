// scrivlog-cli: the recording, replay and analysis engine without windows.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "cli/console.h"
#include "cli/args.h"
#include "cli/commands.h"
#include "cli/huge_pages.h"
#include "core/atomic_file.h"
#include "core/data_folder.h"
#include "core/codec.h"
#include "core/exception_reporter.h"
#include "scriv_version.h"

#if defined(__SANITIZE_ADDRESS__)
// The batch report's radar pictures draw text through Qt, whose font configuration keeps its
// caches for the life of the process: not ours to free, so the leak check passes over them.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif

namespace scriv::cli {
std::map<std::string, Command>& Commands() {
  static std::map<std::string, Command> commands;
  return commands;
}
}  // namespace scriv::cli

namespace {

void PrintUsage(std::ostream& out) {
  out << "usage: scrivlog-cli COMMAND [ARGS]\ncommands:\n";
  for (const auto& [name, cmd] : scriv::cli::Commands())
    out << "  " << name << " " << cmd.usage << "\n";
  out << "  --version\n";
}

// One line on stderr: the message with line breaks folded.
void PrintError(const std::string& message) {
  std::string line = scriv::DisplayText(message);
  for (char& c : line)
    if (c == '\n' || c == '\r') c = ' ';
  std::cerr << "scrivlog-cli: " << line << "\n";
}

// The system error log in the data folder, as the desktop program places it: the documents
// folder + "/Scrivlog" (made when the first report is written), or the start folder when there
// is no documents folder.
std::string SysErrorLogPath() {
  std::error_code ec;
  std::filesystem::path folder = std::filesystem::current_path(ec);
  const std::filesystem::path documents = scriv::DocumentsFolder();
  if (!documents.empty() && std::filesystem::is_directory(documents, ec))
    folder = documents / "Scrivlog";
  return (folder / "Scrivlog_SysError.Log").string();
}

}  // namespace

int main(int argc, char** argv) {
  // The commands that load whole logs build tables of hundreds of megabytes.
  if (argc >= 2) {
    const std::string command = argv[1];
    if (command == "analyze" || command == "convert" || command == "export" || command == "replay")
      scriv::cli::UseHugePagesForLargeHeaps(argv);
  }
  scriv::cli::PrepareConsole(argc, argv);
  // Exceptions that end a thread's work, and std::terminate, are written to the system error
  // log. The reporter lives as long as the process: a thread may report while main returns.
  const std::string errorLog = SysErrorLogPath();
  scriv::SetErrorReporter(new scriv::crash::FileErrorReporter(errorLog));
  scriv::crash::InstallTerminateHandler(errorLog);

  if (argc < 2) {
    PrintUsage(std::cerr);
    return 2;
  }
  if (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")) {
    PrintUsage(std::cout);
    return 0;
  }
  if (!std::strcmp(argv[1], "--version")) {
    std::cout << "scrivlog-cli " << SCRIV_VERSION_TEXT << "\n";
    return 0;
  }
  const auto& commands = scriv::cli::Commands();
  auto it = commands.find(argv[1]);
  if (it == commands.end()) {
    PrintError(std::string("unknown command \"") + argv[1] + "\" (see --help)");
    return 2;
  }
  std::vector<std::string> args(argv + 2, argv + argc);
  for (const std::string& a : args) {
    if (a == "--help" || a == "-h") {
      std::cout << "usage: scrivlog-cli " << it->first << " " << it->second.usage << "\n";
      return 0;
    }
  }
  // A save cut short by SIGINT or SIGTERM leaves no temporary file behind (record and capture
  // take these signals over while they run).
  scriv::RemoveTemporaryFilesOnStopSignals();
  try {
    return it->second.run(args);
  } catch (const scriv::cli::UsageError& e) {
    PrintError(e.what());
    return 2;
  } catch (const std::exception& e) {
    PrintError(e.what());
    return 1;
  }
}
