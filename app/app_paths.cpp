#include "app/app_paths.h"

#include <QDir>
#include <QStandardPaths>
#include <filesystem>
#include <system_error>

namespace scriv {

AppPaths AppPaths::Resolve(const std::string& startFolder, const std::string& documentsFolder) {
  AppPaths p;
  p.startFolder = startFolder;
  p.dataFolder = startFolder;
  if (!documentsFolder.empty()) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (fs::is_directory(fs::path(documentsFolder), ec)) {
      const fs::path data = fs::path(documentsFolder) / "Scrivlog";
      fs::create_directory(data, ec);  // one level; an existing folder is no error
      if (fs::is_directory(data, ec)) p.dataFolder = data.string();
    }
  }
  p.sysErrorLog = p.dataFolder + "/" + kSysErrorLogName;
  return p;
}

AppPaths AppPaths::FromEnvironment() {
  const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  return Resolve(QDir::currentPath().toStdString(), docs.toStdString());
}

}  // namespace scriv
