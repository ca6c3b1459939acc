#include "link/start_folder_name.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <system_error>

namespace scriv {

namespace {

namespace fs = std::filesystem;

// Device names Windows opens whatever the folder and extension ("nul.cap" is the null device).
bool IsDeviceName(std::string_view name) {
  std::string stem(name.substr(0, name.find('.')));
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  for (char& c : stem) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  static constexpr std::array<std::string_view, 4> kPlain{"CON", "PRN", "AUX", "NUL"};
  if (std::find(kPlain.begin(), kPlain.end(), stem) != kPlain.end()) return true;
  return stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) &&
         stem[3] >= '1' && stem[3] <= '9';
}

StartFolderFile Refuse(std::string why) { return {{}, std::move(why)}; }

}  // namespace

StartFolderFile ResolveStartFolderFile(const fs::path& startFolder, std::string_view name) {
  if (name.empty()) return Refuse("empty name");
  for (char c : name) {
    if (c == '/' || c == '\\') return Refuse("path separator");
    if (c == ':') return Refuse("drive or stream");
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return Refuse("control character");
  }
  if (name.find_first_not_of('.') == std::string_view::npos) return Refuse("dots only");
  if (IsDeviceName(name)) return Refuse("device name");

  std::error_code ec;
  const fs::path folder = fs::weakly_canonical(fs::absolute(startFolder, ec), ec);
  if (ec || folder.empty()) return Refuse("no start folder");
  const fs::path file = folder / fs::path(std::u8string(name.begin(), name.end()));
  // Links are followed: a link in the folder that points elsewhere is outside.
  const fs::path resolved = fs::weakly_canonical(file, ec);
  if (ec) return Refuse("cannot resolve");
  if (resolved.parent_path() != folder) return Refuse("outside the start folder");
  return {file, {}};
}

}  // namespace scriv
