#pragma once
// What the participation domain needs from the world: the datagram sender, the main
// window's text outputs, the local address table, the listener binder, and hooks into the
// windows that other parts of the program own. Hooks have no-op defaults.
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/datagram_sender.h"
#include "net/ports.h"

namespace scriv {

// What the main window's title names: no recording (cleared), a recording not saved yet, or
// the file it was saved to or loaded from.
struct RecordingName {
  enum class Kind { None, Untitled, File };
  Kind kind = Kind::None;
  std::string path;  // Kind::File only
  bool operator==(const RecordingName&) const = default;
};

// The main window's outputs: status line, log pane `SelectLog`, error list window, the name
// of the recording its title shows, gauge, and the notice that the member or monitor lists
// changed.
class MainSink {
 public:
  virtual ~MainSink() = default;
  virtual void setStatus(const std::string& text) = 0;
  virtual void appendLogPane(const std::string& line) = 0;
  virtual void clearLogPane() = 0;
  virtual void addErrorLine(const std::string& line) = 0;
  virtual void setRecordingName(const RecordingName& name) = 0;
  virtual void setGauge(int value) {}
  // Repaint and let pending window messages run.
  virtual void processEvents() {}
  // Waits, letting window messages run where the platform allows.
  virtual void waitMs(int ms) {}
  // Runs fn on this thread once ms milliseconds have passed, while this thread goes on with its
  // other work (datagrams, the stop request). A host without a timer waits and runs it at once.
  virtual void runLater(int ms, std::function<void()> fn) {
    waitMs(ms);
    fn();
  }
  virtual void listsChanged() {}
  virtual void controlsChanged() {}
};

struct LocalAddress {
  std::string address;  // dotted IPv4
  std::string mask;     // dotted IPv4
};

// The system's IPv4 address table and network parameters.
class AddressTable {
 public:
  virtual ~AddressTable() = default;
  virtual std::vector<LocalAddress> addresses() = 0;
  // The first DNS server; nullopt when the network parameters cannot be read.
  virtual std::optional<std::string> firstDnsServer() = 0;
};

// Opens and closes the listener set.
class ListenerBinder {
 public:
  virtual ~ListenerBinder() = default;
  virtual void closeAll() = 0;
  // Binds the listeners in order on address (those marked anyAddress on every local
  // address), calling beforeEach for each one first. Stops at the first failure and
  // returns its index; listeners bound before it stay open. nullopt when all are bound.
  class Progress {
   public:
    virtual ~Progress() = default;
    virtual void beforeBind(const ListenerBinding& listener) = 0;
  };
  virtual std::optional<std::size_t> bind(const std::string& address,
                                          const std::vector<ListenerBinding>& plan,
                                          Progress& progress) = 0;
};

enum class CaptureKind { None, RawSocket, Pcap };

// Direct capture (raw socket or packet capture).
class CaptureHooks {
 public:
  virtual ~CaptureHooks() = default;
  virtual CaptureKind running() const { return CaptureKind::None; }
  virtual void turnOff() {}  // stops the capture
  virtual void refreshCardList() {}
};

// The linked-instance control master role and its broadcast.
class LinkHooks {
 public:
  virtual ~LinkHooks() = default;
  virtual bool isMaster() const { return false; }
  virtual bool linkingEnabled() const { return false; }  // EnabledRun
  // Broadcasts one command word on the control port.
  virtual void broadcastControl(const std::string& word) {}
};

// The Replay window.
class ReplayHooks {
 public:
  virtual ~ReplayHooks() = default;
  virtual bool replaying() const { return false; }
  virtual bool hasUnsavedChanges() const { return false; }
  virtual void stop() {}        // stops the replay
  virtual void play() {}        // starts the replay
  virtual void resetState() {}  // unsaved and loaded-once flags, position bar, per-log state
  virtual void clearUnsavedChanges() {}
  virtual void setSpeedTo100() {}
  virtual void showAndReload() {}
  virtual void applyKumomoOptions() {
  }  // IgnoreAddGroup, VBroadcastEnabled on; EnabledRubi, EnabledColor off
};

// The voice playback window.
class VoiceHooks {
 public:
  virtual ~VoiceHooks() = default;
  virtual bool playWithData() const { return false; }
  virtual std::string fileName() const { return {}; }
  virtual bool useExternalEngine() const { return false; }  // UseDLL
  virtual std::string startPositionText() const { return {}; }
  virtual int speed() const { return 100; }
  virtual void applySelectionAndSpeed() {}
  virtual void startPlayback() {}
  virtual void stopPlayback() {}
};

// The recording options list and the remote-start window.
class RecordingOptionsHooks {
 public:
  virtual ~RecordingOptionsHooks() = default;
  // Rows of `RecComment`, each "key=value".
  virtual std::vector<std::string> rows() const {
    return {"記録コメント=", "シチュエーション=", "適用現場=", "音源のジャンル=", "派遣依頼No="};
  }
  virtual void showRemoteStart() {}
};

// The windows and services the domain reaches; every pointer may be left null, which
// stands for the default hooks above.
struct NetEnvironment {
  DatagramSender* sender = nullptr;
  MainSink* sink = nullptr;
  AddressTable* addresses = nullptr;
  ListenerBinder* binder = nullptr;
  CaptureHooks* capture = nullptr;
  LinkHooks* link = nullptr;
  ReplayHooks* replay = nullptr;
  VoiceHooks* voice = nullptr;
  RecordingOptionsHooks* recordingOptions = nullptr;
};

}  // namespace scriv
