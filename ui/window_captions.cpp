/*
 * Builds the main window's title from the kind of recording name, with the bare program title as
 * the fallback.
 */
#include "ui/window_captions.h"

#include "core/protocol.h"

namespace scriv::ui {

std::string CaptionCleared() { return kAppTitle; }
std::string CaptionUntitled() { return std::string(kAppTitle) + " - (" + kUntitled + ")"; }
std::string CaptionForPath(const std::string& path) {
  return std::string(kAppTitle) + " - " + path;
}

std::string MainWindowCaption(const RecordingName& name) {
  switch (name.kind) {
    case RecordingName::Kind::Untitled: return CaptionUntitled();
    case RecordingName::Kind::File: return CaptionForPath(name.path);
    // None leaves the switch and gets the title without a name.
    case RecordingName::Kind::None: break;
  }
  return CaptionCleared();
}

}  // namespace scriv::ui
