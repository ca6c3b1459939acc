/*
 * Converts paths without re-encoding, since POSIX paths are plain byte strings.
 */
#include "core/sys_io.h"

namespace scriv {

std::filesystem::path PathFromUtf8(const std::string& utf8) { return std::filesystem::path(utf8); }

std::string PathToUtf8(const std::filesystem::path& path) { return path.string(); }

}  // namespace scriv
