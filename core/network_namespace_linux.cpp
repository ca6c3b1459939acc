#include "core/network_namespace.h"

#include <dirent.h>
#include <sys/stat.h>

#include <string>

namespace scriv {

bool InOwnNetworkNamespace() {
  struct stat self {
  }, other{};
  if (stat("/proc/self/ns/net", &self) != 0) return false;
  if (stat("/proc/1/ns/net", &other) == 0 && self.st_ino == other.st_ino &&
      self.st_dev == other.st_dev)
    return false;
  DIR* dir = opendir("/run/netns");
  if (dir == nullptr) return false;
  bool named = false;
  while (dirent* e = readdir(dir)) {
    const std::string path = std::string("/run/netns/") + e->d_name;
    if (e->d_name[0] != '.' && stat(path.c_str(), &other) == 0 && self.st_ino == other.st_ino &&
        self.st_dev == other.st_dev)
      named = true;
  }
  closedir(dir);
  return named;
}

}  // namespace scriv
