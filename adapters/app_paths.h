#pragma once
// The folders of the process: the start folder (current directory at start-up: settings,
// sibling tools) and the data folder (automatic saves, the system error log).
#include <string>

namespace scriv {

struct AppPaths {
  std::string startFolder;
  std::string dataFolder;
  std::string sysErrorLog;  // dataFolder + "/Scrivlog_SysError.Log"

  // documentsFolder empty means the documents folder could not be found. The data folder is
  // documentsFolder + "/Scrivlog", created (one level) when missing; when there is no
  // documents folder, or the folder cannot be created, it is the start folder.
  static AppPaths Resolve(const std::string& startFolder, const std::string& documentsFolder);
  // The current directory and the desktop's documents folder.
  static AppPaths FromEnvironment();
};

inline constexpr const char* kSettingsFileName = "Scrivlog.ini";
inline constexpr const char* kSysErrorLogName = "Scrivlog_SysError.Log";

}  // namespace scriv
