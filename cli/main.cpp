// scrivlog-cli: the recording, replay and analysis engine without windows.
#include "cli/args.h"
#include "cli/commands.h"
#include "scriv_version.h"

#include <cstring>
#include <exception>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace {

const char* kUsage =
    "usage: scrivlog-cli COMMAND [ARGS]\n"
    "commands:\n"
    "  convert INPUT -o OUTPUT     read a .cap or legacy .log file, write it as .cap\n"
    "  --version                   print the version\n";

// One line on stderr: the message with line breaks folded.
void PrintError(const std::string& message) {
  std::string line = message;
  for (char& c : line)
    if (c == '\n' || c == '\r') c = ' ';
  std::cerr << "scrivlog-cli: " << line << "\n";
}

}  // namespace

int main(int argc, char** argv) {
  using Command = std::function<int(const std::vector<std::string>&)>;
  const std::map<std::string, Command> commands = {
      {"convert", scriv::cli::RunConvert},
  };
  if (argc < 2 || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")) {
    std::cout << kUsage;
    return argc < 2 ? 2 : 0;
  }
  if (!std::strcmp(argv[1], "--version")) {
    std::cout << "scrivlog-cli " << SCRIV_VERSION_TEXT << "\n";
    return 0;
  }
  auto it = commands.find(argv[1]);
  if (it == commands.end()) {
    PrintError(std::string("unknown command \"") + argv[1] + "\" (see --help)");
    return 2;
  }
  std::vector<std::string> args(argv + 2, argv + argc);
  try {
    return it->second(args);
  } catch (const scriv::cli::UsageError& e) {
    PrintError(e.what());
    return 2;
  } catch (const std::exception& e) {
    PrintError(e.what());
    return 1;
  }
}
