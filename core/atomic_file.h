#pragma once
// Whole-file reading and crash-safe writing: a new file is written beside the target under a
// temporary name, flushed to disk and renamed over the target, so the previous file is never
// destroyed by a failed or interrupted write.
//
// The target is checked first: a name that names no file ("", ".", "..", "dir/") is refused;
// a symbolic link is followed to the file it points to (the link stays); anything that is not
// a regular file (a folder, a device, a FIFO, a socket) is refused. A replaced file keeps its
// permission bits, and its owner and group where the process may set them.
#include <string>
#include <string_view>

namespace scriv {

class AtomicFileWriter {
 public:
  // Checks the target and creates the temporary file in its folder. Throws FileError.
  explicit AtomicFileWriter(std::string targetPath);
  // Removes the temporary file unless commit() succeeded.
  ~AtomicFileWriter();
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  // Buffers and writes in large blocks. Throws FileError.
  void write(std::string_view bytes);
  // Flushes, syncs and renames the temporary file over the target. Throws FileError.
  void commit();

  const std::string& targetPath() const { return target_; }
  // The file that commit() replaces: the target, or the end of its chain of links.
  const std::string& resolvedPath() const { return real_; }

 private:
  void flushBuffer();
  [[noreturn]] void fail(const std::string& what, int err);
  void releaseTemp();

  std::string target_;
  std::string real_;
  std::string temp_;
  std::string buffer_;
  int fd_ = -1;
  int slot_ = -1;  // entry in the table of temporary files removed on a stop signal
  bool committed_ = false;
};

// Writes the bytes to path through AtomicFileWriter. Throws FileError.
void WriteFileAtomically(const std::string& path, std::string_view bytes);

// Throws FileError when path cannot name a file to write: empty, ending in "/", or a last
// component of "." or "..".
void CheckFileName(const std::string& path);

// Throws FileError when a file could not be written to path now: the checks of
// AtomicFileWriter, and a temporary file created (and removed) in the target's folder.
void CheckWritableTarget(const std::string& path);

// Installs handlers for SIGINT, SIGTERM and SIGHUP (only where the default action is in place)
// that remove the temporary files of unfinished saves and then end the process by the same
// signal. For programs that can be stopped in the middle of a long save.
void RemoveTemporaryFilesOnStopSignals();
// Removes the temporary files of unfinished saves now. Async-signal-safe: for a signal handler
// that ends the process by itself.
void RemoveUnfinishedTemporaryFiles() noexcept;

// Reads a whole file. Throws FileError naming the file and the reason.
std::string ReadWholeFile(const std::string& path);

}  // namespace scriv
