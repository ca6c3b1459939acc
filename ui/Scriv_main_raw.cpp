// The "直接記録" tab of the main window: card and device lists, the variant radio buttons,
// RawOn / RawOff, one-person mode and DupExcept. The work is done by DirectCaptureHost; the
// window fills its lists, keeps the capture threads' filter settings current from its
// controls and drains what the threads kept on this thread, woken by a queued call.
#include <QDesktopServices>
#include <QMetaObject>
#include <QSignalBlocker>
#include <QUrl>

#include "app/direct_capture_host.h"
#include "ui/Scriv_error.h"
#include "ui/Scriv_main.h"
#include "ui/Scriv_windows.h"

namespace {
// Where Label5 "WinPCapを入手" leads: the home of the packet-capture library.
const char* const kPcapHome = "https://www.tcpdump.org/";
}  // namespace

class DirectCaptureTab {
 public:
  DirectCaptureTab(TForm1& w, scriv::Prompt& prompt, scriv::DirectCaptureOutputs outputs)
      : w_(w), host_(prompt, std::move(outputs), Hooks(w, this)) {}

  scriv::DirectCaptureHost& host() { return host_; }
  scriv::Participation* intake() const { return intake_; }
  void setIntake(scriv::Participation* p) {
    intake_ = p;
    host_.Attach(p);
  }

  void FillCards() {
    const QSignalBlocker block(w_.LanIFList);
    w_.LanIFList->clear();
    for (const std::string& e : host_.raw().cardEntries()) w_.LanIFList->addItem(QString::fromStdString(e));
    w_.LanIFList->setCurrentIndex(host_.raw().selectedCard());
  }
  void FillDevices() {
    const QSignalBlocker block(w_.ListBox1);
    w_.ListBox1->clear();
    for (const std::string& e : host_.pcap().deviceEntries()) w_.ListBox1->addItem(QString::fromStdString(e));
    w_.ListBox1->setCurrentIndex(host_.pcap().selectedDevice());
  }

 private:
  static scriv::DirectCaptureHooks Hooks(TForm1& w, DirectCaptureTab* tab) {
    scriv::DirectCaptureHooks h;
    // The master role is the link state's (the participation's link hooks).
    h.isMaster = [tab] {
      const scriv::LinkHooks* link = tab->intake_ ? tab->intake_->environment().link : nullptr;
      return link && link->isMaster();
    };
    h.sendControl = [tab](const std::string& word) {
      if (tab->intake_) tab->intake_->SendControl(word);
    };
    h.selectCommunicationOff = [&w] {
      w.IPAddr->setCurrentIndex(0);
      w.IPAddrSelect();
    };
    h.checkDupExcept = [&w] { w.DupExcept->setChecked(true); };
    return h;
  }

  TForm1& w_;
  scriv::Participation* intake_ = nullptr;
  scriv::DirectCaptureHost host_;
};

void DirectCaptureTabDeleter::operator()(DirectCaptureTab* tab) const { delete tab; }

DirectCaptureTab& TForm1::rawTab() {
  if (rawTab_) return *rawTab_;
  scriv::DirectCaptureOutputs out;
  out.status = [this](const std::string& text) { SetStatus(text); };
  out.errorLine = [this](const std::string& line) {
    if (all_.Scriv_ErrWnd) all_.Scriv_ErrWnd->AddLine(line);
  };
  // Called on a capture thread when its queue stops being empty. The threads end before the
  // window goes, and a call still pending then is dropped with it.
  out.wake = [this] {
    QMetaObject::invokeMethod(this, [this] { DrainCapture(); }, Qt::QueuedConnection);
  };
  out.cardsChanged = [this] {
    if (rawTab_) rawTab_->FillCards();
  };
  rawTab_.reset(new DirectCaptureTab(*this, prompt(), std::move(out)));

  // The capture threads' copies of the filter settings follow the controls.
  auto sync = [this] { SyncCaptureSettings(); };
  connect(WorkCH, &QComboBox::currentIndexChanged, this, sync);
  connect(UseKumomo, &QAbstractButton::toggled, this, sync);
  connect(UseSorano, &QAbstractButton::toggled, this, sync);
  connect(OnlyOwnInput, &QAbstractButton::toggled, this, sync);  // OnlyOwnInputClick's capture side
  connect(LanIFList, &QComboBox::currentIndexChanged, this,
          [this](int i) { rawTab_->host().raw().selectCard(i); });
  connect(ListBox1, &QComboBox::currentIndexChanged, this,
          [this](int i) { rawTab_->host().pcap().selectDevice(i); });
  // The card list is read again whenever the recording tabs change page.
  connect(PageControl1, &QTabWidget::currentChanged, this, [this] {
    if (rawTab_->host().running() == scriv::CaptureKind::None) rawTab_->host().refreshCardList();
  });
  SyncCaptureSettings();
  return *rawTab_;
}

scriv::CaptureHooks& TForm1::CaptureHooksForNet() { return rawTab().host(); }

void TForm1::SetCaptureIntake(scriv::Participation* participation) { rawTab().setIntake(participation); }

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

void TForm1::DrainCapture() {
  if (rawTab_) rawTab_->host().Drain();
}

void TForm1::RawOnClick() {
  DirectCaptureTab& tab = rawTab();
  SyncCaptureSettings();
  tab.host().RawOnClick();
  tab.FillDevices();  // the packet-library variant searched its devices again
}

void TForm1::RawOffClick() { rawTab().host().RawOffClick(); }

bool TForm1::OneDirectCaptureRunning() const {
  if (!rawTab_) return false;  // neither was ever started
  const scriv::DirectCapture& d = rawTab_->host().direct();
  return d.rawRunning() != d.pcapRunning();
}

void TForm1::UseWinsockEnter() { rawTab().host().UseWinsockEnter(); }

void TForm1::UseWinPCapEnter() {
  DirectCaptureTab& tab = rawTab();
  tab.host().UseWinPCapEnter();
  tab.FillDevices();
}

void TForm1::Label5Click() { QDesktopServices::openUrl(QUrl(QString::fromLatin1(kPcapHome))); }

void TForm1::DupExceptClick() { SyncCaptureSettings(); }
