#include "ui/Scriv_fwd.h"

#include <QComboBox>
#include <QHeaderView>
#include <QStyle>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

#include "adapters/replay_bridge.h"
#include "net/participation.h"
#include "replay/forwarding.h"
#include "session/recorder_session.h"
#include "session/replay_session.h"
#include "ui/Scriv_main.h"
#include "ui/Scriv_windows.h"
#include "ui/grid_layout.h"

namespace {
const char* const kCaption = "ＩＰフォワーディング";
const char* const kColData = "データにあるＩＰ";
const char* const kColSend = "実際送信するＩＰ";
const char* const kEnabledFwd = "フォワーディングを使う";
const char* const kListLock = "内容をロック";
const char* const kClear = "クリア";
const char* const kNote = "◆再生画面での「更新」押下時に適用されます。";
}  // namespace

TScv_Fwd::TScv_Fwd(ScrivWindows& all) : ScrivWindow(all, "TScv_Fwd", QString::fromUtf8(kCaption)) {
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

  // A source address and a target with its name ("255.255.255.255 (=name)") show whole; the
  // target's pick list adds its arrow button.
  FwdList->setColumnWidth(0, scriv::ui::ColumnWidthFor(FwdList, scriv::ui::WidestAddress()));
  {
    QComboBox probe;
    const int arrow = probe.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &probe) + 24;
    FwdList->setColumnWidth(
        1, scriv::ui::ColumnWidthFor(FwdList, scriv::ui::WidestAddress() + QStringLiteral(" (=") +
                                                  scriv::ui::WidestName() + QStringLiteral(")")) +
               arrow);
  }
  FwdList->horizontalHeader()->setStretchLastSection(true);
  resize(FwdList->columnWidth(0) + FwdList->columnWidth(1) + 60, 360);

  connect(EnabledFwd, &QCheckBox::toggled, this, [this] { EnabledFwdClick(); });
  connect(ListLock, &QCheckBox::toggled, this, [this] { ListLockClick(); });
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  all.Form1->SetReadyBit(TForm1::kReadyFwd);
}

const scriv::ForwardingLists& TScv_Fwd::Lists() const { return all_.replay->forwarding(); }

void TScv_Fwd::EnabledFwdClick() {
  scriv::ReplaySession& session = *all_.replay;
  const bool enabled = EnabledFwd->isChecked();
  session.EditForwarding([enabled](scriv::ForwardingLists& l) { l.EnabledFwd = enabled; });
  bool ignore = session.ignoreAddGroup();
  Lists().CautionForwardingEnabled(prompt(), ignore);
  // The box was already shown here: the Replay window shows the new state without asking again.
  if (!ignore && session.ignoreAddGroup()) all_.replayBridge->SetIgnoreAddGroup(false);
}

void TScv_Fwd::ListLockClick() {
  const bool locked = ListLock->isChecked();
  all_.replay->EditForwarding([locked](scriv::ForwardingLists& l) { l.ListLock = locked; });
}

void TScv_Fwd::Button1Click() {
  // The pick lists offer the participants of the participation state.
  const std::vector<std::string> join = all_.recorder->participation().joinList();
  all_.replay->EditForwarding([&join](scriv::ForwardingLists& l) { l.ResetToBackup(join); });
  ShowLists();
}

void TScv_Fwd::ShowLists() {
  const scriv::ForwardingLists& l = Lists();
  FwdList->setRowCount(static_cast<int>(l.FwdList.size()));
  for (std::size_t r = 0; r < l.FwdList.size(); ++r) {
    const auto& row = l.FwdList.row(r);
    auto* key = new QTableWidgetItem(QString::fromStdString(row.key));
    key->setFlags(key->flags() & ~Qt::ItemIsEditable);
    FwdList->setItem(static_cast<int>(r), 0, key);
    FwdList->removeCellWidget(static_cast<int>(r), 1);
    FwdList->setItem(static_cast<int>(r), 1,
                     new QTableWidgetItem(QString::fromStdString(row.value)));
    if (!row.key.empty() && r < l.pickLists.size()) {
      auto* pick = new QComboBox;
      pick->setEditable(true);
      for (const auto& e : l.pickLists[r]) pick->addItem(QString::fromStdString(e));
      pick->setEditText(QString::fromStdString(row.value));
      FwdList->setCellWidget(static_cast<int>(r), 1, pick);
    }
  }
}

void TScv_Fwd::TakeEdits() {
  std::vector<std::string> values;
  for (int r = 0; r < FwdList->rowCount(); ++r) {
    QString value;
    if (auto* pick = qobject_cast<QComboBox*>(FwdList->cellWidget(r, 1)))
      value = pick->currentText();
    else if (FwdList->item(r, 1))
      value = FwdList->item(r, 1)->text();
    values.push_back(value.toStdString());
  }
  const bool enabled = EnabledFwd->isChecked(), locked = ListLock->isChecked();
  all_.replay->EditForwarding([&](scriv::ForwardingLists& l) {
    l.EnabledFwd = enabled;
    l.ListLock = locked;
    for (std::size_t r = 0; r < values.size() && r < l.FwdList.size(); ++r)
      l.FwdList.set(l.FwdList.row(r).key, values[r]);
  });
}
