#include "ui/Scriv_ana.h"

#include <QFormLayout>

#include "ui/Scriv_main.h"
#include "ui/Scriv_windows.h"

namespace {
const char* const kCaption = "解析画面";
const char* const kNameStay = "名前の配置を固定";
const char* const kTotalCalInput = "入文を合計から計算";
const char* const kOverCharLine = "★字数超過の判定ライン";
const char* const kChasenPath = "/usr/bin/chasen";
const char* const kCabochaPath = "/usr/bin/cabocha";
const char* const kTimePlotMode = "横軸を時間で表示する";
const char* const kPlotEnabled = "グラフに点を表示";
const char* const kMakeGraph = "グラフをユーザ毎に作る";
const char* const kBarProt = "棒グラフにする";
const char* const kCollision = "入力被りを判定する";
const char* const kCountWordSense = "全角換算で数える";

QCheckBox* Check(QWidget* parent, const char* name, const char* caption, bool on = false) {
  auto* c = new QCheckBox(QString::fromUtf8(caption), parent);
  c->setObjectName(QString::fromLatin1(name));
  c->setChecked(on);
  return c;
}
}  // namespace

TAnalyzeWnd::TAnalyzeWnd(ScrivWindows& all)
    : ScrivWindow(all, "TAnalyzeWnd", QString::fromUtf8(kCaption)) {
  NameStay = Check(this, "NameStay", kNameStay);
  TotalCalInput = Check(this, "TotalCalInput", kTotalCalInput);
  OverCharLine = new QSpinBox(this);
  OverCharLine->setObjectName("OverCharLine");
  OverCharLine->setRange(1, 200);
  OverCharLine->setValue(15);
  ChasenPath = new QLineEdit(QString::fromUtf8(kChasenPath), this);
  ChasenPath->setObjectName("ChasenPath");
  CabochaPath = new QLineEdit(QString::fromUtf8(kCabochaPath), this);
  CabochaPath->setObjectName("CabochaPath");
  TimePlotMode = Check(this, "TimePlotMode", kTimePlotMode);
  PlotEnabled = Check(this, "PlotEnabled", kPlotEnabled);
  MakeGraph_ByUser = Check(this, "MakeGraph_ByUser", kMakeGraph);
  BarProtEnable = Check(this, "BarProtEnable", kBarProt);
  UseCollisionCheck = Check(this, "UseCollisionCheck", kCollision);
  CountWordSense = Check(this, "CountWordSense", kCountWordSense, true);

  auto* lay = new QFormLayout(this);
  lay->addRow(NameStay);
  lay->addRow(TotalCalInput);
  lay->addRow(QString::fromUtf8(kOverCharLine), OverCharLine);
  lay->addRow("ChaSen", ChasenPath);
  lay->addRow("CaboCha", CabochaPath);
  lay->addRow(TimePlotMode);
  lay->addRow(PlotEnabled);
  lay->addRow(MakeGraph_ByUser);
  lay->addRow(BarProtEnable);
  lay->addRow(UseCollisionCheck);
  lay->addRow(CountWordSense);
  UpdateControls();
  all.Form1->SetReadyBit(TForm1::kReadyAnalyze);
}

void TAnalyzeWnd::UpdateControls() { CountWordSense->setEnabled(false); }
