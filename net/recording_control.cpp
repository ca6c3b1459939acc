// Recording control: record, stop, clear, save, load and open in the Replay window, the
// elapsed-time status and the memory gauge.
#include "net/recording_control.h"

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "scriv_version.h"
#include "core/capture_log.h"
#include "core/cap_file.h"

namespace scriv {
namespace {

constexpr const char* kUnsavedText = "前回の記録がファイルに保存されていません。\r\n続行しますか？";
constexpr const char* kUnsavedMasterSuffix = "\r\n\r\n※遠隔モードの子機も、この選択に従います。";

std::tm SystemLocalNow() {
  std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  return t;
}

std::string FileNamePart(const std::string& path) {
  return std::filesystem::path(path).filename().string();
}

std::string OrDash(const std::string& s) { return s.empty() ? "-" : s; }

}  // namespace

std::string RecordingStatusText(double elapsedSeconds) {
  long long s = elapsedSeconds > 0 ? static_cast<long long>(elapsedSeconds) : 0;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld", s / 3600, (s % 3600) / 60, s % 60);
  return std::string("【記録中】") + buf;
}

int GaugeValue(std::size_t lines) {
  double p = static_cast<double>(lines) * 100.0 / 65535.0 + 0.5;
  if (p >= 100.0) return 100;
  return static_cast<int>(p);
}

std::string FormatRecordDate(const std::tm& t) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d/%02d/%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1,
                t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
  return buf;
}

RecordingControl::RecordingControl(Participation& net, RecordingConfig config)
    : net_(net), config_(std::move(config)) {
  const NetEnvironment& env = net.environment();
  replay_ = env.replay ? env.replay : &NoReplay();
  voice_ = env.voice ? env.voice : &NoVoice();
  recordingOptions_ = env.recordingOptions ? env.recordingOptions : &DefaultRecordingOptions();
  link_ = env.link ? env.link : &NoLink();
  if (!config_.localNow) config_.localNow = SystemLocalNow;
  if (config_.productVersion.empty()) config_.productVersion = SCRIV_VERSION_TEXT;
  if (config_.fileVersion.empty()) config_.fileVersion = SCRIV_VERSION_TEXT;
}

void RecordingControl::ClearRecording() {
  if (currentFileName_ == kUntitled || replay_->hasUnsavedChanges()) {
    std::string text = kUnsavedText;
    if (link_->isMaster()) text += kUnsavedMasterSuffix;
    if (!net_.prompt().askYesNo("確認", text, PromptIcon::Question)) return;
  }
  net_.SendControl("go_Clear");
  CaptureLog& log = net_.log();
  log.invalidateTimeBase();
  net_.sink().setRecordingName({});
  log.clear();
  // A journal kept after a failed save is left in the folder for recovery: the data it
  // guarded are given up here.
  if (!log.recording()) ReleaseJournal();
  currentFileName_.clear();
  replay_->resetState();
  log.ResetTimeBase();
  net_.sink().setStatus("◆メモリをクリアしました。");
  net_.sink().clearLogPane();
}

void RecordingControl::StartRecording() {
  const bool directCapture = net_.directCapture() != CaptureKind::None;
  if (!directCapture && net_.communicationOff()) {
    if (!net_.prompt().askYesNo("記録確認", "通信ONになってませんが、続行しますか？",
                                PromptIcon::Question))
      return;
  }
  ClearRecording();
  if (!currentFileName_.empty()) return;

  MainSink& sink = net_.sink();
  replay_->setSpeedTo100();
  voice_->applySelectionAndSpeed();
  sink.processEvents();

  net_.SendControl("go_Rec");
  sink.setRecordingName({RecordingName::Kind::Untitled, {}});
  currentFileName_ = kUntitled;
  if (net_.options().onlyOwnInput && !directCapture) {
    net_.setOnlyOwnInput(false);
    sink.controlsChanged();
  }

  CaptureLog& log = net_.log();
  log.ResetTimeBase();
  StartJournal();
  elapsedStatusRunning_ = true;
  log.setRecording(true);
  sink.appendLogPane("USER:記録開始");
  sink.setStatus("◆記録を開始します。");
  sink.controlsChanged();
  if (voice_->playWithData()) voice_->startPlayback();
  log.ResetTimeBase();
  net_.JoinGroup();

  const std::string hdr = HeaderSource(net_.channelIndex());
  if (link_->linkingEnabled() && link_->isMaster()) {
    const bool withVoice = voice_->playWithData() && !voice_->fileName().empty();
    if (withVoice) net_.SendControl("go_Mem," + hdr + ",音声ファイル=" + voice_->fileName());
    net_.SendControl("go_Mem," + hdr + (withVoice ? ",再生有無=あり" : ",再生有無=なし"));
    if (!voice_->useExternalEngine())
      net_.SendControl("go_Mem," + hdr + ",音声開始位置=" + voice_->startPositionText());
  }

  for (const std::string& line : HeaderRecords()) net_.RecordDatagram(hdr, 2, line);
  if (net_.options().recPlayDualMode) replay_->play();
}

std::vector<std::string> RecordingControl::HeaderRecords() const {
  std::vector<std::string> h;
  h.push_back("記録日=" + FormatRecordDate(config_.localNow()));
  const CaptureKind capture = net_.directCapture();
  if (capture != CaptureKind::None) {
    h.push_back(net_.options().onlyOwnInput ? "一人入力モード=ON" : "一人入力モード=OFF");
    h.push_back(capture == CaptureKind::RawSocket ? "モード=直接計測(WinSock)"
                                                  : "モード=直接計測(WinPCap)");
  } else {
    h.push_back("一人入力モード=OFF");
    h.push_back("モード=参加記録");
  }
  for (const std::string& row : recordingOptions_->rows()) h.push_back(row);
  h.push_back(net_.allChannels() ? std::string("記録Ch=ALL Ch")
                                 : "記録Ch=" + std::to_string(net_.channelIndex() + 1) + " Ch");
  h.push_back(std::string("記録班=") + static_cast<char>('A' + net_.groupIndex()) + " 班");
  h.push_back("音声ファイル=" + voice_->fileName());
  h.push_back(voice_->playWithData() && voice_->fileName() != kUntitledVoiceFile ? "再生有無=あり"
                                                                                 : "再生有無=なし");
  h.push_back("音声開始位置=" + voice_->startPositionText());
  h.push_back("音声再生速度=" + std::to_string(voice_->speed()));
  h.push_back("Scrivlogバージョン=" + OrDash(config_.productVersion) + "(" +
              OrDash(config_.fileVersion) + ")");
  if (net_.options().recPlayDualMode) {
    h.push_back("記録・再生併用=はい");
    h.push_back("記録・再生データ=" + currentFileName_);
  } else {
    h.push_back("記録・再生併用=いいえ");
  }
  return h;
}

void RecordingControl::StopRecording() {
  if (replay_->replaying()) replay_->stop();
  CaptureLog& log = net_.log();
  if (log.recording()) {
    net_.SendControl("go_Stop");
    log.setRecording(false);
    log.setJournal(nullptr);
    if (journal_) journal_->Flush();
    elapsedStatusRunning_ = false;
    net_.sink().controlsChanged();
    if (voice_->playWithData()) voice_->stopPlayback();
    if (config_.autoSaveAtStop) {
      saveDialogFileName_ = AutoSaveFileName(config_.dataFolder, config_.localNow());
      SaveRecording(false);
    }
  }
  net_.sink().setStatus("◆停止しました。");
}

void RecordingControl::SaveRecording(bool withDialog) {
  if (withDialog) {
    std::optional<std::string> chosen =
        net_.prompt().chooseSaveFile("", kCapFilter, saveDialogFileName_);
    if (!chosen) return;
    saveDialogFileName_ = *chosen;
  }
  const std::string path = ForceCapExtension(saveDialogFileName_);
  net_.SendControl("go_Save2," + FileNamePart(path));
  try {
    SaveCapFile(net_.log().lines(), path);
  } catch (const std::exception& e) {
    std::string text = std::string("ファイルを保存できませんでした。\r\n") + e.what();
    if (journal_ && !journal_->failed())
      text += "\r\n記録は次のファイルに残っています。\r\n" + journal_->path();
    net_.prompt().message("エラー", text, PromptIcon::Error);
    return;
  }
  // The recording is on disk now; its journal has done its work.
  if (journal_ && !net_.log().recording()) {
    journal_->Remove();
    journal_.reset();
  }
  if (withDialog) {
    net_.sink().setRecordingName({RecordingName::Kind::File, path});
    currentFileName_ = path;
    replay_->clearUnsavedChanges();
  }
}

void RecordingControl::StartJournal() {
  ReleaseJournal();
  if (!config_.journal) return;
  try {
    journal_ = CrashJournal::Create(config_.dataFolder, config_.localNow());
    net_.log().setJournal(journal_.get());
  } catch (const FileError& e) {
    // The recording runs all the same; only its protection against a crash is missing.
    net_.sink().addErrorLine(e.what());
  }
}

void RecordingControl::ReleaseJournal() {
  net_.log().setJournal(nullptr);
  journal_.reset();
}

void RecordingControl::OfferJournalRecovery() {
  for (const OrphanedJournal& j : FindOrphanedJournals(config_.dataFolder)) {
    std::tm t{};
    localtime_r(&j.modified, &t);
    const std::string text = "前回、記録中に終了した記録が見つかりました。\r\n（" +
                             FormatRecordDate(t) + " まで、" + std::to_string(j.records) +
                             " 行）\r\n\r\nファイルに保存しますか？\r\n（「いいえ」を選ぶと、次回の"
                             "起動時にもう一度確認します）";
    if (!net_.prompt().askYesNo("確認", text, PromptIcon::Question)) continue;
    try {
      const std::string path = RecoverJournal(j.path, RecoveredFileName(config_.dataFolder, j));
      net_.prompt().message("補足", "記録をファイルに保存しました。\r\n" + path,
                            PromptIcon::Information);
    } catch (const std::exception& e) {
      net_.prompt().message("エラー",
                            std::string("ファイルを保存できませんでした。\r\n") + e.what(),
                            PromptIcon::Error);
    }
  }
}

void RecordingControl::LoadRecording(bool withDialog) {
  if (withDialog) {
    std::optional<std::string> chosen =
        net_.prompt().chooseOpenFile("", kOpenFilter, openDialogFileName_);
    if (!chosen) return;
    openDialogFileName_ = *chosen;
  }
  ClearRecording();
  if (!currentFileName_.empty()) return;
  const std::string path = openDialogFileName_;
  net_.SendControl("go_Open2," + ForceCapExtension(FileNamePart(path)));
  CaptureLog& log = net_.log();
  ReadReport report;
  try {
    log.replace(LoadLogFile(path, report));
  } catch (const NotARecordingError& e) {
    // A picture, random bytes, an empty file: nothing of it is taken.
    log.clear();
    net_.sink().setStatus(std::string("◆読み込みを中止しました：") + e.what());
    net_.prompt().message("エラー", std::string("読み込みを中止しました。\r\n") + e.what(),
                          PromptIcon::Error);
    return;
  } catch (const std::exception& e) {
    log.clear();
    net_.prompt().message("エラー", std::string("ファイルを読み込めませんでした。\r\n") + e.what(),
                          PromptIcon::Error);
    return;
  }
  // What was left out or replaced is told with the counts of the read.
  net_.sink().setStatus(report.clean() ? std::string("◆データをメモリに読み込みました。")
                                       : "◆データをメモリに読み込みました。（" +
                                             DescribeReadReport(report) + "）");
  net_.sink().setRecordingName({RecordingName::Kind::File, path});
  currentFileName_ = path;
}

void RecordingControl::OpenInReplay() {
  net_.SendControl("go_PlayW");
  net_.log().ResetTimeBase();
  StopRecording();
  replay_->showAndReload();
}

void RecordingControl::UpdateElapsedStatus() {
  net_.sink().setStatus(RecordingStatusText(net_.log().ElapsedSeconds()));
}

void RecordingControl::UpdateMemoryGauge() {
  const int p = GaugeValue(net_.log().size());
  if (p == gauge_) return;
  gauge_ = p;
  net_.sink().setGauge(p);
}

}  // namespace scriv
