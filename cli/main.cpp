// scrivlog-cli: the recording, replay and analysis engine without windows.
#include <cstring>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "cli/args.h"
#include "cli/commands.h"
#include "core/codec.h"
#include "scriv_version.h"

namespace scriv::cli {
std::map<std::string, Command>& Commands() {
  static std::map<std::string, Command> commands;
  return commands;
}
}  // namespace scriv::cli

namespace {

void PrintUsage(std::ostream& out) {
  out << "usage: scrivlog-cli COMMAND [ARGS]\ncommands:\n";
  for (const auto& [name, cmd] : scriv::cli::Commands()) out << "  " << name << " " << cmd.usage << "\n";
  out << "  --version\n";
}

// One line on stderr: the message with line breaks folded.
void PrintError(const std::string& message) {
  std::string line = scriv::DisplayText(message);
  for (char& c : line)
    if (c == '\n' || c == '\r') c = ' ';
  std::cerr << "scrivlog-cli: " << line << "\n";
}

}  // namespace

int main(int argc, char** argv) {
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
