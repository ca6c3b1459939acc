#pragma once
// Whole-file reading and crash-safe writing: a new file is written beside the target under a
// temporary name, flushed to disk and renamed over the target, so the previous file is never
// destroyed by a failed or interrupted write.
#include <string>
#include <string_view>

namespace scriv {

class AtomicFileWriter {
 public:
  // Creates the temporary file in the target's folder. Throws FileError.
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

 private:
  void flushBuffer();
  [[noreturn]] void fail(const std::string& what, int err);

  std::string target_;
  std::string temp_;
  std::string buffer_;
  int fd_ = -1;
  bool committed_ = false;
};

// Writes the bytes to path through AtomicFileWriter. Throws FileError.
void WriteFileAtomically(const std::string& path, std::string_view bytes);

// Reads a whole file. Throws FileError naming the file and the reason.
std::string ReadWholeFile(const std::string& path);

}  // namespace scriv
