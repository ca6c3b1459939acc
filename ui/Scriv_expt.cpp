#include "ui/Scriv_expt.h"

#include "ui/Scriv_main.h"
#include "ui/Scriv_windows.h"

namespace {
const char* const kCaption = "書き出し設定";
}

TScriv_Export::TScriv_Export(ScrivWindows& all)
    : ScrivWindow(all, "TScriv_Export", QString::fromUtf8(kCaption), Qt::Window) {
  all.Form1->SetReadyBit(TForm1::kReadyExport);
}
