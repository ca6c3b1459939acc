#include "ui/Scriv_advwnd.h"

#include "ui/Scriv_main.h"
#include "ui/Scriv_windows.h"

namespace {
const char* const kCaption = "検証の進め方";
}

TAdviceWindow::TAdviceWindow(ScrivWindows& all)
    : ScrivWindow(all, "TAdviceWindow", QString::fromUtf8(kCaption), Qt::Window) {
  all.Form1->SetReadyBit(TForm1::kReadyAdvice);
}
