#pragma once
// The few file-system calls the file code makes on descriptors, with paths in UTF-8 on every
// platform: POSIX as it is on Linux (sys_io_posix.cpp); on Windows the paths are converted to
// UTF-16 and the wide-character functions open them, so Japanese folder and file names work
// whatever the system's code page (sys_io_windows.cpp).
//
// Callers write sys::open(...) where they would write ::open(...); the calls keep their POSIX
// meaning (return values, errno).
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>

#ifdef _WIN32
#include <io.h>
#ifndef O_CLOEXEC
#define O_CLOEXEC 0  // handles are not inherited unless asked for
#endif
#ifndef O_DIRECTORY
#define O_DIRECTORY 0x10000000  // refused by sys::open: Windows cannot sync a folder
#endif
#ifndef S_ISLNK
#define S_ISLNK(m) 0
#endif
#else
#include <sys/file.h>
#include <unistd.h>
#endif

namespace scriv {

// A path given in UTF-8 (the program's text) as the file system's path, and back.
std::filesystem::path PathFromUtf8(const std::string& utf8);
std::string PathToUtf8(const std::filesystem::path& path);

namespace sys {

#ifdef _WIN32
using stat_t = struct _stat64;
int open(const char* utf8Path, int flags, int mode = 0);
int close(int fd);
std::int64_t read(int fd, void* buffer, std::size_t size);
std::int64_t write(int fd, const void* buffer, std::size_t size);
std::int64_t lseek(int fd, std::int64_t offset, int whence);
int fsync(int fd);
inline int fdatasync(int fd) { return fsync(fd); }
int fstat(int fd, stat_t* st);
// Windows has no symbolic links the file code follows: lstat is stat, readlink fails.
int lstat(const char* utf8Path, stat_t* st);
std::int64_t readlink(const char* utf8Path, char* buffer, std::size_t size);
int unlink(const char* utf8Path);
// Replaces an existing target, as POSIX rename does.
int rename(const char* utf8From, const char* utf8To);
// An exclusive lock held while the descriptor is open; fails at once when another holds it.
int lockExclusiveNow(int fd);
int getpid();
// A replaced file's owner and mode: on Windows the new file takes the folder's permissions.
inline int copyOwnerAndMode(int, const stat_t&) { return 0; }
#else
using stat_t = struct ::stat;
using ::close;
using ::fdatasync;
using ::fstat;
using ::fsync;
using ::getpid;
using ::lseek;
using ::lstat;
using ::read;
using ::readlink;
using ::rename;
using ::unlink;
using ::write;
inline int open(const char* path, int flags, int mode = 0) { return ::open(path, flags, mode); }
inline int lockExclusiveNow(int fd) { return ::flock(fd, LOCK_EX | LOCK_NB); }
// Gives the new file the owner and mode of the file it replaces. Owner first: changing it may
// clear the set-id bits, which the mode then restores. A process that may not give the file
// away keeps its own ownership.
inline int copyOwnerAndMode(int fd, const stat_t& st) {
  if (st.st_uid != ::geteuid() || st.st_gid != ::getegid()) {
    [[maybe_unused]] const int r = ::fchown(fd, st.st_uid, st.st_gid);
  }
  return ::fchmod(fd, st.st_mode & 07777);
}
#endif

}  // namespace sys
}  // namespace scriv
