#pragma once
// The commands of scrivlog-cli. Each command lives in its own cmd_<name>.cpp, listed in
// cli/CMakeLists.txt, and registers itself with a static CommandRegistrar.
// A command takes its arguments (after the command name) and returns the exit code. Errors are
// thrown (UsageError -> exit 2, anything else -> exit 1) and printed by main as one line.
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace scriv::cli {

using CommandFn = std::function<int(const std::vector<std::string>&)>;

struct Command {
  std::string usage;  // one line for --help, after the command name
  CommandFn run;
};

std::map<std::string, Command>& Commands();

struct CommandRegistrar {
  CommandRegistrar(const std::string& name, const std::string& usage, CommandFn run) {
    Commands()[name] = Command{usage, std::move(run)};
  }
};

}  // namespace scriv::cli
