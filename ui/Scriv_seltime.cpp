#include "ui/Scriv_seltime.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <cmath>

#include "link/recording_ops.h"
#include "ui/Scriv_main.h"
#include "ui/Scriv_play.h"
#include "ui/Scriv_windows.h"

namespace {
const char* const kCaption = "時間の選択";
const char* const kApply = "OK";
const char* const kCancel = "キャンセル";
}  // namespace

TSelTimeWnd::TSelTimeWnd(ScrivWindows& all)
    : ScrivWindow(all, "TSelTimeWnd", QString::fromUtf8(kCaption), Qt::Tool) {
  auto* layout = new QVBoxLayout(this);
  TimeTable = new QListWidget(this);
  TimeTable->setObjectName("TimeTable");
  layout->addWidget(TimeTable);
  auto* buttons = new QHBoxLayout;
  Apply = new QPushButton(QString::fromUtf8(kApply), this);
  Apply->setObjectName("Apply");
  Apply->setEnabled(false);
  Cancel = new QPushButton(QString::fromUtf8(kCancel), this);
  Cancel->setObjectName("Cancel");
  buttons->addWidget(Apply);
  buttons->addWidget(Cancel);
  layout->addLayout(buttons);
  resize(220, 300);
  connect(Apply, &QPushButton::clicked, this, [this] { ApplyClick(); });
  connect(Cancel, &QPushButton::clicked, this, [this] { CancelClick(); });
  connect(TimeTable, &QListWidget::itemClicked, this, [this] { TimeTableClick(); });
  connect(TimeTable, &QListWidget::itemDoubleClicked, this, [this] { ApplyClick(); });
}

void TSelTimeWnd::ShowTimes(const std::string& timeList, int seriesTag) {
  if (all_.TPlayWnd && all_.TPlayWnd->Playing()) return;
  TimeTable->clear();
  for (const std::string& item : scriv::HistogramTimeItems(timeList, seriesTag))
    TimeTable->addItem(QString::fromStdString(item));
  ShowRestore();
}

void TSelTimeWnd::TimeTableClick() { Apply->setEnabled(TimeTable->currentItem() != nullptr); }

void TSelTimeWnd::ApplyClick() {
  QListWidgetItem* item = TimeTable->currentItem();
  if (!item) return;
  const double t = scriv::TimeItemSeconds(item->text().toStdString());
  const int position = static_cast<int>(std::trunc(t));
  // The position bar's change handler seeks (and, on the master, sends "go_Pos,").
  all_.TPlayWnd->PlayPos->setValue(position);
  if (scrollTimeline) scrollTimeline(all_.TPlayWnd->PlayPos->value());
  Apply->setEnabled(false);
  hide();
}

void TSelTimeWnd::CancelClick() { hide(); }
