// The documents folder on Linux: the XDG user folders.
#include <cstdlib>
#include <fstream>
#include <string>

#include "core/data_folder.h"

namespace scriv {

std::string DocumentsFolder() {
  const char* homeEnv = std::getenv("HOME");
  const std::string home = homeEnv ? homeEnv : "";
  const char* configEnv = std::getenv("XDG_CONFIG_HOME");
  // An empty XDG_CONFIG_HOME counts as unset.
  const std::string config = configEnv && *configEnv ? configEnv
                             : home.empty()          ? ""
                                                     : home + "/.config";
  if (!config.empty()) {
    std::ifstream in(config + "/user-dirs.dirs");
    std::string line;
    while (std::getline(in, line)) {
      const std::string key = "XDG_DOCUMENTS_DIR=";
      // The key must start the line, so commented-out entries are passed over.
      if (line.rfind(key, 0) != 0) continue;
      std::string value = line.substr(key.size());
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
      // "$HOME" is 5 characters: with home "/home/u", "$HOME/Docs" becomes "/home/u/Docs".
      if (value.rfind("$HOME", 0) == 0) value = home + value.substr(5);
      // A value that is not an absolute path is ignored and the search goes on; if no line fits,
      // the default below applies.
      if (!value.empty() && value[0] == '/') return value;
    }
  }
  return home.empty() ? "" : home + "/Documents";
}

}  // namespace scriv
