#pragma once
// The file names that linked-control words carry ("go_Save2,", "go_Open2,", "go_Analyze,",
// "go_AnalyzeEx,") are bare names of files in the receiver's start folder. Anything else is
// refused before a file is read, written or run: a word from anywhere on the segment must not
// reach a file outside that folder.
#include <filesystem>
#include <string>
#include <string_view>

namespace scriv {

struct StartFolderFile {
  std::filesystem::path path;  // the file in the start folder (empty when refused)
  std::string refusal;         // why the name was refused (empty when accepted)
  bool ok() const { return refusal.empty(); }
};

// Resolves a bare file name in the start folder. Refused: an empty name, a name with a path
// separator ('/' or '\\'), a drive or stream colon, "." or ".." or a name of dots only, control
// characters, a device name of Windows (CON, NUL, COM1, ...), and a name whose file, once its
// links are followed, lies outside the start folder.
StartFolderFile ResolveStartFolderFile(const std::filesystem::path& startFolder,
                                       std::string_view name);

}  // namespace scriv
