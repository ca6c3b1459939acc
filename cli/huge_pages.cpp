#include "cli/huge_pages.h"

#include <cstdlib>  // defines __GLIBC__ where glibc is the C library

#if defined(__linux__) && defined(__GLIBC__)
#include <gnu/libc-version.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#endif

namespace scriv::cli {

#if defined(__linux__) && defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && \
    !defined(__SANITIZE_THREAD__)

namespace {

constexpr const char* kTunable = "glibc.malloc.hugetlb";

bool HugePagesOnRequest() {
  std::ifstream in("/sys/kernel/mm/transparent_hugepage/enabled");
  std::string modes;
  std::getline(in, modes);
  return modes.find("[madvise]") != std::string::npos;
}

bool GlibcKnowsTheTunable() {
  int major = 0, minor = 0;
  if (std::sscanf(gnu_get_libc_version(), "%d.%d", &major, &minor) != 2) return false;
  return major > 2 || (major == 2 && minor >= 35);
}

}  // namespace

void UseHugePagesForLargeHeaps(char** argv) {
  const char* current = std::getenv("GLIBC_TUNABLES");
  // Set already (by this step before the program ran again, or by the user): nothing to do.
  if (current != nullptr && std::strstr(current, kTunable) != nullptr) return;
  if (!GlibcKnowsTheTunable() || !HugePagesOnRequest()) return;
  std::string value = std::string(kTunable) + "=1";
  if (current != nullptr && *current != '\0') value = std::string(current) + ":" + value;
  if (setenv("GLIBC_TUNABLES", value.c_str(), 1) != 0) return;
  execv("/proc/self/exe", argv);
  // Not started again (no /proc, say): run as we are, and leave the environment as it was.
  if (current != nullptr)
    setenv("GLIBC_TUNABLES", current, 1);
  else
    unsetenv("GLIBC_TUNABLES");
}

#else

void UseHugePagesForLargeHeaps(char**) {}

#endif

}  // namespace scriv::cli
