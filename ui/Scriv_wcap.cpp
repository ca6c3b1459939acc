#include "ui/Scriv_wcap.h"

#include "ui/Scriv_main.h"
#include "ui/Scriv_windows.h"

namespace {
const char* const kCaption = "画面書き込みツール（スクリーンショット）";
}

TScrivW::TScrivW(ScrivWindows& all)
    : ScrivWindow(all, "TScrivW", QString::fromUtf8(kCaption),
                  Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  all.Form1->SetReadyBit(TForm1::kReadyWcap);
}
