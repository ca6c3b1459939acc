// The main window's network side: the participation domain and the real sockets behind it,
// the address, channel and group lists, the participant list, the allow list and the intake
// option check boxes. Each handler is one call into scriv::Participation; UpdateControls and
// RefreshLists are the only places that copy the domain's state into the controls.
#include <QCoreApplication>
#include <QSignalBlocker>
#include <QTimer>
#include <algorithm>
#include <cstdio>

#include "app/qt_net.h"
#include "net/participation.h"
#include "net/recording_control.h"
#include "net/udp_network.h"
#include "ui/Scriv_error.h"
#include "ui/Scriv_main.h"
#include "ui/Scriv_mon.h"
#include "ui/Scriv_play.h"
#include "ui/Scriv_playwave.h"
#include "ui/Scriv_timercaution.h"
#include "ui/Scriv_windows.h"
#include "core/codec.h"
#include "core/ipv4.h"

namespace {

// The Replay window as recording control sees it: every call goes to the Replay window's own
// hooks once that window exists (it is created after the main window).
class MainReplayHooks : public scriv::ReplayHooks {
 public:
  explicit MainReplayHooks(ScrivWindows& all) : all_(all) {}
  bool replaying() const override { return target().replaying(); }
  bool hasUnsavedChanges() const override { return target().hasUnsavedChanges(); }
  void stop() override { target().stop(); }
  void play() override { target().play(); }
  void resetState() override { target().resetState(); }
  void clearUnsavedChanges() override { target().clearUnsavedChanges(); }
  void setSpeedTo100() override { target().setSpeedTo100(); }
  void showAndReload() override { target().showAndReload(); }
  void applyKumomoOptions() override { target().applyKumomoOptions(); }

 private:
  scriv::ReplayHooks& target() const {
    static scriv::ReplayHooks none;
    return all_.TPlayWnd ? all_.TPlayWnd->Hooks() : none;
  }
  ScrivWindows& all_;
};

// The voice window's play-with-data choice; the rest of voice playback comes with its window.
class MainVoiceHooks : public scriv::VoiceHooks {
 public:
  explicit MainVoiceHooks(ScrivWindows& all) : all_(all) {}
  bool playWithData() const override { return all_.PlayVoice && all_.PlayVoice->PlayWithData->isChecked(); }

 private:
  ScrivWindows& all_;
};

QString Q(const std::string& s) { return QString::fromStdString(scriv::DisplayText(s)); }

void SetChecked(QCheckBox* box, bool on) {
  if (box->isChecked() == on) return;
  const QSignalBlocker block(box);
  box->setChecked(on);
}

// Replaces a list widget's items when they differ.
void SetItems(QListWidget* list, const std::vector<std::string>& items) {
  bool same = list->count() == static_cast<int>(items.size());
  for (int i = 0; same && i < list->count(); ++i) same = list->item(i)->text() == Q(items[static_cast<std::size_t>(i)]);
  if (same) return;
  const QSignalBlocker block(list);
  list->clear();
  for (const std::string& s : items) list->addItem(Q(s));
}

}  // namespace

struct TForm1::NetParts {
  explicit NetParts(ScrivWindows& all) : replay(all), voice(all) {}
  scriv::UdpNetwork udp;
  scriv::ArrivalTimeSource clock{udp};
  scriv::CaptureLog log{clock};
  MainReplayHooks replay;
  MainVoiceHooks voice;
  std::unique_ptr<scriv::QtMainSink> sink;
  std::unique_ptr<scriv::Participation> net;
  std::unique_ptr<scriv::RecordingControl> rec;
  std::unique_ptr<scriv::QtDatagramPump> pump;
  std::unique_ptr<scriv::QtAddressMonitor> monitor;
};

void TForm1::NetPartsDeleter::operator()(NetParts* parts) const { delete parts; }

void TForm1::BuildNet() {
  netParts_.reset(new NetParts(all_));
  NetParts& p = *netParts_;

  scriv::QtMainSink::Outputs out;
  out.status = [this](const std::string& t) { SetStatus(t); };
  out.logPane = [this](const std::string& l) { AddLog(l); };
  out.clearLogPane = [this] { SelectLog->clear(); };
  out.errorLine = [this](const std::string& l) {
    if (all_.Scriv_ErrWnd) all_.Scriv_ErrWnd->AddLine(l);
  };
  out.caption = [this](const std::string& c) { SetCaption(c); };
  out.gauge = [this](int v) { CGauge1->setValue(v); };
  out.listsChanged = [this] { ScheduleListRefresh(); };
  out.controlsChanged = [this] { UpdateControls(); };
  out.repaint = [this] { repaint(); };
  p.sink = std::make_unique<scriv::QtMainSink>(std::move(out));

  p.log.onNegativeTime = [this] {
    if (all_.Scriv_Cautoin) all_.Scriv_Cautoin->ShowCaution();
  };

  scriv::NetEnvironment env;
  env.sender = &p.udp;
  env.sink = p.sink.get();
  env.addresses = &p.udp;
  env.binder = &p.udp;
  env.capture = &CaptureHooksForNet();
  env.link = &all_.link;  // the master role and the linking switch
  env.replay = &p.replay;
  env.voice = &p.voice;
  p.net = std::make_unique<scriv::Participation>(p.log, prompt(), env);
  SetCaptureIntake(p.net.get());

  scriv::RecordingConfig config;
  config.dataFolder = paths().dataFolder;
  config.journal = true;
  p.rec = std::make_unique<scriv::RecordingControl>(*p.net, config);

  p.pump = std::make_unique<scriv::QtDatagramPump>(p.udp, [this] { PumpDatagrams(); });
  p.monitor = std::make_unique<scriv::QtAddressMonitor>(
      [this](const std::vector<std::string>& a) { IdIPAddrMon1StatusChanged(a); });
  ConnectNetHandlers();
}

void TForm1::ConnectNetHandlers() {
  connect(WhiteIPList, &QListWidget::itemClicked, this, [this] { WhiteIPListClick(); });
  connect(UserName, &QLineEdit::textChanged, this, [this] { UserNameChange(); });
}

scriv::Participation& TForm1::net() { return *netParts_->net; }
scriv::RecordingControl& TForm1::rec() { return *netParts_->rec; }
scriv::UdpNetwork& TForm1::network() { return netParts_->udp; }
scriv::CaptureLog& TForm1::captureLog() { return netParts_->log; }

// ---- Handlers ---------------------------------------------------------------------------

void TForm1::IPAddrSelect() {
  net().IPAddrSelect(IPAddr->currentIndex());
  // A replay under way follows the own address and the network's availability.
  if (all_.TPlayWnd) all_.TPlayWnd->ApplyOptions();
}
void TForm1::WorkCHSelect() { net().WorkCHSelect(WorkCH->currentIndex()); }
void TForm1::WorkGroupSelect() { net().WorkGroupSelect(WorkGroup->currentIndex()); }
void TForm1::JoinWorkClick() { net().JoinWorkClick(); }
void TForm1::LeaveWorkClick() { net().LeaveWorkClick(); }
void TForm1::FilterIPEnableClick() { net().options().filterIPEnable = FilterIPEnable->isChecked(); }
void TForm1::NoRecord6712Click() { net().options().noRecord6712 = NoRecord6712->isChecked(); }
void TForm1::YomiRecDisableClick() { net().options().yomiRecDisable = YomiRecDisable->isChecked(); }
void TForm1::VoxbridgeModeClick() { net().options().voxbridgeMode = VoxbridgeMode->isChecked(); }
void TForm1::UseKumomoClick() { net().UseKumomoClick(UseKumomo->isChecked()); }
void TForm1::UseSoranoClick() { net().UseSoranoClick(UseSorano->isChecked()); }
void TForm1::RecPlayDualModeClick() { net().RecPlayDualModeClick(RecPlayDualMode->isChecked()); }
void TForm1::OnlyOwnInputClick() { net().OnlyOwnInputClick(OnlyOwnInput->isChecked()); }
void TForm1::UserNameChange() { net().setUserName(UserName->text().toStdString()); }
void TForm1::WhiteIPListClick() {
  net().WhiteIPListClick(WhiteIPList->currentRow());
  const auto& e = net().ipEdit();
  IPEdit->setText(QStringLiteral("%1.%2.%3.%4").arg(e[0]).arg(e[1]).arg(e[2]).arg(e[3]));
}

void TForm1::AddIPClick() {
  std::array<int, 4> fields{};
  scriv::ScanDottedFields(IPEdit->text().toStdString(), fields);
  net().ipEdit() = fields;
  net().AddIPClick();
}

void TForm1::DelIPClick() {
  std::array<int, 4> fields{};
  scriv::ScanDottedFields(IPEdit->text().toStdString(), fields);
  net().ipEdit() = fields;
  net().DelIPClick();
}

void TForm1::IdIPAddrMon1StatusChanged(const std::vector<std::string>& addresses) {
  net().IdIPAddrMon1StatusChanged(addresses);
}

void TForm1::SelectAddress(const std::string& address) {
  const auto& entries = net().addressEntries();
  auto it = std::find(entries.begin(), entries.end(), address);
  if (it == entries.end()) {
    std::vector<std::string> list(entries.begin() + 1, entries.end());
    list.push_back(address);
    net().IdIPAddrMon1StatusChanged(list);
  }
  const auto& now = net().addressEntries();
  IPAddr->setCurrentIndex(static_cast<int>(std::find(now.begin(), now.end(), address) - now.begin()));
  IPAddrSelect();
}

void TForm1::PumpDatagrams() {
  if (netParts_) netParts_->udp.Dispatch(net());
}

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
  if (!netParts_) return;
  SetItems(JoinList, net().joinList());
  if (all_.Scv_Mon) all_.Scv_Mon->SetInputRows(net().inputList());
}

void TForm1::UpdateControls() {
  if (!netParts_) return;
  scriv::Participation& n = net();
  {
    const QSignalBlocker block(IPAddr);
    const auto& entries = n.addressEntries();
    bool same = IPAddr->count() == static_cast<int>(entries.size());
    for (int i = 0; same && i < IPAddr->count(); ++i) same = IPAddr->itemText(i) == Q(entries[static_cast<std::size_t>(i)]);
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

  if (rec().timer1Enabled() != Timer1->isActive()) {
    if (rec().timer1Enabled())
      Timer1->start();
    else
      Timer1->stop();
  }
  RefreshLists();
}

const std::string& TForm1::currentFileName() const { return netParts_->rec->currentFileName(); }
void TForm1::SetCurrentFileName(const std::string& name) { netParts_->rec->setCurrentFileName(name); }
void TForm1::StartAddressMonitor(const std::vector<std::string>& addresses) { netParts_->monitor->Start(addresses); }
