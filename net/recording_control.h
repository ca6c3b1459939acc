#pragma once
// Recording control: clear, record, stop, save, load and open in the Replay window,
// the header records written at record start, the automatic save at stop, the elapsed-time
// status and the memory gauge, and the current file name.
#include <cstddef>
#include <ctime>
#include <functional>
#include <memory>
#include <string>

#include "core/crash_journal.h"

#include "net/participation.h"

namespace scriv {

inline constexpr const char* kCapFilter = "Scrivlog2 ログ(*.cap)|*.cap";
inline constexpr const char* kOpenFilter =
    "Scrivlog2 ログ(*.cap)|*.cap|Scrivlog1 ログ(*.log)|*.log";

// "【記録中】hh:mm:ss" for whole seconds of the elapsed time; hours do not wrap.
std::string RecordingStatusText(double elapsedSeconds);
// lines * 100 / 65535 rounded, at most 100.
int GaugeValue(std::size_t lines);
// "yyyy/mm/dd hh:mm:ss".
std::string FormatRecordDate(const std::tm& t);

struct RecordingConfig {
  std::string dataFolder = ".";
  std::function<std::tm()> localNow;  // local time; defaults to the system clock
  std::string productVersion;         // defaults to the build's version
  std::string fileVersion;            // defaults to the build's version
  // The automatic save at stop. scrivlog-cli turns it off: it saves to the file it was given.
  bool autoSaveAtStop = true;
  // A crash journal in the data folder while a recording runs, removed once it is saved.
  bool journal = false;
};

class RecordingControl {
 public:
  RecordingControl(Participation& net, RecordingConfig config);

  // Empties the capture log (asking first when it holds an unsaved recording).
  void ClearRecording();
  // Clears, writes the header records and joins the group; recording runs until stopped.
  void StartRecording();
  // Ends the recording (and a replay under way); saves it under the automatic name when the
  // configuration says so.
  void StopRecording();
  // withDialog: asks for the file; without, saves to saveFileName() as the automatic save and
  // the linked receiver do.
  void SaveRecording(bool withDialog);
  // withDialog: asks for the file; without, loads openFileName().
  void LoadRecording(bool withDialog);
  // Stops and shows the capture log in the Replay window.
  void OpenInReplay();
  // The status line's "【記録中】hh:mm:ss" while recording (once a second).
  void UpdateElapsedStatus();
  // The memory gauge from the capture log's size, when it changed.
  void UpdateMemoryGauge();

  // Asks, for each journal in the data folder left by a recording whose process died, whether
  // to save it as a .cap file there (the automatic name of its last record's time).
  void OfferJournalRecovery();
  // The journal of the current recording, or of a stopped one not saved yet; nullptr if none.
  const CrashJournal* journal() const { return journal_.get(); }

  // The header records of a new recording, in order (payloads of source "0.0.0." + c, port 2).
  std::vector<std::string> HeaderRecords() const;

  // "", "名称未設定" or a path.
  const std::string& currentFileName() const { return currentFileName_; }
  // Sets the current file name without saving (a receiver following its master's file).
  void setCurrentFileName(std::string name) { currentFileName_ = std::move(name); }
  // The file a save without dialog writes, and the one a load without dialog reads; the
  // dialogs start from them and keep what was chosen.
  const std::string& saveFileName() const { return saveDialogFileName_; }
  void setSaveFileName(std::string path) { saveDialogFileName_ = std::move(path); }
  const std::string& openFileName() const { return openDialogFileName_; }
  void setOpenFileName(std::string path) { openDialogFileName_ = std::move(path); }
  // Whether UpdateElapsedStatus is due once a second (while recording).
  bool elapsedStatusRunning() const { return elapsedStatusRunning_; }
  int gauge() const { return gauge_; }

 private:
  Participation& net_;
  RecordingConfig config_;
  ReplayHooks* replay_;
  VoiceHooks* voice_;
  RecordingOptionsHooks* recordingOptions_;
  LinkHooks* link_;

  void StartJournal();
  void ReleaseJournal();

  std::unique_ptr<CrashJournal> journal_;
  std::string currentFileName_;
  std::string saveDialogFileName_ = kUntitled;
  std::string openDialogFileName_;
  bool elapsedStatusRunning_ = false;
  int gauge_ = 0;
};

}  // namespace scriv
