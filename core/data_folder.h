#pragma once
// The data folder (automatic saves, crash journals, the system error log) for programs that
// find it without the window toolkit: the same rule as the main window's.
#include <string>

namespace scriv {

// The user's documents folder: XDG_DOCUMENTS_DIR of the user's "user-dirs.dirs" when set,
// else $HOME/Documents. Empty without a home folder.
std::string DocumentsFolder();

// documentsFolder + "/Scrivlog", created (one level) when missing; the start folder when
// there is no documents folder or the folder cannot be made.
std::string ResolveDataFolder(const std::string& startFolder, const std::string& documentsFolder);

// ResolveDataFolder for the current directory and DocumentsFolder().
std::string DefaultDataFolder();

}  // namespace scriv
