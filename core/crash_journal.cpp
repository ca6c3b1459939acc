/*
 * Gathers recorded lines in memory while a background thread appends them, encoded, to a locked
 * file; the same lock later tells leftover files from live ones. The recording thread only appends
 * to pending_ under mutex_, while WritePending() swaps that buffer out and encodes and writes it
 * under writeMutex_, so slow output does not hold up recording. Where both mutexes are held,
 * writeMutex_ is taken first. The destructor and Remove() stop and join the thread before they
 * close the descriptor. For recovery, FindOrphanedJournals lists the files whose lock can be taken
 * and RecoverJournal turns one into a .cap file.
 */
#include "core/crash_journal.h"
#include "core/sys_io.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "core/atomic_file.h"
#include "core/cap_file.h"
#include "core/codec.h"
#include "core/system_error.h"

namespace scriv {
namespace {

// Data is made durable at this pace; between syncs the kernel holds what was written, which
// survives the death of the process.
constexpr auto kSyncInterval = std::chrono::seconds(2);

// One write may take only part of the bytes, so the rest is offered again until nothing is left.
// After false, some of the bytes may already be in the file.
bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = sys::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// The size must exceed prefix plus extension, so a name with nothing between them is refused. The
// temporary names of Create() start with a dot and fail the prefix test.
bool IsJournalName(const std::string& name) {
  const std::size_t ext = std::strlen(kJournalExtension);
  return name.size() > std::strlen(kJournalPrefix) + ext && name.rfind(kJournalPrefix, 0) == 0 &&
         name.compare(name.size() - ext, ext, kJournalExtension) == 0;
}

// The bytes up to and including the last CR LF: a line cut by the death of the writer is not
// a record.
std::string_view CompleteLines(std::string_view bytes) {
  // For "A\r\nB\r\nC" the last CR LF is at 4, so the first 6 bytes stay; without a CR LF the
  // result is empty.
  const std::size_t end = bytes.rfind("\r\n");
  return end == std::string_view::npos ? std::string_view() : bytes.substr(0, end + 2);
}

// Counts line ends, not lines begun, so a cut last line is left out here just as CompleteLines
// drops it.
std::size_t CountLines(std::string_view bytes) {
  std::size_t n = 0;
  for (std::size_t i = bytes.find("\r\n"); i != std::string_view::npos;
       i = bytes.find("\r\n", i + 2))
    ++n;
  return n;
}

std::string ReadAll(int fd, const std::string& path) {
  std::string data;
  char buf[1 << 16];
  if (sys::lseek(fd, 0, SEEK_SET) < 0)
    throw FileError("ファイルを読めません: " + path + " (" + SystemErrorText(errno) + ")");
  for (;;) {
    const ssize_t n = sys::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw FileError("ファイルを読めません: " + path + " (" + SystemErrorText(errno) + ")");
    }
    if (n == 0) return data;
    data.append(buf, static_cast<std::size_t>(n));
  }
}

}  // namespace

std::unique_ptr<CrashJournal> CrashJournal::Create(const std::string& folder,
                                                   const std::tm& localStart,
                                                   std::chrono::milliseconds flushInterval) {
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%y%m%d_%H%M%S", &localStart);
  const std::string name =
      std::string(kJournalPrefix) + stamp + "_" + std::to_string(sys::getpid());
  // A journal kept from an earlier recording of this process in the same second stays.
  std::string path = folder + "/" + name + kJournalExtension;
  for (int n = 2; ::access(path.c_str(), F_OK) == 0 && n < 1000; ++n)
    path = folder + "/" + name + "_" + std::to_string(n) + kJournalExtension;
  // Created and locked under a name no search looks at, then renamed: a journal is never seen
  // unlocked while its process lives.
  const std::string temp = folder + "/." + name + ".new";
  const int fd = sys::open(temp.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0)
    throw FileError("ジャーナルを作成できません: " + path + " (" + SystemErrorText(errno) + ")");
  if (sys::lockExclusiveNow(fd) != 0 || sys::rename(temp.c_str(), path.c_str()) != 0) {
    // Kept before close and unlink, which may overwrite errno.
    const int err = errno;
    sys::close(fd);
    sys::unlink(temp.c_str());
    throw FileError("ジャーナルを作成できません: " + path + " (" + SystemErrorText(err) + ")");
  }
  return std::unique_ptr<CrashJournal>(new CrashJournal(path, fd, flushInterval));
}

CrashJournal::CrashJournal(std::string path, int fd, std::chrono::milliseconds interval)
    : path_(std::move(path)), fd_(fd), interval_(interval) {
  // Started in the constructor's body, when the mutexes, flags and condition variable that Run()
  // uses are already initialised.
  writer_ = std::thread([this] { Run(); });
}

CrashJournal::~CrashJournal() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  // Not joinable when Remove() has already joined it.
  if (writer_.joinable()) writer_.join();
  if (fd_ >= 0) {
    // Run() leaves without writing once stop_ is set, so the lines gathered since its last pass
    // are written here.
    WritePending();
    sys::close(fd_);
  }
}

void CrashJournal::add(std::string_view line) {
  std::lock_guard<std::mutex> lock(mutex_);
  // After a failed write new lines are dropped: pending_ would otherwise grow with nobody to empty
  // it.
  if (failed_) return;
  pending_.append(line);
  pending_.append("\r\n");
}

bool CrashJournal::failed() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return failed_;
}

bool CrashJournal::WritePending() {
  // Held from the swap to the end of the write, so batches taken by Flush() and by the thread
  // reach the file in the order they were gathered.
  std::lock_guard<std::mutex> writing(writeMutex_);
  std::string batch;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (failed_) return false;
    batch.swap(pending_);
  }
  if (batch.empty() || fd_ < 0) return true;
  // The lines end with CR LF, and code page 932 keeps no state from one character to the
  // next, so encoding a batch gives the bytes the save writes for the same lines.
  if (WriteAll(fd_, EncodeCp932(batch))) return true;
  // mutex_ was free during the write, so add() may have gathered more lines meanwhile; they are
  // discarded together with the failed batch.
  std::lock_guard<std::mutex> lock(mutex_);
  failed_ = true;
  pending_.clear();
  return false;
}

bool CrashJournal::Flush() { return WritePending(); }

void CrashJournal::Run() {
  auto lastSync = std::chrono::steady_clock::now();
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stop_) {
    // A timeout is the normal way on to the write below; the predicate sends a spurious wake-up
    // back to waiting and lets a stop request end the wait early.
    wake_.wait_for(lock, interval_, [this] { return stop_; });
    if (stop_) break;
    // WritePending() locks mutex_ itself, and a std::mutex must not be locked twice by one thread.
    lock.unlock();
    WritePending();
    const auto now = std::chrono::steady_clock::now();
    // With the default interval of 100 ms, about one pass in twenty syncs.
    if (now - lastSync >= kSyncInterval) {
      sys::fdatasync(fd_);
      lastSync = now;
    }
    lock.lock();
  }
}

void CrashJournal::Remove() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
    // Unwritten lines are thrown away, since the file they would go to is about to be deleted.
    pending_.clear();
  }
  wake_.notify_all();
  if (writer_.joinable()) writer_.join();
  std::lock_guard<std::mutex> writing(writeMutex_);
  if (fd_ < 0) return;
  // Removed while still locked, so that no search takes it for an orphan in between.
  sys::unlink(path_.c_str());
  sys::close(fd_);
  // Keeps the destructor from closing the descriptor again and makes a second Remove() return
  // early.
  fd_ = -1;
}

std::vector<OrphanedJournal> FindOrphanedJournals(const std::string& folder) {
  std::vector<OrphanedJournal> found;
  // Names are gathered before any file is opened, because the loop below deletes empty journals
  // and would otherwise change the folder while it is being listed. A folder that cannot be read
  // gives an empty result, not an exception.
  std::vector<std::string> names;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(PathFromUtf8(folder), ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string name = PathToUtf8(it->path().filename());
    if (IsJournalName(name)) names.push_back(name);
  }
  for (const std::string& name : names) {
    const std::string path = folder + "/" + name;
    const int fd = sys::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) continue;
    sys::stat_t st{};
    if (sys::lockExclusiveNow(fd) != 0 || sys::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      sys::close(fd);
      continue;
    }
    // Tested only once the lock is held: a running recording's new journal is empty too, and must
    // not be deleted.
    if (st.st_size == 0) {
      sys::unlink(path.c_str());
      sys::close(fd);
      continue;
    }
    OrphanedJournal j;
    j.path = path;
    j.bytes = static_cast<std::uint64_t>(st.st_size);
    j.modified = st.st_mtime;
    // A journal that cannot be read is still listed, with records left at 0.
    try {
      j.records = CountLines(ReadAll(fd, path));
    } catch (const FileError&) {
    }
    sys::close(fd);
    found.push_back(std::move(j));
  }
  std::sort(found.begin(), found.end(), [](const OrphanedJournal& a, const OrphanedJournal& b) {
    return a.modified != b.modified ? a.modified < b.modified : a.path < b.path;
  });
  return found;
}

std::string RecoverJournal(const std::string& journalPath, const std::string& out) {
  const std::string target = CapOutputPath(out);
  const int fd = sys::open(journalPath.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0)
    throw FileError("ファイルを開けません: " + journalPath + " (" + SystemErrorText(errno) + ")");
  if (sys::lockExclusiveNow(fd) != 0) {
    sys::close(fd);
    throw FileError("記録中のジャーナルです: " + journalPath);
  }
  // The lock is kept until the journal is deleted, and deletion comes only after the target has
  // been written; an exception before that leaves the journal in place.
  try {
    const std::string data = ReadAll(fd, journalPath);
    WriteFileAtomically(target, CompleteLines(data));
  } catch (...) {
    sys::close(fd);
    throw;
  }
  sys::unlink(journalPath.c_str());
  sys::close(fd);
  return target;
}

std::string RecoveredFileName(const std::string& dataFolder, const OrphanedJournal& journal) {
  std::tm t{};
  localtime_r(&journal.modified, &t);
  const std::string name = AutoSaveFileName(dataFolder, t);
  // Never over an existing save of the same second.
  std::string candidate = name;
  std::error_code ec;
  // The last four characters are replaced as the extension: "x.cap" becomes "x_2.cap", then
  // "x_3.cap".
  for (int n = 2; std::filesystem::exists(PathFromUtf8(candidate), ec) && n < 1000; ++n)
    candidate = name.substr(0, name.size() - 4) + "_" + std::to_string(n) + ".cap";
  return candidate;
}

}  // namespace scriv
