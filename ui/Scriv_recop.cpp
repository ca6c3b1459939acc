#include "ui/Scriv_recop.h"

#include "ui/Scriv_main.h"
#include "ui/Scriv_windows.h"

namespace {
const char* const kCaption = "記録オプション";
}

TRecOp::TRecOp(ScrivWindows& all)
    : ScrivWindow(all, "TRecOp", QString::fromUtf8(kCaption), Qt::Window) {
  all.Form1->SetReadyBit(TForm1::kReadyRecOp);
}
