// The main window's network side: the participation domain and the real sockets behind it,
// the address, channel and group lists, the participant list, the allow list and the intake
// option check boxes. Each handler is one call into scriv::Participation; UpdateControls and
// RefreshLists are the only places that copy the domain's state into the controls.
#include <QCoreApplication>
#include <QSignalBlocker>
#include <QTimer>
#include <algorithm>
#include <cstdio>

#include "adapters/recorder_bridge.h"
#include "net/participation.h"
#include "net/recording_control.h"
#include "net/udp_network.h"
#include "session/recorder_session.h"
#include "ui/Scriv_error.h"
#include "ui/Scriv_main.h"
#include "ui/Scriv_mon.h"
#include "ui/Scriv_play.h"
#include "ui/Scriv_timercaution.h"
#include "ui/Scriv_windows.h"
#include "ui/window_captions.h"
#include "core/codec.h"
#include "core/ipv4.h"

namespace {

QString Q(const std::string& s) { return QString::fromStdString(scriv::DisplayText(s)); }

void SetChecked(QCheckBox* box, bool on) {
  if (box->isChecked() == on) return;
  const QSignalBlocker block(box);
  box->setChecked(on);
}

// Replaces a list widget's items when they differ.
void SetItems(QListWidget* list, const std::vector<std::string>& items) {
  bool same = list->count() == static_cast<int>(items.size());
  for (int i = 0; same && i < list->count(); ++i)
    same = list->item(i)->text() == Q(items[static_cast<std::size_t>(i)]);
  if (same) return;
  const QSignalBlocker block(list);
  list->clear();
  for (const std::string& s : items) list->addItem(Q(s));
}

}  // namespace

void TForm1::ConnectRecorder() {
  scriv::RecorderBridge& bridge = *all_.recorderBridge;
  connect(&bridge, &scriv::RecorderBridge::statusChanged, this,
          [this](const std::string& t) { SetStatus(t); });
  connect(&bridge, &scriv::RecorderBridge::logPaneLine, this,
          [this](const std::string& l) { AddLog(l); });
  connect(&bridge, &scriv::RecorderBridge::logPaneCleared, this, [this] { SelectLog->clear(); });
  connect(&bridge, &scriv::RecorderBridge::errorLine, this, [this](const std::string& l) {
    if (all_.Scriv_ErrWnd) all_.Scriv_ErrWnd->AddLine(l);
  });
  connect(&bridge, &scriv::RecorderBridge::recordingNameChanged, this,
          [this](const scriv::RecordingName& n) { SetCaption(scriv::ui::MainWindowCaption(n)); });
  connect(&bridge, &scriv::RecorderBridge::gaugeChanged, this,
          [this](int v) { CGauge1->setValue(v); });
  connect(&bridge, &scriv::RecorderBridge::listsChanged, this, [this] { ScheduleListRefresh(); });
  connect(&bridge, &scriv::RecorderBridge::controlsChanged, this, [this] { UpdateControls(); });
  connect(&bridge, &scriv::RecorderBridge::repaintRequested, this, [this] { repaint(); });
  connect(&bridge, &scriv::RecorderBridge::negativeTime, this, [this] {
    if (all_.Scriv_Cautoin) all_.Scriv_Cautoin->ShowCaution();
  });
  connect(&bridge, &scriv::RecorderBridge::addressesChanged, this,
          [this](const std::vector<std::string>& a) { IdIPAddrMon1StatusChanged(a); });
  ConnectCapture();
  ConnectNetHandlers();
}

void TForm1::ConnectNetHandlers() {
  connect(WhiteIPList, &QListWidget::itemClicked, this, [this] { WhiteIPListClick(); });
  connect(UserName, &QLineEdit::textChanged, this, [this] { UserNameChange(); });
}

scriv::RecorderSession& TForm1::recorder() { return *all_.recorder; }
scriv::Participation& TForm1::net() { return all_.recorder->participation(); }
scriv::RecordingControl& TForm1::rec() { return all_.recorder->recording(); }
scriv::UdpNetwork& TForm1::network() { return all_.recorder->network(); }
scriv::CaptureLog& TForm1::captureLog() { return all_.recorder->log(); }

// ---- Handlers ---------------------------------------------------------------------------

void TForm1::IPAddrSelect() {
  net().SelectAddressEntry(IPAddr->currentIndex());
  // A replay under way follows the own address and the network's availability.
  if (all_.TPlayWnd) all_.TPlayWnd->ApplyOptions();
}
void TForm1::WorkCHSelect() { net().SelectChannel(WorkCH->currentIndex()); }
void TForm1::WorkGroupSelect() { net().SelectGroup(WorkGroup->currentIndex()); }
void TForm1::JoinWorkClick() { net().JoinGroup(); }
void TForm1::LeaveWorkClick() { net().LeaveGroup(); }
void TForm1::FilterIPEnableClick() { net().setFilterIPEnable(FilterIPEnable->isChecked()); }
void TForm1::NoRecord6712Click() { net().setNoRecord6712(NoRecord6712->isChecked()); }
void TForm1::YomiRecDisableClick() { net().setYomiRecDisable(YomiRecDisable->isChecked()); }
void TForm1::VoxbridgeModeClick() { net().setVoxbridgeMode(VoxbridgeMode->isChecked()); }
void TForm1::UseKumomoClick() { net().ChooseKumomoMode(UseKumomo->isChecked()); }
void TForm1::UseSoranoClick() { net().ChooseSoranoMode(UseSorano->isChecked()); }
void TForm1::RecPlayDualModeClick() { net().ChooseRecPlayDualMode(RecPlayDualMode->isChecked()); }
void TForm1::OnlyOwnInputClick() { net().ChooseOnlyOwnInput(OnlyOwnInput->isChecked()); }
void TForm1::UserNameChange() { net().setUserName(UserName->text().toStdString()); }
void TForm1::WhiteIPListClick() {
  net().EditAllowedAddress(WhiteIPList->currentRow());
  const auto& e = net().editedAddress();
  IPEdit->setText(QStringLiteral("%1.%2.%3.%4").arg(e[0]).arg(e[1]).arg(e[2]).arg(e[3]));
}

void TForm1::AddIPClick() {
  std::array<int, 4> fields{};
  scriv::ScanDottedFields(IPEdit->text().toStdString(), fields);
  net().setEditedAddress(fields);
  net().AllowEditedAddress();
}

void TForm1::DelIPClick() {
  std::array<int, 4> fields{};
  scriv::ScanDottedFields(IPEdit->text().toStdString(), fields);
  net().setEditedAddress(fields);
  net().DisallowEditedAddress();
}

void TForm1::IdIPAddrMon1StatusChanged(const std::vector<std::string>& addresses) {
  net().AddressesChanged(addresses);
}

void TForm1::SelectAddress(const std::string& address) {
  const auto& entries = net().addressEntries();
  auto it = std::find(entries.begin(), entries.end(), address);
  if (it == entries.end()) {
    std::vector<std::string> list(entries.begin() + 1, entries.end());
    list.push_back(address);
    net().AddressesChanged(list);
  }
  const auto& now = net().addressEntries();
  IPAddr->setCurrentIndex(
      static_cast<int>(std::find(now.begin(), now.end(), address) - now.begin()));
  IPAddrSelect();
}

void TForm1::PumpDatagrams() { all_.recorderBridge->PumpDatagrams(); }

// ---- Keeping the controls in step ----------------------------------------------------------

void TForm1::ScheduleListRefresh() {
  // Typing updates can arrive thousands of times a second: the lists are redrawn once per
  // pass of the event loop, not once per datagram.
  if (listRefreshPending_) return;
  listRefreshPending_ = true;
  QTimer::singleShot(0, this, [this] { RefreshLists(); });
}

void TForm1::RefreshLists() {
  listRefreshPending_ = false;
  // The only writer of JoinList: participation's members, or once the members of a file the
  // Replay window loaded (RecorderSession::ShowLoadedMembers).
  SetItems(JoinList, recorder().RefreshShownMembers());
  if (all_.Scv_Mon) all_.Scv_Mon->SetInputRows(net().inputList());
}

void TForm1::UpdateControls() {
  scriv::Participation& n = net();
  {
    const QSignalBlocker block(IPAddr);
    const auto& entries = n.addressEntries();
    bool same = IPAddr->count() == static_cast<int>(entries.size());
    for (int i = 0; same && i < IPAddr->count(); ++i)
      same = IPAddr->itemText(i) == Q(entries[static_cast<std::size_t>(i)]);
    if (!same) {
      IPAddr->clear();
      for (const std::string& e : entries) IPAddr->addItem(Q(e));
    }
    IPAddr->setCurrentIndex(n.addressIndex());
  }
  {
    const QSignalBlocker b1(WorkCH), b2(WorkGroup);
    WorkCH->setCurrentIndex(n.channelIndex());
    WorkGroup->setCurrentIndex(n.groupIndex());
  }
  WorkCH->setEnabled(n.workChEnabled());
  WorkGroup->setEnabled(n.workGroupEnabled());

  const scriv::IntakeOptions& o = n.options();
  SetChecked(FilterIPEnable, o.filterIPEnable);
  SetChecked(NoRecord6712, o.noRecord6712);
  SetChecked(YomiRecDisable, o.yomiRecDisable);
  SetChecked(UseKumomo, o.useKumomo);
  SetChecked(UseSorano, o.useSorano);
  SetChecked(RecPlayDualMode, o.recPlayDualMode);
  SetChecked(VoxbridgeMode, o.voxbridgeMode);
  SetChecked(OnlyOwnInput, o.onlyOwnInput);
  SetItems(WhiteIPList, o.whiteIPList);

  if (rec().elapsedStatusRunning() != Timer1->isActive()) {
    if (rec().elapsedStatusRunning())
      Timer1->start();
    else
      Timer1->stop();
  }
  RefreshLists();
}

const std::string& TForm1::currentFileName() const { return all_.recorder->currentFileName(); }
void TForm1::SetCurrentFileName(const std::string& name) {
  all_.recorder->recording().setCurrentFileName(name);
}
void TForm1::StartAddressMonitor(const std::vector<std::string>& addresses) {
  all_.recorderBridge->StartAddressMonitor(addresses);
}
