#pragma once
// The main window: frame, status line, log pane, the ready mask, the settings step and the
// close steps. Recording, network, direct capture and linking controls are placed here; their
// behaviour lives with their own parts.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <memory>
#include <string>
#include <vector>

#include "ui/scriv_window.h"

// Direct capture
#include <memory>
namespace scriv {
class Participation;
}  // namespace scriv
class DirectCaptureTab;
struct DirectCaptureTabDeleter {
  void operator()(DirectCaptureTab* tab) const;
};
// End of direct capture

// Participation recorder
namespace scriv {
class CaptureLog;
class RecorderSession;
class RecordingControl;
class UdpNetwork;
}  // namespace scriv
// End of participation recorder

class TForm1 : public ScrivWindow {
  Q_OBJECT
 public:
  explicit TForm1(ScrivWindows& all);
  ~TForm1() override;

  // Ready mask: one bit per window; complete when every window exists.
  enum ReadyBit : unsigned {
    kReadyShown = 0x1,
    kReadyCreated = 0x2,
    kReadyAnalyze = 0x4,
    kReadyFwd = 0x8,
    kReadyMon = 0x10,
    kReadyAbout = 0x20,
    kReadyView = 0x40,
    kReadyPlay = 0x80,
    kReadyRecOp = 0x100,
    kReadyWcap = 0x200,
    kReadyExport = 0x400,
    kReadyAdvice = 0x800,
    kReadyVoice = 0x1000,
    kReadyFileProp = 0x2000,
    kReadyRunMode = 0x4000,
    kReadyBalloon = 0x8000,
    kReadyStat = 0x10000,
  };
  static constexpr unsigned kReadyComplete = 0x1ffff;
  void SetReadyBit(unsigned bit) { readyMask_ |= bit; }
  unsigned readyMask() const { return readyMask_; }

  // Operations the other windows call.
  void AddLog(const std::string& line);         // appends a line to SelectLog
  void SetStatus(const std::string& text);      // the status line
  void SetCaption(const std::string& caption);  // the window caption
  std::string StatusText() const;

  const std::string& currentFileName() const;
  void SetCurrentFileName(const std::string& name);
  bool closing() const { return closing_; }
  bool settingsLoaded() const { return settingsLoaded_; }

  // Handlers of this part.
  void FormShow();
  void LoadiniTimer();
  bool FormCloseQuery();
  void Button1Click();
  void Button2Click();
  void Panel3Click();
  void Panel4Click();
  void TntLabel2Click();
  void Button4Click();
  void Timer2Timer();

  // Participation recorder
  // Recording control (Scriv_main_rec.cpp): one call each into scriv::RecordingControl.
  // Timer1: the elapsed-time status; Timer2: the memory gauge.
  void GoRecordClick();
  void GoStopClick();
  void GoClearClick();
  void GoSaveClick();
  void GoLoadClick();
  void GoPlayClick();
  void Timer1Timer();
  // Network, membership and intake options (Scriv_main_net.cpp): one call each into
  // scriv::Participation.
  void IPAddrSelect();
  void WorkCHSelect();
  void WorkGroupSelect();
  void JoinWorkClick();
  void LeaveWorkClick();
  void FilterIPEnableClick();
  void WhiteIPListClick();
  void AddIPClick();
  void DelIPClick();
  void NoRecord6712Click();
  void YomiRecDisableClick();
  void UseKumomoClick();
  void UseSoranoClick();
  void RecPlayDualModeClick();
  void VoxbridgeModeClick();
  void OnlyOwnInputClick();
  void UserNameChange();
  void IdIPAddrMon1StatusChanged(const std::vector<std::string>& addresses);

  // The participation recorder behind the window (ScrivWindows::recorder) and its parts.
  scriv::RecorderSession& recorder();
  scriv::Participation& net();
  scriv::RecordingControl& rec();
  scriv::UdpNetwork& network();
  scriv::CaptureLog& captureLog();
  // Selects an address entry by its text and binds, adding the entry when the list lacks it
  // (the list leaves loopback out; tests bind there or in their own namespaces).
  void SelectAddress(const std::string& address);
  // Handles the datagrams that wait now (the socket notifier does this by itself).
  void PumpDatagrams();
  // Brings JoinList, the allow list and the input monitor in step with the domain.
  void RefreshLists();
  void UpdateControls() override;
  // End of participation recorder

  // Handlers of direct capture and linked operation.
  void DupExceptClick();
  void RawOnClick();
  void RawOffClick();
  // Exactly one of the two direct captures (raw socket, packet library) is running.
  bool OneDirectCaptureRunning() const;
  void UseWinsockEnter();
  void UseWinPCapEnter();
  void Label5Click();
  void EnabledRunClick() {}
  // Linked operation (Scriv_link.cpp): "go_Slave", then the master role; "モニタ".
  void GoMasterClick();
  void Button3Click();

  // Direct capture: the "直接記録" tab (ui/Scriv_main_raw.cpp) over the recorder's
  // DirectCaptureSession; kept datagrams reach participation on this thread, in arrival order.
  // Copies the filter settings the capture threads read from the controls.
  void SyncCaptureSettings();
  // Handles what the capture threads kept so far (also done by the event loop on its own).
  void DrainCapture();
  DirectCaptureTab& rawTab();
  // End of direct capture

  std::vector<std::string> WhiteIPItems() const;
  void SetWhiteIPItems(const std::vector<std::string>& items);

  // Frame
  QTabWidget* PageControl1;
  QWidget* forSendOffer;
  QWidget* TabSheet1;
  QWidget* FilterIP;
  QWidget* RAW;
  QLabel* StatusLine;
  QPlainTextEdit* SelectLog;
  // Windows opened from here
  QPushButton* Button1;
  QPushButton* Button2;
  ClickLabel* Panel3;
  ClickLabel* Panel4;
  ClickLabel* TntLabel2;
  QPushButton* Button4;
  // Recording
  QPushButton* GoRecord;
  QPushButton* GoStop;
  QPushButton* GoClear;
  QPushButton* GoSave;
  QPushButton* GoLoad;
  QPushButton* GoPlay;
  QTimer* Timer1;
  QTimer* Timer2;
  QProgressBar* CGauge1;
  // Network and membership
  QComboBox* IPAddr;
  QComboBox* WorkCH;
  QComboBox* WorkGroup;
  QPushButton* JoinWork;
  QPushButton* LeaveWork;
  QListWidget* JoinList;
  QLineEdit* UserName;
  // Intake filters and options
  QCheckBox* FilterIPEnable;
  QListWidget* WhiteIPList;
  QLineEdit* IPEdit;
  QPushButton* AddIP;
  QPushButton* DelIP;
  QCheckBox* NoRecord6712;
  QCheckBox* YomiRecDisable;
  QCheckBox* UseKumomo;
  QCheckBox* UseSorano;
  QCheckBox* RecPlayDualMode;
  QCheckBox* VoxbridgeMode;
  // Direct capture
  QRadioButton* UseWinsock;
  QComboBox* LanIFList;
  QRadioButton* UseWinPCap;
  QComboBox* ListBox1;
  ClickLabel* Label5;
  QPushButton* RawOn;
  QPushButton* RawOff;
  QCheckBox* OnlyOwnInput;
  QCheckBox* DupExcept;
  // Linked operation
  QCheckBox* EnabledRun;
  QPushButton* GoMaster;
  QLabel* PrintMaster;
  QPushButton* Button3;
  // Settings step
  QTimer* Loadini;

 signals:
  // The window agreed to close: the program ends.
  void closed();

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  void BuildFrame();
  QWidget* BuildNetworkBox();
  QWidget* BuildRecordBox();
  QWidget* BuildFilterPage();
  QWidget* BuildOptionPage();
  QWidget* BuildRawPage();
  QWidget* BuildOfferPage();
  QWidget* BuildExplainPage();
  void ConnectHandlers();

  unsigned readyMask_ = 0;
  // Participation recorder
  bool listRefreshPending_ = false;
  // Listens to the recorder bridge's signals.
  void ConnectRecorder();
  void ConnectCapture();
  void ConnectNetHandlers();
  void ScheduleListRefresh();
  void StartAddressMonitor(const std::vector<std::string>& addresses);
  // End of participation recorder
  bool closing_ = false;
  bool settingsLoaded_ = false;
  // Direct capture
  std::unique_ptr<DirectCaptureTab, DirectCaptureTabDeleter> rawTab_;  // created on first use
  // End of direct capture
};
