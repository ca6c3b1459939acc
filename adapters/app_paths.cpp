/*
 * Turns the start folder and the documents folder into the process's paths; FromEnvironment only
 * gathers those two from Qt and passes them to Resolve.
 */
#include "adapters/app_paths.h"

#include <QDir>
#include <QStandardPaths>

#include "core/data_folder.h"

namespace scriv {

AppPaths AppPaths::Resolve(const std::string& startFolder, const std::string& documentsFolder) {
  AppPaths p;
  p.startFolder = startFolder;
  p.dataFolder = ResolveDataFolder(startFolder, documentsFolder);
  // Built from the resolved folder, so the log follows any fallback to the start folder.
  p.sysErrorLog = p.dataFolder + "/" + kSysErrorLogName;
  return p;
}

AppPaths AppPaths::FromEnvironment() {
  const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  return Resolve(QDir::currentPath().toStdString(), docs.toStdString());
}

}  // namespace scriv
