// The documents folder on Windows: the shell's known folder (FOLDERID_Documents), which
// follows the user's relocation of it.
#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <string>

#include "core/data_folder.h"
#include "core/sys_io.h"

namespace scriv {

std::string DocumentsFolder() {
  PWSTR wide = nullptr;
  std::string folder;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Documents, KF_FLAG_DEFAULT, nullptr, &wide)) &&
      wide != nullptr)
    folder = PathToUtf8(std::filesystem::path(wide));
  CoTaskMemFree(wide);
  return folder;
}

}  // namespace scriv
