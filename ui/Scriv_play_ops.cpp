// The Replay window's handlers: start, stop, reload, position and speed, the time lists, marks,
// the colour list swap, the windows it opens, the balloon settings and the send-setting checks.
#include <QCloseEvent>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QScreen>
#include <QTimer>
#include <charconv>
#include <cmath>
#include <optional>

#include "core/prompt.h"
#include "net/participation.h"
#include "net/recording_control.h"
#include "session/recorder_session.h"
#include "session/replay_session.h"
#include "ui/Scriv_ana.h"
#include "ui/Scriv_balwnd.h"
#include "ui/Scriv_expt.h"
#include "ui/Scriv_fileprop.h"
#include "ui/Scriv_fwd.h"
#include "ui/Scriv_main.h"
#include "ui/Scriv_mon.h"
#include "ui/Scriv_play.h"
#include "ui/Scriv_view.h"
#include "ui/Scriv_wcap.h"
#include "ui/Scriv_windows.h"

using scriv::PromptIcon;
using scriv::ReplayEngine;

bool TTPlayWnd::Playing() { return session_.playing(); }

void TTPlayWnd::ResetState() {
  ClearEdited();
  session_.AllowLoadWarningsAgain();
  session_.SetPlayPos(0);
}

void TTPlayWnd::UpdateControls() { PlaySpeed->setEnabled(!playing_); }

void TTPlayWnd::closeEvent(QCloseEvent* e) {
  if (Playing()) VStopClick();  // FormClose
  ScrivWindow::closeEvent(e);
}

// ---- Start, stop, reload ----------------------------------------------------------------

void TTPlayWnd::VPlayClick() {
  session_.Play(CollectOptions());
  playing_ = true;
  UpdateControls();
}

void TTPlayWnd::VStopClick() {
  session_.Stop();
  playing_ = false;
  UpdateControls();
}

void TTPlayWnd::VReloadClick() {
  if (Playing()) {
    if (!prompt().askYesNo(scriv::kReloadCaption, scriv::kReloadWhilePlaying, PromptIcon::Question,
                           true))
      return;
    VStopClick();
  } else if (edited_) {
    if (!prompt().askYesNo(scriv::kReloadEditedCaption, scriv::kReloadEdited, PromptIcon::Question,
                           true))
      return;
  }
  LoadPlayData(true);
}

void TTPlayWnd::LoadPlayData(bool fromCaptureLog) {
  // The recorder's state: the current file name, and the address, group and dual mode of the
  // participation.
  const scriv::Participation& n = all_.recorder->participation();
  scriv::LoadOptions o;
  o.fileName = all_.recorder->recording().currentFileName();
  o.SelectCH = SelectCH->isChecked();
  o.UseCh = UseCh->currentIndex();
  o.SelectMember = SelectMember->isChecked();
  o.ListLock = ListLock->isChecked();
  o.InputStartTime = InputStartTime->isChecked();
  o.InputwithESC = InputwithESC->isChecked();
  o.InputUser_Anonymous = InputUser_Anonymous->isChecked();
  o.RecPlayDualMode = n.options().recPlayDualMode;
  o.IPAddrIndex = n.addressIndex();
  o.IPAddrText = n.selectedAddressText();
  o.workGroupIndex = std::max(0, n.groupIndex());
  if (all_.Scv_Fwd) all_.Scv_Fwd->TakeEdits();
  session_.ChooseTypist(SelectName->currentText().toStdString());
  session_.Load(fromCaptureLog, o, &prompt());
  playing_ = false;
  // The participant list as the load rebuilt it: the participation keeps it, the main window
  // shows it from there.
  all_.recorder->participation().ReplaceJoinList(session_.snapshot()->JoinList);
  RefreshTables();
  ShowNextRecordTime();
  UpdateControls();
}

// ---- Position and speed -----------------------------------------------------------------

void TTPlayWnd::PlayPosChange() {
  if (settingPlayPos_) return;  // the engine moved it
  session_.SetPlayPos(PlayPos->value());
  ShowNextRecordTime();
}

void TTPlayWnd::ShowNextRecordTime() {
  // While playing the send loop shows it.
  const std::optional<std::string> text = session_.NextViewTextWhileStopped();
  if (text) NextViewData->setText(QString::fromStdString(*text));
}

void TTPlayWnd::PlaySpeedChange() {
  const int v = PlaySpeed->value();
  Control("go_Spd," + std::to_string(v));
  if (PlaySpeed->isEnabled()) SpeedPercent->setText(QString::number(v) + QStringLiteral(" %"));
  session_.SetSpeed(v);
}

void TTPlayWnd::Button3Click() {
  if (!Playing()) PlayPos->setValue(0);
}
void TTPlayWnd::Button4Click() {
  if (!Playing()) PlaySpeed->setValue(PlaySpeed->value() + 25);
}
void TTPlayWnd::Button5Click() {
  if (!Playing()) PlaySpeed->setValue(PlaySpeed->value() - 25);
}
void TTPlayWnd::Button7Click() {
  if (!Playing()) PlaySpeed->setValue(100);
}

void TTPlayWnd::InputLineListSelectCell(int row) {
  if (row < 0 || Playing() || !InputLineList->hasFocus()) return;
  if (row >= inputLineModel_->rowCount()) return;
  PlayPos->setValue(
      static_cast<int>(scriv::PlayTimeSeconds(inputLineModel_->Text(row, 0).toStdString(), true)));
}

void TTPlayWnd::TimeList2SelectCell(int row) {
  if (row < 0 || inTimeListSelect_ || Playing() || !TimeList2->hasFocus()) return;
  inTimeListSelect_ = true;
  PlayPos->setValue(static_cast<int>(scriv::PlayTimeSeconds(SelectedRowTimeText(row), false)));
  inTimeListSelect_ = false;
}

std::string TTPlayWnd::SelectedRowTimeText(int row) const {
  return timeListModel_->Text(row, 1).toStdString();
}

// ---- Marks ------------------------------------------------------------------------------

int TTPlayWnd::SelectedDataRow() const {
  const int r = TimeList2->currentIndex().row();
  return r >= 0 && r < timeListModel_->rowCount() && !timeListModel_->Text(r, 1).isEmpty() ? r : -1;
}

void TTPlayWnd::ReloadAfterMarkChange(int selectedRow) {
  edited_ = true;
  LoadPlayData(false);
  const int rows = timeListModel_->rowCount();
  if (rows > 0) SelectCellSilently(TimeList2, std::min(selectedRow, rows - 1), 1);
}

void TTPlayWnd::AddMark(const char* caption, bool end) {
  const int row = SelectedDataRow();
  if (row < 0) return;
  const auto label = prompt().input(caption, scriv::kMarkPrompt, "");
  if (!label || label->empty()) return;
  const double t = scriv::PlayTimeSeconds(SelectedRowTimeText(row), true);
  const std::string line =
      scriv::MarkLine(t, std::max(0, all_.recorder->participation().channelIndex()), end, *label);
  const bool inserted =
      session_.EditData([&](scriv::PlayData& d) { return scriv::InsertMark(d.lines, t, line); });
  if (inserted) ReloadAfterMarkChange(row);
}

void TTPlayWnd::S1Click() { AddMark(scriv::kStartMarkCaption, false); }
void TTPlayWnd::E1Click() { AddMark(scriv::kEndMarkCaption, true); }

void TTPlayWnd::A1Click() {
  const auto label = prompt().input(scriv::kRangeMarkCaption, scriv::kMarkPrompt, "");
  if (!label || label->empty()) return;
  const QItemSelection ranges = TimeList2->selectionModel()->selection();
  if (ranges.isEmpty()) return;
  const int top = ranges.front().top();
  const int below = std::min(ranges.front().bottom() + 1, timeListModel_->rowCount() - 1);
  const double t0 = scriv::PlayTimeSeconds(SelectedRowTimeText(top), true);
  const double t1 = scriv::PlayTimeSeconds(SelectedRowTimeText(below), true);
  const int ch = std::max(0, all_.recorder->participation().channelIndex());
  session_.EditData([&](scriv::PlayData& d) {
    scriv::InsertMark(d.lines, t0, scriv::MarkLine(t0, ch, false, *label));
    scriv::InsertMark(d.lines, t1, scriv::MarkLine(t1, ch, true, *label));
  });
  ReloadAfterMarkChange(top);
}

void TTPlayWnd::D1Click() {
  const int row = SelectedDataRow();
  if (row < 0 || timeListModel_->Text(row, 0).isEmpty()) return;
  const double t = scriv::PlayTimeSeconds(SelectedRowTimeText(row), true);
  const bool deleted =
      session_.EditData([&](scriv::PlayData& d) { return scriv::DeleteMark(d.lines, t); });
  if (deleted) ReloadAfterMarkChange(row);
}

void TTPlayWnd::F1Click() {
  const QFont f = TimeList2->font();
  const auto chosen = prompt().chooseFont({f.family().toStdString(), f.pointSize()});
  if (!chosen) return;
  QFont nf(QString::fromStdString(chosen->family), chosen->pointSize);
  TimeList2->setFont(nf);
  TimeList2->verticalHeader()->setDefaultSectionSize(QFontMetrics(nf).height() + chosen->pointSize);
}

// ---- Colour list ------------------------------------------------------------------------

void TTPlayWnd::ColorListMouseDown(int row, int column) {
  // The engine reads ColorList for individual sends: swap between sends.
  const bool counted =
      session_.EditData([&](scriv::PlayData& d) { return swap_.Click(d.ColorList, row, column); });
  if (counted) RefreshColorList();
}

// ---- Other windows ----------------------------------------------------------------------

void TTPlayWnd::DatSaveClick() {
  Control("go_PSave");
  all_.Scriv_Export->ShowRestore();
}
void TTPlayWnd::FilePropertyClick() {
  Control("go_FilePropW");
  all_.FileProp->ShowRestore();
}
void TTPlayWnd::GoAnaClick() {
  Control("go_Ana");
  all_.AnalyzeWnd->ShowRestore();
}
void TTPlayWnd::GoViewClick() {
  Control("go_ViewW");
  all_.ViewData->ShowRestore();
}
void TTPlayWnd::Button2Click() {
  Control("go_Mon");
  all_.Scv_Mon->ShowRestore();
}
void TTPlayWnd::Button1Click() { all_.Scv_Fwd->ShowRestore(); }
void TTPlayWnd::Button6Click() { all_.ScrivW->ShowRestore(); }

// ---- Balloon settings -------------------------------------------------------------------

void TTPlayWnd::Button8Click() {
  const auto f = prompt().chooseFont({"ＭＳ ゴシック", Balloon(0).FontSize()});
  if (!f) return;
  for (int i = 0; i < kBalloonCount; ++i) {
    Balloon(i).SetFontSize(f->pointSize);
    Balloon(i).resize(Balloon(i).width(), 3 * f->pointSize + 10);
  }
}

void TTPlayWnd::Button9Click() {
  if (auto c = prompt().chooseColor(colorDialogColor_)) colorDialogColor_ = *c;
}

void TTPlayWnd::Button10Click() {
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  for (int i = 0; i < kBalloonCount; ++i) {
    TScriv_Bal& b = Balloon(i);
    if (b.width() <= area.width() - 50) {
      b.resize(b.width() + 50, b.height());
      b.move(area.right() + 1 - b.width(), b.y());
    }
  }
}

void TTPlayWnd::Button11Click() {
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  for (int i = 0; i < kBalloonCount; ++i) {
    TScriv_Bal& b = Balloon(i);
    if (b.width() > 100) {
      b.resize(b.width() - 50, b.height());
      b.move(area.right() + 1 - b.width(), b.y());
    }
  }
}

void TTPlayWnd::BalShowTimeChange() {
  for (int i = 0; i < kBalloonCount; ++i)
    if (balloons_[static_cast<std::size_t>(i)])
      Balloon(i).Timer1->setInterval(BalShowTime->value() * 1000);
}

// ---- Send-setting checks ----------------------------------------------------------------

void TTPlayWnd::VBroadcastEnabledClick() {
  const scriv::SendOptions o = CollectOptions();
  Status->setText(QString::fromUtf8(scriv::SendModeHint(o.mode)));
  ApplyOptions();
}

void TTPlayWnd::IgnoreAddGroupClick() {
  if (IgnoreAddGroup->isChecked() && session_.forwarding().EnabledFwd) {
    prompt().message("※設定に矛盾があります",
                     "IPフォワード使用時は、周辺の班に班構成情報を\r\n通知することが必要です。\r\n"
                     "この設定を自動解除しました。",
                     PromptIcon::Information);
    IgnoreAddGroup->setChecked(false);  // runs this handler again, unchecked
    return;
  }
  session_.setIgnoreAddGroup(IgnoreAddGroup->isChecked());
  ApplyOptions();
}

void TTPlayWnd::InputStartTimeClick() { InputwithESC->setVisible(InputStartTime->isChecked()); }
