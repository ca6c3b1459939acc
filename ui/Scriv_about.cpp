#include "ui/Scriv_about.h"

#include "ui/Scriv_main.h"
#include "ui/Scriv_windows.h"

namespace {
const char* const kCaption = "about this software...";
}

TForm2::TForm2(ScrivWindows& all)
    : ScrivWindow(all, "TForm2", QString::fromUtf8(kCaption), Qt::Window) {
  all.Form1->SetReadyBit(TForm1::kReadyAbout);
}
