#include "session/recorder_session.h"

#include <algorithm>

namespace scriv {

// The voice hooks of a session whose owner has no voice window of its own: the play-with-data
// choice, the rest as the defaults.
class RecorderSession::OwnVoice : public VoiceHooks {
 public:
  bool playWithData() const override { return playWithData_; }
  bool playWithData_ = false;
};

RecorderSession::RecorderSession(Prompt& prompt, RecorderServices services, RecordingConfig config)
    : voice_(std::make_unique<OwnVoice>()) {
  log_.onNegativeTime = std::move(services.negativeTime);
  // A recorder that keeps a journal in its data folder keeps its capture log's text there too,
  // so that its memory does not grow with the recording.
  if (config.journal) log_.spillTo(config.dataFolder);
  if (services.directCapture) {
    DirectCaptureHooks hooks = std::move(services.directCaptureHooks);
    // The master role is the link's (none: never master, no control word).
    if (!hooks.isMaster)
      hooks.isMaster = [link = services.link] { return link && link->isMaster(); };
    if (!hooks.sendControl)
      hooks.sendControl = [this](const std::string& word) {
        if (net_) net_->SendControl(word);
      };
    capture_ = std::make_unique<DirectCaptureSession>(prompt, std::move(*services.directCapture),
                                                      std::move(hooks));
  }
  NetEnvironment env;
  env.sender = &udp_;
  env.sink = services.sink;
  env.addresses = &udp_;
  env.binder = &udp_;
  env.capture = capture_.get();
  env.link = services.link;
  env.replay = services.replay;
  env.voice = services.voice ? services.voice : voice_.get();
  env.recordingOptions = services.recordingOptions;
  net_ = std::make_unique<Participation>(log_, prompt, env);
  if (capture_) capture_->Attach(net_.get());
  rec_ = std::make_unique<RecordingControl>(*net_, std::move(config));
}

RecorderSession::~RecorderSession() {
  // The capture threads end before the participation they hand their datagrams to.
  if (capture_) capture_->Attach(nullptr);
  capture_.reset();
}

std::size_t RecorderSession::DispatchDatagrams(std::size_t max) {
  const std::size_t n = udp_.Dispatch(*net_, routeOther_, max);
  CheckSpill();
  return n;
}

void RecorderSession::CheckSpill() {
  const std::string& error = log_.lines().spillError();
  if (error.empty()) {
    spillReported_ = false;  // a new recording tries again, and says so again if it fails
    return;
  }
  if (spillReported_) return;
  spillReported_ = true;
  net_->sink().addErrorLine("※記録をディスクに退避できないため、以後はメモリに保持します。" +
                            error);
}

std::size_t RecorderSession::DispatchWaiting() {
  std::size_t handled = 0;
  for (std::size_t left = udp_.listeners().queued(); left > 0;) {
    const std::size_t n = udp_.Dispatch(*net_, routeOther_, left);
    if (n == 0) break;
    handled += n;
    left -= std::min(left, n);
  }
  CheckSpill();
  return handled;
}

void RecorderSession::setPlayVoiceWithData(bool on) { voice_->playWithData_ = on; }
bool RecorderSession::playVoiceWithData() const { return voice_->playWithData_; }

void RecorderSession::ShowLoadedMembers(std::vector<std::string> members) {
  loadedMembers_ = std::move(members);
}

const std::vector<std::string>& RecorderSession::RefreshShownMembers() {
  if (loadedMembers_) {
    shownMembers_ = std::move(*loadedMembers_);
    loadedMembers_.reset();
  } else {
    shownMembers_ = net_->joinList();
  }
  return shownMembers_;
}

}  // namespace scriv
