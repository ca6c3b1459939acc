#include "tests/support/cli_run.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

extern char** environ;

namespace scriv::test {

namespace {

// Starts the program of all[0] with stdin from /dev/null and stdout, stderr to the files.
pid_t Spawn(std::vector<std::string> all, const std::string& outPath, const std::string& errPath) {
  std::vector<char*> cargv;
  for (auto& a : all) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&fa, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, all[0].c_str(), &fa, nullptr, cargv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) throw std::runtime_error("cannot start " + all[0]);
  return pid;
}

CliResult Run(std::vector<std::string> all, int sig, int afterMs) {
  TempDir tmp;
  const std::string outPath = tmp.file("stdout"), errPath = tmp.file("stderr");
  const pid_t pid = Spawn(std::move(all), outPath, errPath);
  int status = 0;
  if (sig != 0) {
    usleep(static_cast<useconds_t>(afterMs) * 1000);
    kill(pid, sig);
    int waited = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
      if (++waited > 1000) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        break;
      }
      usleep(10000);
    }
  } else {
    waitpid(pid, &status, 0);
  }
  CliResult r;
  r.killed = !WIFEXITED(status);
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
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

CliResult RunCli(const std::vector<std::string>& args) { return Run(CliArgv(args), 0, 0); }

CliResult RunCliSignalled(const std::vector<std::string>& args, int sig, int afterMs) {
  return Run(CliArgv(args), sig, afterMs);
}

pid_t StartCli(const std::vector<std::string>& args) {
  return Spawn(CliArgv(args), "/dev/null", "/dev/null");
}

CliResult RunShell(const std::string& script) { return Run({"/bin/sh", "-c", script}, 0, 0); }

}  // namespace scriv::test
