#pragma once
// The error of the file operations: readers, writers, the crash journal.
#include <stdexcept>

namespace scriv {

// A file that cannot be read or written; the message names the file and the reason.
class FileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace scriv
