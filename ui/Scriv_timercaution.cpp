#include "ui/Scriv_timercaution.h"

#include <QVBoxLayout>

#include "ui/Scriv_windows.h"

namespace {
const char* const kCaption = "！注意！";
const char* const kLines[] = {
    "タイマーの計算に不整合が生じました。",
    "この条件は、次のいずれかで発生します。",
    "",
    "・PCを長時間起動しっぱなしだった場合。",
    "\u3000（スリープ、サスペンド状態を含む）",
    "・高精度タイマーをPCがサポートしない場合。",
    "",
    "いままで動いていた場合は、",
    "Windowsを再起動してみてください。",
};
}  // namespace

QStringList TScriv_Cautoin::Texts() {
  QStringList out;
  for (const char* l : kLines) out << QString::fromUtf8(l);
  return out;
}

TScriv_Cautoin::TScriv_Cautoin(ScrivWindows& all)
    : ScrivWindow(all, "TScriv_Cautoin", QString::fromUtf8(kCaption), Qt::Dialog) {
  setStyleSheet("TScriv_Cautoin { background-color: yellow; }");
  setAttribute(Qt::WA_StyledBackground, true);
  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName("Memo1");
  Memo1->setReadOnly(true);
  Memo1->setFrameShape(QFrame::NoFrame);
  Memo1->setStyleSheet(
      "QPlainTextEdit { background-color: yellow; color: red; font-weight: bold; }");
  Memo1->setPlainText(Texts().join(QLatin1Char('\n')));
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(Memo1);
  setWindowModality(Qt::NonModal);
  resize(360, 220);
}
