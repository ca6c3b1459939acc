#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>

#include "session/capture_helper_client.h"

extern char** environ;

namespace scriv {
namespace {

constexpr const char* kHelperName = "scrivlog-capture-helper";

bool Executable(const std::filesystem::path& p) {
  std::error_code ec;
  return std::filesystem::is_regular_file(p, ec) && ::access(p.c_str(), X_OK) == 0;
}

class LinuxClient : public CaptureHelperClient {
 public:
  LinuxClient(pid_t pid, int toHelper, int fromHelper, std::function<void()> wake)
      : pid_(pid), to_(toHelper), from_(fromHelper), wake_(std::move(wake)) {
    reader_ = std::thread([this] { ReadLoop(); });
  }

  ~LinuxClient() override {
    // Closing its input asks the helper to stop its capture and end.
    if (to_ >= 0) ::close(to_);
    to_ = -1;
    if (!WaitExit(kExitMilliseconds)) {
      ::kill(pid_, SIGKILL);
      WaitExit(kExitMilliseconds);
    }
    reader_.join();  // the helper's end closed the pipe
    ::close(from_);
  }

  bool Call(const std::string& frame) override {
    std::unique_lock lock(mutex_);
    if (!alive_) return false;
    const std::uint64_t want = replies_ + 1;
    lock.unlock();
    if (!WriteAll(frame)) {
      Kill();
      return false;
    }
    lock.lock();
    const bool answered = replied_.wait_for(lock, std::chrono::milliseconds(kReplyMilliseconds),
                                            [&] { return replies_ >= want || !alive_; });
    if (answered && replies_ >= want) return true;
    lock.unlock();
    Kill();
    return false;
  }

  bool pending() const override {
    std::lock_guard lock(mutex_);
    return !frames_.empty();
  }

  std::deque<helper::Frame> Take() override {
    std::lock_guard lock(mutex_);
    std::deque<helper::Frame> out;
    out.swap(frames_);
    return out;
  }

  bool alive() const override {
    std::lock_guard lock(mutex_);
    return alive_;
  }

 private:
  bool WriteAll(const std::string& frame) {
    std::size_t done = 0;
    while (done < frame.size()) {
      // A helper that has gone must not end this process with SIGPIPE.
      const ssize_t n = ::send(to_, frame.data() + done, frame.size() - done, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
    return true;
  }

  void ReadLoop() {
    helper::FrameReader reader;
    std::string buffer(65536, '\0');
    for (;;) {
      const ssize_t n = ::read(from_, buffer.data(), buffer.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      reader.Feed(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
      bool wasEmpty = false;
      bool any = false;
      bool bad = false;
      {
        std::lock_guard lock(mutex_);
        wasEmpty = frames_.empty();
        helper::Frame frame;
        for (;;) {
          const auto r = reader.Next(frame);
          if (r == helper::FrameReader::Result::NeedMore) break;
          if (r == helper::FrameReader::Result::Bad) {
            bad = true;
            break;
          }
          if (frame.type == helper::Type::State) ++replies_;
          frames_.push_back(std::move(frame));
          any = true;
        }
      }
      if (any) replied_.notify_all();
      if (any && wasEmpty && wake_) wake_();
      if (bad) {
        Kill();  // out of step: nothing it says can be trusted any more
        break;
      }
    }
    {
      std::lock_guard lock(mutex_);
      alive_ = false;
    }
    replied_.notify_all();
    if (wake_) wake_();
  }

  void Kill() {
    {
      std::lock_guard lock(mutex_);
      alive_ = false;
    }
    ::kill(pid_, SIGKILL);
    replied_.notify_all();
  }

  // Reaps the helper; false when it has not ended within the bound.
  bool WaitExit(int milliseconds) {
    if (reaped_) return true;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
      int status = 0;
      const pid_t r = ::waitpid(pid_, &status, WNOHANG);
      if (r == pid_ || (r < 0 && errno == ECHILD)) {
        reaped_ = true;
        return true;
      }
      if (std::chrono::steady_clock::now() >= end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  const pid_t pid_;
  int to_;
  const int from_;
  std::function<void()> wake_;
  mutable std::mutex mutex_;
  std::condition_variable replied_;
  std::deque<helper::Frame> frames_;
  std::uint64_t replies_ = 0;
  bool alive_ = true;
  bool reaped_ = false;
  std::thread reader_;
};

}  // namespace

std::string FindCaptureHelper() {
  if (const char* forced = std::getenv("SCRIVLOG_CAPTURE_HELPER"); forced && *forced)
    return Executable(forced) ? std::string(forced) : std::string();
  std::error_code ec;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    const auto beside = self.parent_path() / kHelperName;
    if (Executable(beside)) return beside.string();
  }
  if (const char* path = std::getenv("PATH")) {
    std::string_view rest(path);
    while (!rest.empty()) {
      const auto colon = rest.find(':');
      const std::string_view dir = rest.substr(0, colon);
      if (!dir.empty()) {
        const auto candidate = std::filesystem::path(std::string(dir)) / kHelperName;
        if (Executable(candidate)) return candidate.string();
      }
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  return {};
}

std::unique_ptr<CaptureHelperClient> CaptureHelperClient::Start(const std::string& program,
                                                                std::function<void()> wake,
                                                                std::string& error) {
  int in[2];   // program -> helper: a socket pair, so that a write never raises SIGPIPE
  int out[2];  // helper -> program: a pipe with room for bursts
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, in) != 0) {
    error = std::strerror(errno);
    return nullptr;
  }
  if (::pipe2(out, O_CLOEXEC) != 0) {
    error = std::strerror(errno);
    ::close(in[0]);
    ::close(in[1]);
    return nullptr;
  }
  // Room for bursts while the main thread is busy (best effort).
  ::fcntl(out[1], F_SETPIPE_SZ, 1 << 20);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[1], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  char* const argv[] = {const_cast<char*>(program.c_str()), nullptr};
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[1]);
  ::close(out[1]);
  if (rc != 0) {
    error = program + ": " + std::strerror(rc);
    ::close(in[0]);
    ::close(out[0]);
    return nullptr;
  }
  return std::make_unique<LinuxClient>(pid, in[0], out[0], std::move(wake));
}

}  // namespace scriv
