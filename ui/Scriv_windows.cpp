#include "ui/Scriv_windows.h"

#include "adapters/recorder_bridge.h"
#include "adapters/replay_bridge.h"
#include "core/protocol.h"
#include "net/participation.h"
#include "session/replay_session.h"
#include "net/udp.h"
#include "net/udp_network.h"
#include "session/recorder_session.h"

#include "ui/Scriv_about.h"
#include "ui/Scriv_advwnd.h"
#include "ui/Scriv_ana.h"
#include "ui/Scriv_error.h"
#include "ui/Scriv_expt.h"
#include "ui/Scriv_fileprop.h"
#include "ui/Scriv_fwd.h"
#include "ui/Scriv_link.h"
#include "ui/Scriv_main.h"
#include "ui/Scriv_mon.h"
#include "ui/Scriv_play.h"
#include "ui/Scriv_playwave.h"
#include "ui/Scriv_recop.h"
#include "ui/Scriv_remote.h"
#include "ui/Scriv_runmode.h"
#include "ui/Scriv_seltime.h"
#include "ui/Scriv_statistics.h"
#include "ui/Scriv_timercaution.h"
#include "ui/Scriv_view.h"
#include "ui/Scriv_wcap.h"

namespace {

// The Replay window as recording control sees it: every call goes to the Replay window's own
// hooks once that window exists (it is created after the recorder).
class WindowReplayHooks : public scriv::ReplayHooks {
 public:
  explicit WindowReplayHooks(ScrivWindows& all) : all_(all) {}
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

// The voice window as recording control sees it (it is created after the recorder).
class WindowVoiceHooks : public scriv::VoiceHooks {
 public:
  explicit WindowVoiceHooks(ScrivWindows& all) : all_(all) {}
  bool playWithData() const override {
    return all_.PlayVoice && all_.PlayVoice->PlayWithData->isChecked();
  }
  std::string fileName() const override {
    return all_.PlayVoice ? all_.PlayVoice->FileName() : std::string();
  }
  bool useExternalEngine() const override {
    return all_.PlayVoice && all_.PlayVoice->UseDLL->isChecked();
  }
  std::string startPositionText() const override {
    return all_.PlayVoice ? all_.PlayVoice->PlayTime->text().toStdString() : std::string();
  }
  int speed() const override { return all_.PlayVoice ? all_.PlayVoice->PlaySpeed->value() : 100; }
  void applySelectionAndSpeed() override {
    if (!all_.PlayVoice) return;
    all_.PlayVoice->SelLenChange();
    all_.PlayVoice->PlaySpeedChange();
  }
  void startPlayback() override {
    if (all_.PlayVoice) all_.PlayVoice->Play2Click();
  }
  void stopPlayback() override {
    if (all_.PlayVoice) all_.PlayVoice->StopClick();
  }

 private:
  ScrivWindows& all_;
};

}  // namespace

ScrivWindows::ScrivWindows(scriv::Prompt& p, scriv::AppPaths pa) : prompt(p), paths(std::move(pa)) {
  replay = std::make_unique<scriv::ReplaySession>(link);
  replayBridge = std::make_unique<scriv::ReplayBridge>(*replay);
  BuildRecorder();
  Form1 = std::make_unique<TForm1>(*this);
  TPlayWnd = std::make_unique<TTPlayWnd>(*this);
  Scv_Fwd = std::make_unique<TScv_Fwd>(*this);
  Scv_Mon = std::make_unique<TScv_Mon>(*this);
  Form2 = std::make_unique<TForm2>(*this);
  ViewData = std::make_unique<TViewData>(*this);
  RecOp = std::make_unique<TRecOp>(*this);
  ScrivW = std::make_unique<TScrivW>(*this);
  Scriv_Export = std::make_unique<TScriv_Export>(*this);
  AdviceWindow = std::make_unique<TAdviceWindow>(*this);
  PlayVoice = std::make_unique<TPlayVoice>(*this);
  FileProp = std::make_unique<TFileProp>(*this);
  RunMode = std::make_unique<TRunMode>(*this);
  Scriv_Cautoin = std::make_unique<TScriv_Cautoin>(*this);
  AnalyzeWnd = std::make_unique<TAnalyzeWnd>(*this);
  Scriv_Stat = std::make_unique<TScriv_Stat>(*this);
  Scriv_Remo = std::make_unique<TScriv_Remo>(*this);
  SelTimeWnd = std::make_unique<TSelTimeWnd>(*this);
  Scriv_ErrWnd = std::make_unique<TScriv_ErrWnd>(*this);
  ConnectWindows();
  settings_ = BuildSettingsTable(*this);
}

void ScrivWindows::BuildRecorder() {
  recorderBridge = std::make_unique<scriv::RecorderBridge>();
  recorderReplay_ = std::make_unique<WindowReplayHooks>(*this);
  scriv::RecorderServices services;
  services.sink = &recorderBridge->sink();
  services.replay = recorderReplay_.get();
  recorderVoice_ = std::make_unique<WindowVoiceHooks>(*this);
  services.voice = recorderVoice_.get();
  recorderOptions_ = TRecOp::MakeRecordingOptionsHooks(*this);
  services.recordingOptions = recorderOptions_.get();
  services.negativeTime = recorderBridge->negativeTimeReporter();
  services.directCapture = recorderBridge->captureOutputs();
  services.directCaptureHooks = recorderBridge->captureHooks();
  // The master role and the linking switch are the link state's.
  services.link = &link;
  scriv::RecordingConfig config;
  config.dataFolder = paths.dataFolder;
  config.journal = true;
  recorder =
      std::make_unique<scriv::RecorderSession>(prompt, std::move(services), std::move(config));
  recorderBridge->Attach(recorder.get());
}

void ScrivWindows::ConnectWindows() {
  TForm1& main = *Form1;
  TTPlayWnd& play = *TPlayWnd;
  // Replay sends through the main window's sockets and loads its capture log.
  play.SetSender(&main.network());
  play.SetCaptureLog(&main.captureLog().lines());
  play.joinWork = [&main] { main.JoinWorkClick(); };
  play.broadcastFor = [&main](const std::string& own) {
    std::string b = main.net().plainBroadcastAddress();
    if (b.empty()) {
      if (auto row = scriv::FindLocalIpv4(own)) b = row->broadcast;
    }
    return b;
  };
  // The analysis reads each load's play data; every load makes its results stale.
  // The analysis reads the loaded snapshot itself (immutable, so a run on the worker thread
  // may read it while the next load builds new data).
  AnalyzeWnd->SetPlayData(replay->snapshot());
  QObject::connect(replayBridge.get(), &scriv::ReplayBridge::loadFinished, AnalyzeWnd.get(),
                   [this] {
                     AnalyzeWnd->SetPlayData(replay->snapshot());
                     AnalyzeWnd->PlayDataLoaded();
                   });
  // The file properties show the header records of every load.
  QObject::connect(replayBridge.get(), &scriv::ReplayBridge::loadFinished, FileProp.get(),
                   [this] { FileProp->ShowProperties(replay->snapshot()->PropList); });
  // The capture window's "←" and "→" step the analysis window's proof-reading sentences.
  ScrivW->previousSentence = [this] { AnalyzeWnd->Button6Click(); };
  ScrivW->nextSentence = [this] { AnalyzeWnd->Button7Click(); };
  // The guide's "解析実施" draws the timeline view.
  AdviceWindow->drawTimeline = [this] {
    ViewData->show();
    ViewData->Button1Click();
  };
  // The analysis window's OverCharLine and the input monitor's AdjustFinalPoint shape the
  // monitor rows a replay writes: the session keeps them as the windows set them.
  replay->setOverCharLine(AnalyzeWnd->OverCharLine->value());
  QObject::connect(AnalyzeWnd->OverCharLine, &QSpinBox::valueChanged, AnalyzeWnd.get(),
                   [this](int v) { replay->setOverCharLine(v); });
  replay->setAdjustFinalPoint(Scv_Mon->AdjustFinalPoint->isChecked());
  QObject::connect(Scv_Mon->AdjustFinalPoint, &QCheckBox::toggled, Scv_Mon.get(),
                   [this](bool on) { replay->setAdjustFinalPoint(on); });

  // What a replay reports to the other windows.
  using scriv::ReplayBridge;
  TScv_Mon* monitor = Scv_Mon.get();
  QObject::connect(
      replayBridge.get(), &ReplayBridge::monitorRowRenamed, monitor,
      [monitor](const std::string& from, const std::string& to) { monitor->RenameKey(from, to); });
  QObject::connect(
      replayBridge.get(), &ReplayBridge::monitorRowSet, monitor,
      [monitor](const std::string& key, const std::string& text) { monitor->SetValue(key, text); });
  QObject::connect(replayBridge.get(), &ReplayBridge::monitorCleared, monitor,
                   [monitor] { monitor->ClearRows(); });
  TScriv_ErrWnd* errors = Scriv_ErrWnd.get();
  QObject::connect(replayBridge.get(), &ReplayBridge::errorLine, errors,
                   [errors](const std::string& line) { errors->AddLine(line); });
  QObject::connect(replayBridge.get(), &ReplayBridge::userStopped, &main,
                   [&main] { main.AddLog("USER:停止"); });
  TScriv_Cautoin* caution = Scriv_Cautoin.get();
  QObject::connect(replayBridge.get(), &ReplayBridge::negativeReplayTime, caution,
                   [caution] { caution->ShowCaution(); });

  // The voice window: its engine commands leave through the main window's client, the engine's
  // replies arrive on the listener set's voice listener, the replay starts and stops it.
  TPlayVoice* voice = PlayVoice.get();
  voice->SetSender(&main.network());
  recorder->setOtherDatagramHandler([voice](const scriv::UdpDatagram& d) {
    if (d.localPort == scriv::kVoiceReplyPort) voice->LinkageWaveletUDPRead(d.payload);
  });
  QObject::connect(replayBridge.get(), &ReplayBridge::voiceStartRequested, voice,
                   [voice] { voice->Play2Click(); });
  QObject::connect(replayBridge.get(), &ReplayBridge::voiceStopRequested, voice,
                   [voice] { voice->StopClick(); });
  // The timeline view reads each load's play data; a click moves the replay.
  TViewData& view = *ViewData;
  TAnalyzeWnd& ana = *AnalyzeWnd;
  view.playData = [this] { return replay->snapshot(); };
  view.fixedLanes = [&ana]() -> std::optional<std::vector<scriv::timeline::Lane>> {
    auto members = ana.FixedMembers();
    if (!members) return std::nullopt;
    std::vector<scriv::timeline::Lane> lanes;
    for (auto& [ip, name] : *members) lanes.push_back({ip, name});
    return lanes;
  };
  view.seekReplay = [this](int playPos, const std::string&) { replay->SetPlayPos(playPos); };
  view.replayPlaying = [this] { return replay->playing(); };
  view.selectPairTime = [&ana](bool start, const std::string& t) { ana.SelectPairTime(start, t); };
  view.sendControl = [this, &play](const std::string& word) {
    if (link.master() && play.broadcastControl) play.broadcastControl(word);
  };
  QObject::connect(replayBridge.get(), &ReplayBridge::loadFinished, &view,
                   [&view] { view.RedrawAfterLoad(); });
  QObject::connect(replayBridge.get(), &ReplayBridge::timelineSynced, &view, [&view](double t) {
    if (view.PlaySync->isChecked()) view.ScrollToTime(t);
  });
  // The analysis window's chart clicks move the replay and the timeline view.
  ana.seekReplay = [this, &view](int seconds) {
    replay->SetPlayPos(seconds);
    view.ScrollToTime(seconds);
  };
  ana.replayPlaying = [this] { return replay->playing(); };
  ana.drawSpan = [&view](double t1, double t2, int row) { view.AddSpan(t1, t2, row); };
  ana.showStatistics = [this] { Scriv_Stat->ShowRestore(); };
  ana.showTimes = [this](const std::string& timeList, int seriesTag) {
    SelTimeWnd->ShowTimes(timeList, seriesTag);
  };

  // The link state: the main window's label shows the role, its box switches linking.
  auto showRole = [&main, this] {
    main.PrintMaster->setText(QString::fromUtf8(link.master() ? "マスター機" : "受信機"));
    main.PrintMaster->setAutoFillBackground(true);
    main.PrintMaster->setStyleSheet(link.master() ? "background-color: rgb(0,255,255);"
                                                  : "background-color: rgb(192,192,192);");
  };
  link.setChangeListener(showRole);
  showRole();
  QObject::connect(main.EnabledRun, &QCheckBox::toggled, &main,
                   [this](bool on) { link.setLinking(on); });
  linkWiring = std::make_unique<LinkWiring>(*this);
}

ScrivWindows::~ScrivWindows() {
  // A replay under way stops before the sockets and windows it reaches go.
  replay->Stop();
  replay->setSender(nullptr);
  linkWiring.reset();
  // The other windows go first; the main window last, as the first one created.
  Scriv_ErrWnd.reset();
  SelTimeWnd.reset();
  Scriv_Remo.reset();
  Scriv_Stat.reset();
  AnalyzeWnd.reset();
  Scriv_Cautoin.reset();
  RunMode.reset();
  FileProp.reset();
  if (recorder) recorder->setOtherDatagramHandler({});
  PlayVoice.reset();
  AdviceWindow.reset();
  Scriv_Export.reset();
  ScrivW.reset();
  RecOp.reset();
  ViewData.reset();
  Form2.reset();
  Scv_Mon.reset();
  Scv_Fwd.reset();
  TPlayWnd.reset();
  Form1.reset();
  link.setChangeListener({});
  replay.reset();  // its send thread ends before the bridge its hooks reach
  replayBridge.reset();
  // The recorder goes after the windows and before its bridge.
  recorderBridge->Attach(nullptr);
  recorder.reset();
  recorderBridge.reset();
  recorderVoice_.reset();
}
