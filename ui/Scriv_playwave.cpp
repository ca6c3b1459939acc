#include "ui/Scriv_playwave.h"

#include <QSignalBlocker>
#include <QVBoxLayout>

#include "session/recorder_session.h"

#include "ui/Scriv_main.h"
#include "ui/Scriv_windows.h"

namespace {
const char* const kCaption = "音声Op (音声ファイル再生)";
const char* const kPlayWithData = "入力データと再生/記録の同期をする。";
const char* const kUseDLL = "WMP連携機能をつかう";
}  // namespace

TPlayVoice::TPlayVoice(ScrivWindows& all)
    : ScrivWindow(all, "TPlayVoice", QString::fromUtf8(kCaption)) {
  PlayWithData = new QCheckBox(QString::fromUtf8(kPlayWithData), this);
  PlayWithData->setObjectName("PlayWithData");
  UseDLL = new QCheckBox(QString::fromUtf8(kUseDLL), this);
  UseDLL->setObjectName("UseDLL");
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(PlayWithData);
  lay->addWidget(UseDLL);
  lay->addStretch();
  connect(PlayWithData, &QCheckBox::toggled, this, [this] { PlayWithDataClick(); });
  connect(UseDLL, &QCheckBox::toggled, this, [this] { UseDLLClick(); });
  all.Form1->SetReadyBit(TForm1::kReadyVoice);
}

void TPlayVoice::PlayWithDataClick() {
  all_.recorder->setPlayVoiceWithData(PlayWithData->isChecked());
}

void TPlayVoice::ReleaseExternalEngine() {
  {
    const QSignalBlocker block(UseDLL);  // the handler runs once, below
    UseDLL->setChecked(false);
  }
  UseDLLClick();
}
