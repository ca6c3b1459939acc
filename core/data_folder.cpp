/*
 * Chooses where data is kept, falling back to the start folder when the documents folder is empty,
 * absent or cannot hold the subfolder.
 */
#include "core/data_folder.h"
#include "core/sys_io.h"

#include <filesystem>
#include <system_error>

namespace scriv {

std::string ResolveDataFolder(const std::string& startFolder, const std::string& documentsFolder) {
  if (documentsFolder.empty()) return startFolder;
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path documents = PathFromUtf8(documentsFolder);
  if (!fs::is_directory(documents, ec)) return startFolder;
  const fs::path data = documents / "Scrivlog";
  fs::create_directory(data, ec);  // one level; an existing folder is no error
  // Judged by what exists now, not by ec: a plain file with that name also leads to the start
  // folder.
  return fs::is_directory(data, ec) ? PathToUtf8(data) : startFolder;
}

std::string DefaultDataFolder() {
  std::error_code ec;
  const std::string cwd = PathToUtf8(std::filesystem::current_path(ec));
  // An unreadable current directory becomes ".".
  return ResolveDataFolder(ec ? "." : cwd, DocumentsFolder());
}

}  // namespace scriv
