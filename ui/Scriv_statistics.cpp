#include "ui/Scriv_statistics.h"

#include "ui/Scriv_main.h"
#include "ui/Scriv_windows.h"

namespace {
const char* const kCaption = "統計機能";
}

TScriv_Stat::TScriv_Stat(ScrivWindows& all)
    : ScrivWindow(all, "TScriv_Stat", QString::fromUtf8(kCaption), Qt::Window) {
  all.Form1->SetReadyBit(TForm1::kReadyStat);
}
