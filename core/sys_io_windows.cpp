// The file calls of core/sys_io.h on Windows: UTF-8 paths converted to UTF-16 for the
// wide-character functions, binary mode always (bytes are the contract).
#include <windows.h>

#include <cerrno>
#include <climits>
#include <process.h>

#include "core/sys_io.h"

namespace scriv {
namespace {

std::wstring Wide(const char* utf8) {
  // The length -1 makes the call count the terminating NUL as well: "ab" gives n = 3, and the
  // resize below drops the extra unit. Text that cannot be converted gives an empty string.
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
  if (n <= 0) return {};
  std::wstring w(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8, -1, w.data(), n);
  w.resize(static_cast<std::size_t>(n - 1));
  return w;
}

std::string Narrow(const std::wstring& wide) {
  // With an explicit length no NUL is counted, so n is the exact byte count. An empty input makes
  // the call return 0 and yields an empty string.
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr,
                                    0, nullptr, nullptr);
  std::string s(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
  if (n > 0)
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), s.data(), n,
                        nullptr, nullptr);
  return s;
}

// Each errno set here has its own message in SystemErrorText; a Windows error without a case
// becomes EIO.
void SetErrnoFromLastError() {
  switch (GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: errno = ENOENT; break;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: errno = EACCES; break;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS: errno = EEXIST; break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: errno = ENOSPC; break;
    default: errno = EIO; break;
  }
}

}  // namespace

std::filesystem::path PathFromUtf8(const std::string& utf8) {
  return std::filesystem::path(Wide(utf8.c_str()));
}

std::string PathToUtf8(const std::filesystem::path& path) {
  std::string s = Narrow(path.native());
  for (char& c : s)
    if (c == '\\') c = '/';
  return s;
}

namespace sys {

int open(const char* utf8Path, int flags, int mode) {
  if ((flags & O_DIRECTORY) != 0) {
    errno = EISDIR;
    return -1;
  }
  // O_RDONLY is 0 and cannot be tested as a bit, so the masked value is compared as a whole, and
  // read access is what remains.
  const int accessMode = flags & (O_RDONLY | O_WRONLY | O_RDWR);
  const DWORD access = accessMode == O_WRONLY ? GENERIC_WRITE
                       : accessMode == O_RDWR ? GENERIC_READ | GENERIC_WRITE
                                              : GENERIC_READ;
  DWORD disposition = OPEN_EXISTING;
  // Exclusive creation is tested first: with O_CREAT, O_EXCL and O_TRUNC together, an existing
  // file must make the call fail, not be emptied. O_CREAT alone keeps the contents of an existing
  // file.
  if ((flags & O_CREAT) && (flags & O_EXCL))
    disposition = CREATE_NEW;
  else if ((flags & O_CREAT) && (flags & O_TRUNC))
    disposition = CREATE_ALWAYS;
  else if (flags & O_CREAT)
    disposition = OPEN_ALWAYS;
  else if (flags & O_TRUNC)
    disposition = TRUNCATE_EXISTING;
  // Others may read, write, rename and delete the file while it is open, as on POSIX (a
  // journal is renamed and removed while its writer holds it).
  const HANDLE h = CreateFileW(
      Wide(utf8Path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, disposition,
      (mode & 0200) || !(flags & O_CREAT) ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY,
      nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    // CreateFileW reports a folder as access denied, so the attributes are looked up to tell the
    // two apart. INVALID_FILE_ATTRIBUTES has every bit set, the directory bit included, and
    // therefore needs its own comparison.
    if (GetLastError() == ERROR_ACCESS_DENIED &&
        (GetFileAttributesW(Wide(utf8Path).c_str()) & FILE_ATTRIBUTE_DIRECTORY) &&
        GetFileAttributesW(Wide(utf8Path).c_str()) != INVALID_FILE_ATTRIBUTES)
      errno = EISDIR;
    else
      SetErrnoFromLastError();
    return -1;
  }
  // On success the descriptor owns the handle, and close(fd) closes both. If the conversion fails,
  // h still belongs to this function and is closed below, or it would leak.
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h),
                                   (accessMode == O_RDONLY ? _O_RDONLY : 0) | _O_BINARY);
  if (fd < 0) CloseHandle(h);
  return fd;
}

int close(int fd) { return ::_close(fd); }

std::int64_t read(int fd, void* buffer, std::size_t size) {
  // _read returns an int, so one call is capped at INT_MAX bytes. A larger request comes back
  // short, and the caller must loop for the rest; write does the same.
  return ::_read(fd, buffer, static_cast<unsigned>(size > INT_MAX ? INT_MAX : size));
}

std::int64_t write(int fd, const void* buffer, std::size_t size) {
  return ::_write(fd, buffer, static_cast<unsigned>(size > INT_MAX ? INT_MAX : size));
}

std::int64_t lseek(int fd, std::int64_t offset, int whence) {
  return ::_lseeki64(fd, offset, whence);
}

int fsync(int fd) { return ::_commit(fd); }

int fstat(int fd, stat_t* st) { return ::_fstat64(fd, st); }

int lstat(const char* utf8Path, stat_t* st) { return ::_wstat64(Wide(utf8Path).c_str(), st); }

std::int64_t readlink(const char*, char*, std::size_t) {
  // EINVAL is what POSIX readlink gives for a path that is not a symbolic link.
  errno = EINVAL;
  return -1;
}

int unlink(const char* utf8Path) { return ::_wunlink(Wide(utf8Path).c_str()); }

int rename(const char* utf8From, const char* utf8To) {
  // Without the replace flag an existing target would make the move fail. Write-through holds the
  // return until the move has reached the disk.
  if (MoveFileExW(Wide(utf8From).c_str(), Wide(utf8To).c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return 0;
  SetErrnoFromLastError();
  return -1;
}

int lockExclusiveNow(int fd) {
  const HANDLE h = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
  if (h == INVALID_HANDLE_VALUE) {
    errno = EBADF;
    return -1;
  }
  // The lock covers a byte far beyond any journal's end, so that reading and writing the
  // journal itself are not blocked by it.
  OVERLAPPED at{};
  // The two halves form the offset 0x7FFFFFFFFFFFFFF0. Windows allows locking a byte past the end
  // of a file, so the file does not grow.
  at.Offset = 0xFFFFFFF0u;
  at.OffsetHigh = 0x7FFFFFFFu;
  if (LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) return 0;
  errno = EWOULDBLOCK;
  return -1;
}

int getpid() { return ::_getpid(); }

}  // namespace sys
}  // namespace scriv
