#pragma once
// Runs scrivlog-cli as a separate process, as users and outside tests do.
#include <string>
#include <vector>

namespace scriv::test {

struct CliResult {
  int exitCode = -1;      // the exit status, or 128 + the signal that killed the process
  bool killed = false;    // ended by a signal rather than by exiting
  std::string out;
  std::string err;
};

CliResult RunCli(const std::vector<std::string>& args);
// Runs scrivlog-cli, sends it signal `sig` after afterMs milliseconds, and waits at most 10 s
// more for it to end (then kills it).
CliResult RunCliSignalled(const std::vector<std::string>& args, int sig, int afterMs);

// Runs a shell script (root tests use it for private mount or network namespaces).
CliResult RunShell(const std::string& script);

std::string ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::string& bytes);

// A fresh empty folder under the system temporary folder, removed by the destructor.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace scriv::test
