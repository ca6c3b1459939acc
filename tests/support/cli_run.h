#pragma once
// Runs scrivlog-cli (the one this build made) as a separate process, as users and outside
// tests do, and shell scripts.
#include <sys/types.h>

#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace scriv::test {

struct CliResult {
  int exitCode = -1;    // the exit status, or 128 + the signal that killed the process
  bool killed = false;  // ended by a signal rather than by exiting
  std::string out;
  std::string err;
};

// The scrivlog-cli this build made.
const std::string& CliPath();

CliResult RunCli(const std::vector<std::string>& args);
// Runs scrivlog-cli, sends it signal `sig` after afterMs milliseconds, and waits at most 10 s
// more for it to end (then kills it).
CliResult RunCliSignalled(const std::vector<std::string>& args, int sig, int afterMs);

// Starts scrivlog-cli with its output going nowhere and returns at once; the caller signals
// and waits for the process.
pid_t StartCli(const std::vector<std::string>& args);

// Runs a shell script (root tests use it for private mount or network namespaces).
CliResult RunShell(const std::string& script);

}  // namespace scriv::test
