/*
 * Saves files through a temporary that replaces the target only at commit(), and reads whole files
 * into a string. A writer resolves links, opens the temporary, collects bytes in a buffer and
 * flushes them in blocks; if it is destroyed without a commit, the temporary goes too. Meanwhile
 * the temporary's name stands in a global table, which the stop-signal handler walks to delete
 * unfinished files before the process ends.
 */
#include "core/atomic_file.h"
#include "core/sys_io.h"

#include <signal.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <random>

#include "core/file_error.h"
#include "core/system_error.h"

namespace scriv {
namespace {

constexpr std::size_t kBlockSize = 1 << 20;

std::string Reason(int err) { return SystemErrorText(err); }

// "a/b" gives "a", "b" gives "." and "/b" gives "/", since an empty string would name no folder.
std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Follows symbolic links to the path they lead to, which need not exist yet (a new file is
// then created there). exists tells whether something is there; st describes it.
std::string FollowLinks(const std::string& path, sys::stat_t& st, bool& exists) {
  std::string p = path;
  for (int hops = 0; hops < 40; ++hops) {
    if (sys::lstat(p.c_str(), &st) != 0) {
      if (errno == ENOENT) {
        exists = false;
        return p;
      }
      throw FileError("ファイルを作成できません: " + path + " (" + Reason(errno) + ")");
    }
    if (!S_ISLNK(st.st_mode)) {
      exists = true;
      return p;
    }
    char buf[PATH_MAX];
    const ssize_t n = sys::readlink(p.c_str(), buf, sizeof buf);
    if (n < 0) throw FileError("ファイルを作成できません: " + path + " (" + Reason(errno) + ")");
    const std::string link(buf, static_cast<std::size_t>(n));
    // A relative link counts from the folder that holds the link, not from the working folder:
    // "/a/cur" containing "x.log" leads to "/a/x.log".
    p = !link.empty() && link[0] == '/' ? link : FolderOf(p) + "/" + link;
  }
  throw FileError("ファイルを作成できません: " + path + " (" + Reason(ELOOP) + ")");
}

// The process number separates processes, the shared counter separates threads, and the random
// part avoids leftovers of earlier runs: ".tmp4321_0_83112", for example.
std::string UniqueSuffix() {
  static std::atomic<unsigned> counter{0};
  thread_local std::mt19937 rng{std::random_device{}()};
  return ".tmp" + std::to_string(sys::getpid()) + "_" + std::to_string(counter++) + "_" +
         std::to_string(rng() % 1000000u);
}

// Temporary files of saves in progress, for the stop-signal handler: fixed storage, and a
// state per entry (0 free, 1 being filled, 2 ready) so that the handler reads only complete
// names.
constexpr int kTempSlots = 16;
struct TempSlot {
  std::atomic<int> state{0};
  char path[PATH_MAX];
};
TempSlot g_tempSlots[kTempSlots];

// The exchange from 0 to 1 claims an entry, so two threads cannot take the same one; 2 is stored
// only after the name is copied. Returns -1 when the path is too long or the table is full: the
// save goes on, unknown to the stop handler.
int RegisterTemp(const std::string& path) {
  if (path.size() >= PATH_MAX) return -1;
  for (int i = 0; i < kTempSlots; ++i) {
    int expected = 0;
    if (g_tempSlots[i].state.compare_exchange_strong(expected, 1)) {
      std::memcpy(g_tempSlots[i].path, path.c_str(), path.size() + 1);
      g_tempSlots[i].state.store(2);
      return i;
    }
  }
  return -1;
}

void UnregisterTemp(int slot) {
  if (slot >= 0) g_tempSlots[slot].state.store(0);
}

extern "C" void RemoveTempsAndDie(int sig) {
  RemoveUnfinishedTemporaryFiles();
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

}  // namespace

// An entry can be ready before its file is created or just after it was renamed; unlink() then
// finds nothing and the loop goes on.
void RemoveUnfinishedTemporaryFiles() noexcept {
  for (TempSlot& s : g_tempSlots)
    if (s.state.load() == 2) sys::unlink(s.path);
}

void CheckFileName(const std::string& path) {
  if (path.empty()) throw FileError("ファイル名が空です");
  const std::size_t slash = path.rfind('/');
  const std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
  if (last.empty() || last == "." || last == "..")
    throw FileError("ファイル名ではありません (フォルダーを指しています): " + path);
}

AtomicFileWriter::AtomicFileWriter(std::string targetPath) : target_(std::move(targetPath)) {
  CheckFileName(target_);
  sys::stat_t st{};
  bool exists = false;
  real_ = FollowLinks(target_, st, exists);
  if (exists && S_ISDIR(st.st_mode))
    throw FileError("ファイルを作成できません: " + target_ + " (" + Reason(EISDIR) + ")");
  // Renaming over a device or FIFO would put a plain file in its place.
  if (exists && !S_ISREG(st.st_mode))
    throw FileError("通常のファイルではないため書き込めません: " + target_);
  // O_EXCL refuses a name already in use, and only that error (EEXIST) is worth a new name; others
  // would come back on each attempt.
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp_ = real_ + UniqueSuffix();
    // Known to the stop-signal handler before it exists, so that no moment has it on disk
    // and unknown to the handler.
    slot_ = RegisterTemp(temp_);
    // Mode 0666 lets the umask decide the permissions of a new file; a replaced file's own
    // mode is set below.
    fd_ = sys::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ >= 0) break;
    const int err = errno;
    UnregisterTemp(slot_);
    slot_ = -1;
    if (err != EEXIST) {
      temp_.clear();
      throw FileError("ファイルを作成できません: " + target_ + " (" + Reason(err) + ")");
    }
  }
  if (fd_ < 0) {
    temp_.clear();
    throw FileError("ファイルを作成できません: " + target_ +
                    " (一時ファイルの名前が見つかりません)");
  }
  if (exists && sys::copyOwnerAndMode(fd_, st) != 0) fail("ファイルを作成できません", errno);
  buffer_.reserve(kBlockSize);
}

AtomicFileWriter::~AtomicFileWriter() {
  if (fd_ >= 0) sys::close(fd_);
  if (!committed_ && !temp_.empty()) sys::unlink(temp_.c_str());
  UnregisterTemp(slot_);
}

void AtomicFileWriter::releaseTemp() {
  if (!temp_.empty()) {
    sys::unlink(temp_.c_str());
    temp_.clear();
  }
  UnregisterTemp(slot_);
  // The entry may soon belong to another writer; freeing it twice would hide that writer's file
  // from the stop handler.
  slot_ = -1;
}

// Cleans up here because the destructor does not run when the constructor throws. The caller
// passes errno as a value, before close() and unlink() can change it.
void AtomicFileWriter::fail(const std::string& what, int err) {
  if (fd_ >= 0) {
    sys::close(fd_);
    fd_ = -1;
  }
  releaseTemp();
  throw FileError(what + ": " + target_ + " (" + Reason(err) + ")");
}

// write() may take less than it was given: if 600 of 1000 bytes went out, the next round sends the
// remaining 400.
void AtomicFileWriter::flushBuffer() {
  const char* p = buffer_.data();
  std::size_t left = buffer_.size();
  while (left > 0) {
    const ssize_t n = sys::write(fd_, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail("ファイルに書き込めません", errno);
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  buffer_.clear();
}

void AtomicFileWriter::write(std::string_view bytes) {
  if (fd_ < 0) throw FileError("ファイルに書き込めません: " + target_);
  // With 700 KiB held and 400 KiB new, the 700 are written first and the 400 kept. A piece of 1
  // MiB or more therefore meets an empty buffer below, and assign() discards nothing.
  if (buffer_.size() + bytes.size() > kBlockSize && !buffer_.empty()) flushBuffer();
  if (bytes.size() >= kBlockSize) {
    buffer_.assign(bytes);
    flushBuffer();
    return;
  }
  buffer_.append(bytes);
}

void AtomicFileWriter::commit() {
  if (fd_ < 0) throw FileError("ファイルに書き込めません: " + target_);
  flushBuffer();
  // The data must be on disk before the rename, or a crash could leave the target's name on
  // incomplete contents.
  if (sys::fsync(fd_) != 0) fail("ファイルに書き込めません", errno);
  if (sys::close(fd_) != 0) {
    // On Linux the descriptor is gone even when close() reports an error, so fail() must not close
    // it again.
    fd_ = -1;
    fail("ファイルに書き込めません", errno);
  }
  fd_ = -1;
  if (sys::rename(temp_.c_str(), real_.c_str()) != 0) fail("ファイルを保存できません", errno);
  committed_ = true;
  UnregisterTemp(slot_);
  slot_ = -1;
  // Make the rename itself durable; a failure here does not undo the save.
  const int dir = sys::open(FolderOf(real_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    sys::fsync(dir);
    sys::close(dir);
  }
}

void WriteFileAtomically(const std::string& path, std::string_view bytes) {
  AtomicFileWriter w(path);
  w.write(bytes);
  w.commit();
}

void CheckWritableTarget(const std::string& path) {
  AtomicFileWriter probe(path);  // the destructor removes the empty temporary file
}

void RemoveTemporaryFilesOnStopSignals() {
#ifdef _WIN32
  // The C runtime's console stop signals; Windows has no sigaction.
  for (int sig : {SIGINT, SIGTERM}) {
    const auto old = ::signal(sig, RemoveTempsAndDie);
    if (old != SIG_DFL && old != SIG_ERR) ::signal(sig, old);
  }
#else
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction old {};
    // A signal that was ignored from the start, as SIGHUP is under nohup, stays ignored.
    if (::sigaction(sig, nullptr, &old) != 0 || old.sa_handler != SIG_DFL) continue;
    struct sigaction sa {};
    sa.sa_handler = RemoveTempsAndDie;
    sigemptyset(&sa.sa_mask);
    ::sigaction(sig, &sa, nullptr);
  }
#endif
}

std::string ReadWholeFile(const std::string& path) {
  const int fd = sys::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    const int err = errno;
    throw FileError("ファイルを開けません: " + path + " (" + Reason(err) + ")");
  }
  sys::stat_t st{};
  if (sys::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    const int err = S_ISDIR(st.st_mode) ? EISDIR : errno;
    sys::close(fd);
    throw FileError("ファイルを読めません: " + path + " (" + Reason(err) + ")");
  }
  std::string data;
  // The size is only a hint for reserving: reading goes on until read() returns 0, so a file that
  // grows meanwhile is still read to its end.
  if (st.st_size > 0) data.reserve(static_cast<std::size_t>(st.st_size));
  char buf[1 << 16];
  for (;;) {
    std::size_t want = sizeof buf;
    char* dst = buf;
    // Read straight into the string's reserved space when the size is known.
    if (data.capacity() > data.size()) {
      const std::size_t old = data.size();
      // read() may only fill bytes that belong to the string, so the spare capacity is taken in
      // first and the length cut back afterwards to what arrived.
      data.resize(data.capacity());
      const ssize_t n = sys::read(fd, data.data() + old, data.size() - old);
      if (n < 0) {
        if (errno == EINTR) {
          data.resize(old);
          continue;
        }
        const int err = errno;
        sys::close(fd);
        throw FileError("ファイルを読めません: " + path + " (" + Reason(err) + ")");
      }
      data.resize(old + static_cast<std::size_t>(n));
      if (n == 0) break;
      continue;
    }
    // With the string full, a read into buf finds the end of the file without enlarging the string
    // for nothing.
    const ssize_t n = sys::read(fd, dst, want);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      sys::close(fd);
      throw FileError("ファイルを読めません: " + path + " (" + Reason(err) + ")");
    }
    if (n == 0) break;
    data.append(dst, static_cast<std::size_t>(n));
  }
  sys::close(fd);
  return data;
}

}  // namespace scriv
