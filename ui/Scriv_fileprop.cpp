#include "ui/Scriv_fileprop.h"

#include <QHeaderView>
#include <QVBoxLayout>

#include "core/codec.h"
#include "replay/kv_list.h"
#include "ui/Scriv_main.h"
#include "ui/Scriv_windows.h"

namespace {
const char* const kCaption = "ファイルの情報";
const char* const kKeyTitle = "項目";
const char* const kValueTitle = "プロパティ";
}  // namespace

TFileProp::TFileProp(ScrivWindows& all)
    : ScrivWindow(all, "TFileProp", QString::fromUtf8(kCaption),
                  Qt::Window | Qt::WindowStaysOnTopHint) {
  PropList = new QTableWidget(0, 2, this);
  PropList->setObjectName("PropList");
  PropList->setHorizontalHeaderLabels({QString::fromUtf8(kKeyTitle), QString::fromUtf8(kValueTitle)});
  PropList->verticalHeader()->hide();
  PropList->setEditTriggers(QAbstractItemView::NoEditTriggers);
  PropList->horizontalHeader()->setStretchLastSection(true);
  PropList->setColumnWidth(0, 160);
  OK = new QPushButton("OK", this);
  OK->setObjectName("OK");
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(PropList, 1);
  lay->addWidget(OK, 0, Qt::AlignRight);
  connect(OK, &QPushButton::clicked, this, [this] { OKClick(); });
  resize(460, 320);
  all.Form1->SetReadyBit(TForm1::kReadyFileProp);
}

void TFileProp::ShowProperties(const scriv::KeyValueList& props) {
  PropList->setRowCount(static_cast<int>(props.size()));
  for (std::size_t i = 0; i < props.size(); ++i) {
    const auto& row = props.row(i);
    PropList->setItem(static_cast<int>(i), 0,
                      new QTableWidgetItem(QString::fromStdString(scriv::DisplayText(row.key))));
    PropList->setItem(static_cast<int>(i), 1,
                      new QTableWidgetItem(QString::fromStdString(scriv::DisplayText(row.value))));
  }
}

void TFileProp::OKClick() { hide(); }
