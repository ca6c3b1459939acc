#include "ui/Scriv_fwd.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "ui/Scriv_main.h"
#include "ui/Scriv_windows.h"

namespace {
const char* const kCaption = "ＩＰフォワーディング";
const char* const kColData = "データにあるＩＰ";
const char* const kColSend = "実際送信するＩＰ";
const char* const kEnabledFwd = "フォワーディングを使う";
const char* const kListLock = "内容をロック";
const char* const kClear = "クリア";
const char* const kNote = "◆再生画面での「更新」押下時に適用されます。";
}  // namespace

TScv_Fwd::TScv_Fwd(ScrivWindows& all)
    : ScrivWindow(all, "TScv_Fwd", QString::fromUtf8(kCaption)) {
  FwdList = new QTableWidget(0, 2, this);
  FwdList->setObjectName("FwdList");
  FwdList->setHorizontalHeaderLabels({QString::fromUtf8(kColData), QString::fromUtf8(kColSend)});
  EnabledFwd = new QCheckBox(QString::fromUtf8(kEnabledFwd), this);
  EnabledFwd->setObjectName("EnabledFwd");
  ListLock = new QCheckBox(QString::fromUtf8(kListLock), this);
  ListLock->setObjectName("ListLock");
  Button1 = new QPushButton(QString::fromUtf8(kClear), this);
  Button1->setObjectName("Button1");
  auto* note = new QLabel(QString::fromUtf8(kNote), this);
  note->setStyleSheet("color: green; font-weight: bold;");

  auto* row = new QHBoxLayout;
  row->addWidget(EnabledFwd);
  row->addWidget(ListLock);
  row->addStretch();
  row->addWidget(Button1);
  auto* lay = new QVBoxLayout(this);
  lay->addLayout(row);
  lay->addWidget(FwdList);
  lay->addWidget(note);

  connect(EnabledFwd, &QCheckBox::toggled, this, [this] { EnabledFwdClick(); });
  connect(ListLock, &QCheckBox::toggled, this, [this] { ListLockClick(); });
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  all.Form1->SetReadyBit(TForm1::kReadyFwd);
}
