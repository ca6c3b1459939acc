#include "ui/Scriv_fileprop.h"

#include "ui/Scriv_main.h"
#include "ui/Scriv_windows.h"

namespace {
const char* const kCaption = "ファイルの情報";
}

TFileProp::TFileProp(ScrivWindows& all)
    : ScrivWindow(all, "TFileProp", QString::fromUtf8(kCaption),
                  Qt::Window | Qt::WindowStaysOnTopHint) {
  all.Form1->SetReadyBit(TForm1::kReadyFileProp);
}
