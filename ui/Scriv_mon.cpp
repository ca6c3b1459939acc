#include "ui/Scriv_mon.h"

#include "ui/Scriv_main.h"
#include "ui/Scriv_windows.h"

namespace {
const char* const kCaption = "ｎ人モニター";
}

TScv_Mon::TScv_Mon(ScrivWindows& all)
    : ScrivWindow(all, "TScv_Mon", QString::fromUtf8(kCaption), Qt::Window) {
  all.Form1->SetReadyBit(TForm1::kReadyMon);
}
