#pragma once
// The participation recorder, assembled once for the main window and for scrivlog-cli: the UDP
// network, the arrival clock, the capture log, participation, recording control and, when its
// owner asks for it, direct capture. What only the owner knows is injected: the prompt, the
// main window's outputs (MainSink), the Replay window, the voice playback, and the hand-over of
// the capture threads' events to the owner's thread. The owner runs the loop that hands the
// listener set's datagrams in (DispatchDatagrams).
//
// Standard C++ only; everything runs on the owner's thread, except the capture threads, whose
// results reach it through DirectCaptureOutputs::wake and DirectCaptureSession::Drain.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/capture_log.h"
#include "core/prompt.h"
#include "net/net_env.h"
#include "net/participation.h"
#include "net/recording_control.h"
#include "net/udp_network.h"
#include "session/direct_capture_session.h"

namespace scriv {

// The recorder's collaborators. Null pointers stand for the domain's defaults.
struct RecorderServices {
  MainSink* sink = nullptr;
  ReplayHooks* replay = nullptr;
  // Null: the session's own voice state (the play-with-data choice, setPlayVoiceWithData).
  VoiceHooks* voice = nullptr;
  LinkHooks* link = nullptr;
  RecordingOptionsHooks* recordingOptions = nullptr;
  // Set: the session runs direct capture with these outputs and hooks (an unset isMaster
  // asks the link, an unset sendControl sends through participation).
  std::optional<DirectCaptureOutputs> directCapture;
  DirectCaptureHooks directCaptureHooks;
  // A record's elapsed time came out negative (the clock was set back).
  std::function<void()> negativeTime;
};

class RecorderSession {
 public:
  RecorderSession(Prompt& prompt, RecorderServices services, RecordingConfig config);
  ~RecorderSession();
  RecorderSession(const RecorderSession&) = delete;
  RecorderSession& operator=(const RecorderSession&) = delete;

  UdpNetwork& network() { return udp_; }
  CaptureLog& log() { return log_; }
  const CaptureLog& log() const { return log_; }
  Participation& participation() { return *net_; }
  const Participation& participation() const { return *net_; }
  RecordingControl& recording() { return *rec_; }
  const RecordingControl& recording() const { return *rec_; }
  // Null unless the services asked for direct capture.
  DirectCaptureSession* directCapture() { return capture_.get(); }
  const DirectCaptureSession* directCapture() const { return capture_.get(); }

  // Hands at most `max` waiting datagrams of the listener set to participation, in arrival
  // order; returns how many. When the capture log could not be kept on disk any more, says so
  // once on the main window's error lines (the log then grows in memory; nothing is lost).
  std::size_t DispatchDatagrams(std::size_t max = UdpNetwork::kDispatchChunk);
  // Hands on what waits now, in chunks; datagrams arriving meanwhile wait for the next call.
  std::size_t DispatchWaiting();
  // The datagrams of the listeners participation does not take go to both handlers below, each
  // of which picks its own port; without either they are dropped.
  // The voice window's reply listener.
  void setOtherDatagramHandler(UdpNetwork::OtherHandler handler) { other_ = std::move(handler); }
  // The control port of linked operation.
  void setControlHandler(UdpNetwork::OtherHandler handler) { control_ = std::move(handler); }

  // ---- State the windows read ----
  // The address list's selected entry: its index (-1: none) and text.
  int addressIndex() const { return net_->addressIndex(); }
  std::string addressText() const { return net_->addressText(); }
  int workChannelIndex() const { return net_->channelIndex(); }
  int workGroupIndex() const { return net_->groupIndex(); }
  bool recPlayDualMode() const { return net_->options().recPlayDualMode; }
  // "", "名称未設定" or a path.
  const std::string& currentFileName() const { return rec_->currentFileName(); }

  // The voice window's choice to play the voice file with the recording and the replay.
  void setPlayVoiceWithData(bool on);
  bool playVoiceWithData() const;

  // The participant list as the main window shows it: participation's members, or, once
  // after ShowLoadedMembers, the members of the file the Replay window loaded (until the
  // list is refreshed again).
  void ShowLoadedMembers(std::vector<std::string> members);
  // What the list shows from now on (the list's refresh calls it; a loaded list is taken).
  const std::vector<std::string>& RefreshShownMembers();
  const std::vector<std::string>& shownMembers() const { return shownMembers_; }

 private:
  class OwnVoice;

  UdpNetwork udp_;
  ArrivalTimeSource clock_{udp_};
  CaptureLog log_{clock_};
  std::unique_ptr<OwnVoice> voice_;
  std::unique_ptr<DirectCaptureSession> capture_;
  std::unique_ptr<Participation> net_;
  std::unique_ptr<RecordingControl> rec_;
  UdpNetwork::OtherHandler control_;
  std::optional<std::vector<std::string>> loadedMembers_;
  std::vector<std::string> shownMembers_;
  UdpNetwork::OtherHandler other_;
  bool spillReported_ = false;
  void CheckSpill();
  // Hands a datagram to both handlers above.
  UdpNetwork::OtherHandler routeOther_ = [this](const UdpDatagram& d) {
    if (control_) control_(d);
    if (other_) other_(d);
  };
};

}  // namespace scriv
