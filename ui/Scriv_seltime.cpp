#include "ui/Scriv_seltime.h"

#include "ui/Scriv_main.h"
#include "ui/Scriv_windows.h"

namespace {
const char* const kCaption = "時間の選択";
}

TSelTimeWnd::TSelTimeWnd(ScrivWindows& all)
    : ScrivWindow(all, "TSelTimeWnd", QString::fromUtf8(kCaption), Qt::Tool) {}
