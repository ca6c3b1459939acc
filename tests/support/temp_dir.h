#pragma once
// A scratch folder under the system temporary folder, removed with everything in it, and whole
// files read and written as bytes.
#include <filesystem>
#include <string>
#include <string_view>

namespace scriv::test {

class TempDir {
 public:
  TempDir();
  // Gives the folder back its owner's rights first (tests take them away), then removes it.
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string file(std::string_view name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

std::string ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, std::string_view bytes);

}  // namespace scriv::test
