// The "直接記録" tab of the main window: card and device lists, the variant radio buttons,
// RawOn / RawOff, one-person mode and DupExcept. The work is done by the recorder's
// DirectCaptureSession; the window fills its lists and keeps the capture threads' filter
// settings current from its controls. What the threads kept is drained on this thread by the
// recorder bridge, woken by a queued call.
#include <QDesktopServices>
#include <QMetaObject>
#include <QSignalBlocker>
#include <QUrl>

#include "adapters/recorder_bridge.h"
#include "session/direct_capture_session.h"
#include "session/recorder_session.h"
#include "ui/Scriv_error.h"
#include "ui/Scriv_main.h"
#include "ui/Scriv_windows.h"

namespace {
// Where Label5 "WinPCapを入手" leads: the home of the packet-capture library.
const char* const kPcapHome = "https://www.tcpdump.org/";
}  // namespace

// The tab's lists over the recorder's DirectCaptureSession.
class DirectCaptureTab {
 public:
  DirectCaptureTab(TForm1& w, scriv::DirectCaptureSession& host) : w_(w), host_(host) {}

  scriv::DirectCaptureSession& host() { return host_; }

  void FillCards() {
    const QSignalBlocker block(w_.LanIFList);
    w_.LanIFList->clear();
    for (const std::string& e : host_.cardEntries())
      w_.LanIFList->addItem(QString::fromStdString(e));
    w_.LanIFList->setCurrentIndex(host_.selectedCard());
  }
  void FillDevices() {
    const QSignalBlocker block(w_.ListBox1);
    w_.ListBox1->clear();
    for (const std::string& e : host_.deviceEntries())
      w_.ListBox1->addItem(QString::fromStdString(e));
    w_.ListBox1->setCurrentIndex(host_.selectedDevice());
  }

 private:
  TForm1& w_;
  scriv::DirectCaptureSession& host_;
};

void DirectCaptureTabDeleter::operator()(DirectCaptureTab* tab) const { delete tab; }

DirectCaptureTab& TForm1::rawTab() { return *rawTab_; }

void TForm1::ConnectCapture() {
  rawTab_.reset(new DirectCaptureTab(*this, *all_.recorder->directCapture()));
  scriv::RecorderBridge& bridge = *all_.recorderBridge;
  connect(&bridge, &scriv::RecorderBridge::captureCardsChanged, this, [this] {
    if (rawTab_) rawTab_->FillCards();
  });
  // The capture asks for "【通信OFF】" before it starts, and for DupExcept where each datagram
  // arrives twice.
  connect(&bridge, &scriv::RecorderBridge::communicationOffRequested, this, [this] {
    IPAddr->setCurrentIndex(0);
    IPAddrSelect();
  });
  connect(&bridge, &scriv::RecorderBridge::dupExceptRequested, this,
          [this] { DupExcept->setChecked(true); });

  // The capture threads' copies of the filter settings follow the controls.
  auto sync = [this] { SyncCaptureSettings(); };
  connect(WorkCH, &QComboBox::currentIndexChanged, this, sync);
  connect(UseKumomo, &QAbstractButton::toggled, this, sync);
  connect(UseSorano, &QAbstractButton::toggled, this, sync);
  connect(OnlyOwnInput, &QAbstractButton::toggled, this, sync);  // OnlyOwnInputClick's capture side
  connect(LanIFList, &QComboBox::currentIndexChanged, this,
          [this](int i) { rawTab_->host().selectCard(i); });
  connect(ListBox1, &QComboBox::currentIndexChanged, this,
          [this](int i) { rawTab_->host().selectDevice(i); });
  // The card list is read again whenever the recording tabs change page.
  connect(PageControl1, &QTabWidget::currentChanged, this, [this] {
    if (rawTab_->host().running() == scriv::CaptureKind::None) rawTab_->host().refreshCardList();
  });
  SyncCaptureSettings();
}

void TForm1::SyncCaptureSettings() {
  if (!rawTab_) return;
  scriv::CaptureSettings s;
  s.channelIndex = WorkCH->currentIndex() < 0 ? 0 : WorkCH->currentIndex();
  s.kumomo = UseKumomo->isChecked();
  s.sorano = UseSorano->isChecked();
  s.dupExcept = DupExcept->isChecked();
  s.onlyOwnInput = OnlyOwnInput->isChecked();
  rawTab_->host().UpdateSettings(s);
}

void TForm1::DrainCapture() { all_.recorderBridge->DrainCapture(); }

void TForm1::RawOnClick() {
  DirectCaptureTab& tab = rawTab();
  SyncCaptureSettings();
  tab.host().StartCapture();
  tab.FillDevices();  // the packet-library variant searched its devices again
}

void TForm1::RawOffClick() { rawTab().host().StopCapture(); }

bool TForm1::OneDirectCaptureRunning() const {
  const scriv::DirectCaptureSession& d = rawTab_->host();
  return d.rawRunning() != d.pcapRunning();
}

void TForm1::UseWinsockEnter() { rawTab().host().UseRawSocket(); }

void TForm1::UseWinPCapEnter() {
  DirectCaptureTab& tab = rawTab();
  tab.host().UsePacketLibrary();
  tab.FillDevices();
}

void TForm1::Label5Click() { QDesktopServices::openUrl(QUrl(QString::fromLatin1(kPcapHome))); }

void TForm1::DupExceptClick() { SyncCaptureSettings(); }
