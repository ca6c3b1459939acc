#include "core/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <random>

#include "core/capture_log.h"

namespace scriv {
namespace {

constexpr std::size_t kBlockSize = 1 << 20;

std::string Reason(int err) { return std::strerror(err); }

std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// A symbolic link as the target is followed, so the save replaces the file it points to and
// the link stays.
std::string ResolveTarget(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    if (char* real = ::realpath(path.c_str(), nullptr)) {
      std::string resolved(real);
      std::free(real);
      return resolved;
    }
  }
  return path;
}

std::string UniqueSuffix() {
  static std::atomic<unsigned> counter{0};
  thread_local std::mt19937 rng{std::random_device{}()};
  return ".tmp" + std::to_string(::getpid()) + "_" + std::to_string(counter++) + "_" +
         std::to_string(rng() % 1000000u);
}

}  // namespace

AtomicFileWriter::AtomicFileWriter(std::string targetPath) : target_(std::move(targetPath)) {
  if (target_.empty()) throw FileError("ファイル名が空です (empty file name)");
  const std::string real = ResolveTarget(target_);
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp_ = real + UniqueSuffix();
    // Mode 0666 lets the umask decide the permissions, as for any new file.
    fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ >= 0) break;
    if (errno != EEXIST) {
      const int err = errno;
      temp_.clear();
      throw FileError("ファイルを作成できません: " + target_ + " (" + Reason(err) + ")");
    }
  }
  if (fd_ < 0) {
    temp_.clear();
    throw FileError("ファイルを作成できません: " + target_ + " (no free temporary name)");
  }
  buffer_.reserve(kBlockSize);
}

AtomicFileWriter::~AtomicFileWriter() {
  if (fd_ >= 0) ::close(fd_);
  if (!committed_ && !temp_.empty()) ::unlink(temp_.c_str());
}

void AtomicFileWriter::fail(const std::string& what, int err) {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (!temp_.empty()) {
    ::unlink(temp_.c_str());
    temp_.clear();
  }
  throw FileError(what + ": " + target_ + " (" + Reason(err) + ")");
}

void AtomicFileWriter::flushBuffer() {
  const char* p = buffer_.data();
  std::size_t left = buffer_.size();
  while (left > 0) {
    const ssize_t n = ::write(fd_, p, left);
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
  if (::fsync(fd_) != 0) fail("ファイルに書き込めません", errno);
  if (::close(fd_) != 0) {
    fd_ = -1;
    fail("ファイルに書き込めません", errno);
  }
  fd_ = -1;
  const std::string real = ResolveTarget(target_);
  if (::rename(temp_.c_str(), real.c_str()) != 0) fail("ファイルを保存できません", errno);
  committed_ = true;
  // Make the rename itself durable; a failure here does not undo the save.
  const int dir = ::open(FolderOf(real).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

void WriteFileAtomically(const std::string& path, std::string_view bytes) {
  AtomicFileWriter w(path);
  w.write(bytes);
  w.commit();
}

std::string ReadWholeFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    const int err = errno;
    throw FileError("ファイルを開けません: " + path + " (" + Reason(err) + ")");
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    const int err = S_ISDIR(st.st_mode) ? EISDIR : errno;
    ::close(fd);
    throw FileError("ファイルを読めません: " + path + " (" + Reason(err) + ")");
  }
  std::string data;
  if (st.st_size > 0) data.reserve(static_cast<std::size_t>(st.st_size));
  char buf[1 << 16];
  for (;;) {
    std::size_t want = sizeof buf;
    char* dst = buf;
    // Read straight into the string's reserved space when the size is known.
    if (data.capacity() > data.size()) {
      const std::size_t old = data.size();
      data.resize(data.capacity());
      const ssize_t n = ::read(fd, data.data() + old, data.size() - old);
      if (n < 0) {
        if (errno == EINTR) {
          data.resize(old);
          continue;
        }
        const int err = errno;
        ::close(fd);
        throw FileError("ファイルを読めません: " + path + " (" + Reason(err) + ")");
      }
      data.resize(old + static_cast<std::size_t>(n));
      if (n == 0) break;
      continue;
    }
    const ssize_t n = ::read(fd, dst, want);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      throw FileError("ファイルを読めません: " + path + " (" + Reason(err) + ")");
    }
    if (n == 0) break;
    data.append(dst, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return data;
}

}  // namespace scriv
