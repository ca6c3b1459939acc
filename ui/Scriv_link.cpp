// The linked receiver's words, each run by the handler of the window that owns it; "$$dmy$$"
// before a receiver's Clear; the file-name words through the start folder. Also the main
// window's linking handlers.
#include "ui/Scriv_link.h"

#include <QTimer>

#include "core/cap_file.h"
#include "core/protocol.h"
#include "link/control_receiver.h"
#include "link/control_sender.h"
#include "net/participation.h"
#include "net/recording_control.h"
#include "net/udp_network.h"
#include "session/recorder_session.h"
#include "ui/Scriv_ana.h"
#include "ui/Scriv_error.h"
#include "ui/Scriv_main.h"
#include "ui/Scriv_mon.h"
#include "ui/Scriv_play.h"
#include "ui/Scriv_recop.h"
#include "ui/Scriv_view.h"
#include "ui/Scriv_windows.h"

namespace {
// Words run per turn of the event loop: a flood leaves the windows responsive.
constexpr std::size_t kWordsPerTurn = 32;
}  // namespace

class LinkWiring::Actions : public scriv::ControlActions {
 public:
  explicit Actions(ScrivWindows& all) : all_(all) {}
  TForm1& main() { return *all_.Form1; }
  TTPlayWnd& play() { return *all_.TPlayWnd; }

  void join() override { main().JoinWorkClick(); }
  void leave() override { main().LeaveWorkClick(); }
  // "go_Save" and "go_Open": the save and load without their dialogs, with the names the
  // dialogs last held.
  void saveWithoutDialog() override { main().rec().SaveRecording(false); }
  void loadWithoutDialog() override { main().rec().LoadRecording(false); }
  void openReplayWindow() override { main().GoPlayClick(); }
  void stop() override { main().GoStopClick(); }
  void setPlaceholderFileName() override {
    main().rec().setCurrentFileName(scriv::kPlaceholderFileName);
  }
  void clear() override { main().GoClearClick(); }
  void record() override { main().GoRecordClick(); }
  void replayStop() override { play().VStopClick(); }
  void replayReload() override { play().VReloadClick(); }
  void replayPlay() override { play().VPlayClick(); }
  void showMonitor() override { play().Button2Click(); }
  void openAnalysis() override { play().GoAnaClick(); }
  void openView() override { play().GoViewClick(); }
  void draw() override { all_.ViewData->Button1Click(); }
  void replaySave() override { play().DatSaveClick(); }
  void fileProperties() override { play().FilePropertyClick(); }
  void rawOn() override { main().RawOnClick(); }
  void rawOff() override { main().RawOffClick(); }
  void analyze() override { all_.AnalyzeWnd->TntButton1Click(); }
  // "go_AnalyzeEx": the script the analysis window already holds, without its dialog.
  void analyzeEx() override { all_.AnalyzeWnd->Button2Click(false); }
  // "go_Analyze," and "go_AnalyzeEx,": the start folder's script, without the dialog.
  void analyzeScript(const std::filesystem::path& script) override {
    all_.AnalyzeWnd->SetScriptFile(script.string());
    all_.AnalyzeWnd->Button2Click(false);
  }
  void markBegin(const std::string& label) override {
    all_.RecOp->SetMessage(label);
    all_.RecOp->Button1Click();
  }
  void markOneSecond(const std::string& label) override {
    all_.RecOp->SetMessage(label);
    all_.RecOp->Button3Click();
  }
  void markFiveSeconds(const std::string& label) override {
    all_.RecOp->SetMessage(label);
    all_.RecOp->Button4Click();
  }
  void markEnd() override { all_.RecOp->Timer1Timer(); }
  // The start folder's file, loaded as GoLoadClick loads it, without the dialog.
  void openFile(const std::filesystem::path& file, const std::string&) override {
    main().rec().setOpenFileName(file.string());
    main().rec().LoadRecording(false);
  }
  // The capture log written to the start folder's file; the caption and the current file
  // name become the name (".cap" forced), without a folder.
  void saveFile(const std::filesystem::path& file, const std::string& name) override {
    scriv::RecordingControl& rec = main().rec();
    rec.setSaveFileName(file.string());
    rec.SaveRecording(false);
    const std::string shown = scriv::ForceCapExtension(name);
    rec.setCurrentFileName(shown);
    main().net().sink().setRecordingName({scriv::RecordingName::Kind::File, shown});
  }
  void setSpeed(int value) override { play().PlaySpeed->setValue(value); }
  void setPosition(int value) override { play().PlayPos->setValue(value); }
  void headerRecord(const std::string& address, const std::string& text) override {
    main().net().RecordDatagram(address, scriv::kHeaderPort, text);
  }
  void errorLine(const std::string& line) override { all_.Scriv_ErrWnd->AddLine(line); }

 private:
  ScrivWindows& all_;
};

LinkWiring::LinkWiring(ScrivWindows& all) : all_(all), actions_(std::make_unique<Actions>(all)) {
  scriv::ControlReceiverConfig config;
  config.startFolder = all.paths.startFolder;
  receiver_ = std::make_unique<scriv::ControlReceiver>(all.link, *actions_, config);
  // The master's words leave from the control endpoint (the main window's listener on 5576).
  all.link.setBroadcaster([&all](const std::string& word) {
    scriv::ControlBroadcaster(all.Form1->network()).Send(word);
  });
  all.TPlayWnd->broadcastControl = [&all](const std::string& word) {
    all.link.broadcastControl(word);
  };
  all.recorder->setControlHandler([this](const scriv::UdpDatagram& d) {
    if (d.localPort != scriv::kControlPort) return;
    receiver_->OnDatagram(d.payload, d.senderAddress, all_.Form1->net().ownAddress(), d.arrival);
  });
  // Words run on a later turn of the event loop, never inside the dispatch that brought them.
  receiver_->onQueued = [this] {
    if (runScheduled_) return;
    runScheduled_ = true;
    QTimer::singleShot(0, all_.Form1.get(), [this] { RunWaitingWords(); });
  };
}

LinkWiring::~LinkWiring() {
  all_.recorder->setControlHandler({});
  all_.link.setBroadcaster({});
  if (all_.TPlayWnd) all_.TPlayWnd->broadcastControl = {};
}

scriv::ControlReceiver& LinkWiring::receiver() { return *receiver_; }

void LinkWiring::RunWaitingWords() {
  runScheduled_ = false;
  receiver_->RunQueued(kWordsPerTurn);
  if (receiver_->pending() > 0 && !runScheduled_) {
    runScheduled_ = true;
    QTimer::singleShot(0, all_.Form1.get(), [this] { RunWaitingWords(); });
  }
}

// ---- The main window's linking handlers --------------------------------------------------

void TForm1::GoMasterClick() { all_.link.BecomeMaster(); }

void TForm1::Button3Click() {
  all_.link.broadcastControl("go_Mon");
  all_.Scv_Mon->ShowRestore();
}
