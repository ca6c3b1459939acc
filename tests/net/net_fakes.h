#pragma once
// Fakes of the participation domain's world: sink, address table, binder and hooks, and a
// fixture that wires them with the shared clock, sender and prompt.
#include <deque>
#include <functional>
#include <utility>
#include <optional>
#include <string>
#include <vector>

#include "core/capture_log.h"
#include "core/codec.h"
#include "net/net_env.h"
#include "net/participation.h"
#include "tests/support/fake_clock.h"
#include "tests/support/recording_sender.h"
#include "tests/support/scripted_prompt.h"

namespace scriv::test {

// What the participation tests compare of a sent datagram.
struct Sent {
  std::string text;  // decoded back to UTF-8
  std::string address;
  int port;
  bool broadcast;
  int from;
  bool operator==(const Sent&) const = default;
};
inline Sent Heard(const Datagram& d) { return {d.text, d.address, d.port, d.broadcast, d.from}; }

class FakeSink : public MainSink {
 public:
  void setStatus(const std::string& t) override { statuses.push_back(t); }
  void appendLogPane(const std::string& l) override { logPane.push_back(l); }
  void clearLogPane() override { logPane.clear(); }
  void addErrorLine(const std::string& l) override { errors.push_back(l); }
  void setRecordingName(const RecordingName& n) override { name = n; }
  void setGauge(int v) override { gauges.push_back(v); }
  // With deferLater, work asked for later waits in `later` (with its delay) until RunLater.
  void runLater(int ms, std::function<void()> fn) override {
    if (!deferLater) return MainSink::runLater(ms, std::move(fn));
    later.emplace_back(ms, std::move(fn));
  }
  void RunLater() {
    auto due = std::move(later);
    later.clear();
    for (auto& [ms, fn] : due) fn();
  }
  std::string status() const { return statuses.empty() ? "" : statuses.back(); }
  bool deferLater = false;
  std::vector<std::pair<int, std::function<void()>>> later;
  std::vector<std::string> statuses, logPane, errors;
  std::vector<int> gauges;
  std::optional<RecordingName> name;  // the last name reported, if any
};

class FakeAddresses : public AddressTable {
 public:
  std::vector<LocalAddress> addresses() override { return table; }
  std::optional<std::string> firstDnsServer() override { return dns; }
  std::vector<LocalAddress> table{{"192.168.0.20", "255.255.255.0"}};
  std::optional<std::string> dns = "192.168.0.1";
};

class FakeBinder : public ListenerBinder {
 public:
  void closeAll() override {
    ++closes;
    bound.clear();
  }
  std::optional<std::size_t> bind(const std::string& address,
                                  const std::vector<ListenerBinding>& plan,
                                  Progress& progress) override {
    lastAddress = address;
    for (std::size_t i = 0; i < plan.size(); ++i) {
      progress.beforeBind(plan[i]);
      if (plan[i].port == failPort) return i;
      bound.push_back(plan[i]);
    }
    return std::nullopt;
  }
  int closes = 0;
  int failPort = -1;
  std::string lastAddress;
  std::vector<ListenerBinding> bound;
};

class FakeCapture : public CaptureHooks {
 public:
  CaptureKind running() const override { return mode; }
  void turnOff() override { ++offs; }
  CaptureKind mode = CaptureKind::None;
  int offs = 0;
};

class FakeLink : public LinkHooks {
 public:
  bool isMaster() const override { return master; }
  bool linkingEnabled() const override { return enabledRun; }
  void broadcastControl(const std::string& w) override { words.push_back(w); }
  bool master = false, enabledRun = false;
  std::vector<std::string> words;
};

class FakeReplay : public ReplayHooks {
 public:
  bool replaying() const override { return isReplaying; }
  bool hasUnsavedChanges() const override { return unsaved; }
  void stop() override {
    calls.push_back("stop");
    isReplaying = false;
  }
  void play() override { calls.push_back("play"); }
  void resetState() override { calls.push_back("reset"); }
  void clearUnsavedChanges() override { unsaved = false; }
  void showAndReload() override { calls.push_back("show"); }
  bool isReplaying = false, unsaved = false;
  std::vector<std::string> calls;
};

class FakeVoice : public VoiceHooks {
 public:
  bool playWithData() const override { return withData; }
  std::string fileName() const override { return file; }
  std::string startPositionText() const override { return startPos; }
  bool withData = false;
  std::string file, startPos = "0";
};

// A participation domain wired to the fakes, bound to 192.168.0.20 on "1 CH", group A. The
// tests script the prompt; the fuzz target, which has nobody to answer, records it.
template <class PromptT>
struct BasicNetFixture {
  FakeClock clock;
  CaptureLog log{clock};
  PromptT prompt;
  RecordingSender sender{clock};
  FakeSink sink;
  FakeAddresses addresses;
  FakeBinder binder;
  FakeCapture capture;
  FakeLink link;
  FakeReplay replay;
  FakeVoice voice;
  std::vector<std::string> readingCalls;
  Participation net{log, prompt, env(), [this](std::string_view t) {
                      readingCalls.emplace_back(t);
                      return reading(t);
                    }};
  std::function<std::string(std::string_view)> reading = [](std::string_view t) {
    return std::string(t);
  };

  NetEnvironment env() {
    NetEnvironment e;
    e.sender = &sender;
    e.sink = &sink;
    e.addresses = &addresses;
    e.binder = &binder;
    e.capture = &capture;
    e.link = &link;
    e.replay = &replay;
    e.voice = &voice;
    return e;
  }
  // Selects 192.168.0.20 and binds; clears what the binding sent.
  void bind(int channel = 0, int group = 0) {
    net.setReady(true);
    net.AddressesChanged({"192.168.0.20"});
    net.setChannelIndex(channel);
    net.setGroupIndex(group);
    net.SelectAddressEntry(1);
    sender.sent.clear();
    sink.errors.clear();
  }
  void startRecording() {
    log.ResetTimeBase();
    log.setRecording(true);
  }
};

using NetFixture = BasicNetFixture<ScriptedPrompt>;

}  // namespace scriv::test
