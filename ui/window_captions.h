#pragma once
// The main window's title: the program's name, and the name of the recording it holds.
#include <string>

#include "net/net_env.h"

namespace scriv::ui {

inline constexpr const char* kAppTitle = "Scrivlog2";

std::string CaptionCleared();                         // "Scrivlog2"
std::string CaptionUntitled();                        // "Scrivlog2 - (名称未設定)"
std::string CaptionForPath(const std::string& path);  // "Scrivlog2 - " + path
// The caption for what the recorder reports as the recording's name.
std::string MainWindowCaption(const RecordingName& name);

}  // namespace scriv::ui
