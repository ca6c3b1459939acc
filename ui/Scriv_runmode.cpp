#include "ui/Scriv_runmode.h"

#include "ui/Scriv_main.h"
#include "ui/Scriv_windows.h"

namespace {
const char* const kCaption = "運用モードの選定";
}

TRunMode::TRunMode(ScrivWindows& all)
    : ScrivWindow(all, "TRunMode", QString::fromUtf8(kCaption), Qt::Window) {
  all.Form1->SetReadyBit(TForm1::kReadyRunMode);
}
