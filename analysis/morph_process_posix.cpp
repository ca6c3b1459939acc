/*
 * Starts a chain of programs with posix_spawn, joined by pipes, then polls until they have ended,
 * the stop flag is raised or the deadline passes. The start loop hands each pipe's read end on to
 * the next program and collects the process ids. The polling loop reaps those ids, and a failed
 * start, a stop or a timeout goes through one shared kill routine. The end of the code creates and
 * removes a temporary working folder.
 */
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "analysis/morph_process.h"

extern char** environ;

namespace scriv {
namespace {

using Clock = std::chrono::steady_clock;

struct Actions {
  posix_spawn_file_actions_t a;
  Actions() { posix_spawn_file_actions_init(&a); }
  ~Actions() { posix_spawn_file_actions_destroy(&a); }
};

struct Attr {
  posix_spawnattr_t a;
  Attr() { posix_spawnattr_init(&a); }
  ~Attr() { posix_spawnattr_destroy(&a); }
};

// Resetting to -1 makes a second call on the same variable harmless.
void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Kills what was started and waits for it (SIGKILL cannot be refused, so the wait ends).
void KillAll(pid_t group, std::vector<pid_t>& running) {
  // A negative id signals the whole group, so helpers the programs started there are hit too. The
  // guard matters: with group 0 the call would signal the caller's own group.
  if (group > 0) ::kill(-group, SIGKILL);
  for (pid_t p : running) {
    ::kill(p, SIGKILL);
    int st = 0;
    while (::waitpid(p, &st, 0) < 0 && errno == EINTR) {
    }
  }
  running.clear();
}

}  // namespace

ToolOutcome RunToolPipeline(const std::vector<std::vector<std::string>>& commands,
                            const std::string& stdinPath, const std::string& stdoutPath,
                            std::chrono::milliseconds bound, const std::atomic<bool>* stop) {
  ToolOutcome out;
  if (commands.empty() || commands.front().empty()) {
    out.error = "no command";
    return out;
  }
  // One deadline covers the whole pipeline, and the time spent starting programs counts towards
  // it.
  const auto deadline = Clock::now() + bound;
  std::vector<pid_t> running;
  pid_t group = 0;
  int readEnd = -1;  // the previous program's output, for the next one's input
  pid_t last = -1;
  for (std::size_t i = 0; i < commands.size(); ++i) {
    const auto& cmd = commands[i];
    if (cmd.empty()) {
      out.error = "empty command";
      break;
    }
    int pipeFds[2] = {-1, -1};
    const bool isLast = i + 1 == commands.size();
    // Close-on-exec keeps stray pipe ends out of the children; the copies dup2 makes on 0 and 1
    // lack the flag and survive. A leftover write end would keep a reader from seeing end of
    // input.
    if (!isLast && ::pipe2(pipeFds, O_CLOEXEC) != 0) {
      out.error = std::strerror(errno);
      break;
    }
    Actions fa;
    if (i == 0) {
      posix_spawn_file_actions_addopen(&fa.a, 0, stdinPath.empty() ? "/dev/null" : stdinPath.c_str(),
                                       O_RDONLY, 0);
    } else {
      posix_spawn_file_actions_adddup2(&fa.a, readEnd, 0);
    }
    if (isLast) {
      if (stdoutPath.empty())
        posix_spawn_file_actions_addopen(&fa.a, 1, "/dev/null", O_WRONLY, 0);
      else
        posix_spawn_file_actions_addopen(&fa.a, 1, stdoutPath.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
    } else {
      posix_spawn_file_actions_adddup2(&fa.a, pipeFds[1], 1);
    }
    posix_spawn_file_actions_addopen(&fa.a, 2, "/dev/null", O_WRONLY, 0);
    Attr attr;
    // A spawned program would otherwise inherit the caller's blocked and ignored signals. With
    // SIGPIPE at its default, a writer ends once its reader is gone.
    posix_spawnattr_setflags(&attr.a, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK |
                                          POSIX_SPAWN_SETSIGDEF);
    // 0 makes the first program lead a new group; later ones join it. Nothing is reaped during
    // this loop, so the group still exists even if its leader has already ended.
    posix_spawnattr_setpgroup(&attr.a, group);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    posix_spawnattr_setsigmask(&attr.a, &none);
    posix_spawnattr_setsigdefault(&attr.a, &defaults);
    std::vector<char*> argv;
    for (const std::string& a : cmd) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    // A bare name is looked for on the PATH; a path is taken as it is.
    const bool bare = cmd[0].find('/') == std::string::npos;
    const int rc = bare ? ::posix_spawnp(&pid, argv[0], &fa.a, &attr.a, argv.data(), environ)
                        : ::posix_spawn(&pid, argv[0], &fa.a, &attr.a, argv.data(), environ);
    // The parent must drop its copies, or the next reader would wait forever for end of input.
    CloseFd(readEnd);
    if (!isLast) CloseFd(pipeFds[1]);
    if (rc != 0) {
      if (!isLast) CloseFd(pipeFds[0]);
      out.error = cmd[0] + ": " + std::strerror(rc);
      break;
    }
    if (group == 0) group = pid;
    running.push_back(pid);
    last = pid;
    // For the last program this is -1, so the close after the loop does nothing.
    readEnd = pipeFds[0];
  }
  CloseFd(readEnd);
  if (!out.error.empty()) {
    KillAll(group, running);
    if (!stdoutPath.empty()) ::unlink(stdoutPath.c_str());
    out.end = ToolEnd::NotStarted;
    return out;
  }

  while (!running.empty()) {
    for (auto it = running.begin(); it != running.end();) {
      int st = 0;
      const pid_t p = *it;
      const pid_t r = ::waitpid(p, &st, WNOHANG);
      // ECHILD means there is no status left to collect; the program counts as ended and exitCode
      // stays -1.
      if (r == p || (r < 0 && errno == ECHILD)) {
        // Death by signal maps to 128 plus its number: SIGKILL (9) gives 137.
        if (p == last && r == p) out.exitCode = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        it = running.erase(it);
      } else {
        ++it;
      }
    }
    // Tested before the stop flag and the deadline, so a pipeline found finished in this pass
    // reports Exited even when the bound has just passed.
    if (running.empty()) break;
    if (stop && stop->load()) {
      KillAll(group, running);
      out.end = ToolEnd::Stopped;
      return out;
    }
    if (Clock::now() >= deadline) {
      KillAll(group, running);
      out.end = ToolEnd::TimedOut;
      return out;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  out.end = ToolEnd::Exited;
  return out;
}

}  // namespace scriv

// The working folder of morph_run.h: mkdtemp under the system's temporary folder.
#include "analysis/morph_run.h"

namespace scriv {

MorphWorkFolder::MorphWorkFolder() {
  std::error_code ec;
  std::filesystem::path base = std::filesystem::temp_directory_path(ec);
  if (ec) base = "/tmp";
  std::string templ = (base / "scrivlog-morph-XXXXXX").string();
  // mkdtemp rewrites the X characters in place, hence the writable string. On failure path_ stays
  // empty, and the destructor then removes nothing.
  if (::mkdtemp(templ.data())) path_ = templ;
}

MorphWorkFolder::~MorphWorkFolder() {
  if (path_.empty()) return;
  std::error_code ec;
  // The error_code overload reports failure without throwing a filesystem error out of the
  // destructor.
  std::filesystem::remove_all(path_, ec);
}

}  // namespace scriv
