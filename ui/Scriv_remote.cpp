#include "ui/Scriv_remote.h"

#include "ui/Scriv_main.h"
#include "ui/Scriv_windows.h"

namespace {
const char* const kCaption = "リモコン";
}

TScriv_Remo::TScriv_Remo(ScrivWindows& all)
    : ScrivWindow(all, "TScriv_Remo", QString::fromUtf8(kCaption),
                  Qt::Tool | Qt::WindowStaysOnTopHint) {}
