#include "ui/Scriv_view.h"

#include "ui/Scriv_main.h"
#include "ui/Scriv_windows.h"

namespace {
const char* const kCaption = "データ可視化";
}

TViewData::TViewData(ScrivWindows& all)
    : ScrivWindow(all, "TViewData", QString::fromUtf8(kCaption), Qt::Window) {
  all.Form1->SetReadyBit(TForm1::kReadyView);
}
