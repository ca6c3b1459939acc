#pragma once
// All windows of the program. They are created once, in a fixed order, live until exit and
// are only shown and hidden.
#include <memory>

#include "adapters/app_paths.h"
#include "adapters/settings_table.h"
#include "core/prompt.h"
#include "replay/play_data.h"
#include "session/link_state.h"

namespace scriv {
class RecorderBridge;
class RecorderSession;
class ReplayBridge;
class ReplayHooks;
class VoiceHooks;
class ReplaySession;
}  // namespace scriv

class TForm1;
class TTPlayWnd;
class TScv_Fwd;
class TScv_Mon;
class TForm2;
class TViewData;
class TRecOp;
class TScrivW;
class TScriv_Export;
class TAdviceWindow;
class TPlayVoice;
class TFileProp;
class TRunMode;
class TScriv_Cautoin;
class TAnalyzeWnd;
class TScriv_Stat;
class TScriv_Remo;
class TSelTimeWnd;
class TScriv_ErrWnd;
class LinkWiring;

class ScrivWindows {
 public:
  ScrivWindows(scriv::Prompt& prompt, scriv::AppPaths paths);
  ~ScrivWindows();
  ScrivWindows(const ScrivWindows&) = delete;
  ScrivWindows& operator=(const ScrivWindows&) = delete;

  scriv::Prompt& prompt;
  const scriv::AppPaths paths;

  // The sessions, created before the windows and gone after them. Each bridge turns its
  // session's outputs into signals and outlives it.
  // The master role and the linking switch; the main window's PrintMaster shows them.
  scriv::LinkState link;
  std::unique_ptr<scriv::RecorderBridge> recorderBridge;
  std::unique_ptr<scriv::RecorderSession> recorder;
  std::unique_ptr<scriv::ReplaySession> replay;
  std::unique_ptr<scriv::ReplayBridge> replayBridge;

  // In the order of creation; the first is the main window.
  std::unique_ptr<TForm1> Form1;
  std::unique_ptr<TTPlayWnd> TPlayWnd;
  std::unique_ptr<TScv_Fwd> Scv_Fwd;
  std::unique_ptr<TScv_Mon> Scv_Mon;
  std::unique_ptr<TForm2> Form2;
  std::unique_ptr<TViewData> ViewData;
  std::unique_ptr<TRecOp> RecOp;
  std::unique_ptr<TScrivW> ScrivW;
  std::unique_ptr<TScriv_Export> Scriv_Export;
  std::unique_ptr<TAdviceWindow> AdviceWindow;
  std::unique_ptr<TPlayVoice> PlayVoice;
  std::unique_ptr<TFileProp> FileProp;
  std::unique_ptr<TRunMode> RunMode;
  std::unique_ptr<TScriv_Cautoin> Scriv_Cautoin;
  std::unique_ptr<TAnalyzeWnd> AnalyzeWnd;
  std::unique_ptr<TScriv_Stat> Scriv_Stat;
  std::unique_ptr<TScriv_Remo> Scriv_Remo;
  std::unique_ptr<TSelTimeWnd> SelTimeWnd;
  std::unique_ptr<TScriv_ErrWnd> Scriv_ErrWnd;
  // The linked receiver and the master's broadcast (ui/Scriv_link.cpp), once every window exists.
  std::unique_ptr<LinkWiring> linkWiring;

  // The keys of Scrivlog.ini bound to the controls, in the file's order.
  const scriv::SettingsTable& settings() const { return settings_; }

 private:
  // Creates the recorder session and its bridge.
  void BuildRecorder();
  // Connects the windows that reach each other once all of them exist.
  void ConnectWindows();
  // Recording control's view of the Replay window (it is created after the recorder).
  std::unique_ptr<scriv::ReplayHooks> recorderReplay_;
  // Recording control's view of the voice window (created after the recorder as well).
  std::unique_ptr<scriv::VoiceHooks> recorderVoice_;
  // Recording control's view of the recording options window (created after the recorder).
  std::unique_ptr<scriv::RecordingOptionsHooks> recorderOptions_;
  scriv::SettingsTable settings_;
};

// Binds every key of Scrivlog.ini to its window's control (Scriv_settings.cpp).
scriv::SettingsTable BuildSettingsTable(ScrivWindows& w);
