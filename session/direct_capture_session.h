#pragma once
// Direct capture as the desktop program and scrivlog-cli run it: the raw and packet-library
// captures, the start and stop operations, the hand-over of what the capture threads keep to
// the main thread, and the capture hooks the participation domain reads. RecorderSession owns
// one when its owner asks for direct capture.
//
// The capture threads never touch the capture log or a window. Each kept datagram and each
// status text goes into one queue, in arrival order; the queue calls `wake` (from any thread)
// when it stops being empty, and the owner drains it on the main thread, where datagrams go
// to `Participation::RecordDatagram` and status texts to the status line. Texts produced on
// the main thread itself are delivered at once, after whatever was queued before them.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "capture/direct_capture.h"
#include "capture/filter.h"
#include "capture/helper_protocol.h"
#include "capture/pcap_capture.h"
#include "capture/raw_capture.h"
#include "core/prompt.h"
#include "net/net_env.h"
#include "net/participation.h"
#include "session/capture_helper_client.h"

namespace scriv {

// The ordered hand-over from the capture threads to the main thread.
class CaptureEventQueue : public DatagramSink, public StatusSink {
 public:
  using DatagramFn = std::function<void(const std::string&, int, const std::string&)>;
  using StatusFn = std::function<void(const std::string&)>;
  using WakeFn = std::function<void()>;
  using LostFn = std::function<void(std::uint64_t)>;

  // Constructed on the main thread: that thread drains and gets main-thread texts at once.
  CaptureEventQueue(DatagramFn datagram, StatusFn status, WakeFn wake, LostFn lost = {});

  void onDatagram(const std::string& source, int port, const std::string& text) override {
    push(Event{Kind::Datagram, source, port, text});
  }
  void status(const std::string& text) override { push(Event{Kind::Status, {}, 0, text}); }
  void lost(std::uint64_t packets) override {
    push(Event{Kind::Lost, {}, 0, {}, packets});
  }

  // Delivers the events queued when it is called, in order; main thread only. Events queued
  // meanwhile wait for the next call (the wake function has been called for them), so a flood
  // never keeps the main thread here. Returns the number delivered.
  std::size_t Drain();

  std::size_t pending() const {
    std::lock_guard lock(mutex_);
    return events_.size();
  }

 private:
  enum class Kind { Datagram, Status, Lost };
  struct Event {
    Kind kind = Kind::Datagram;
    std::string source;
    int port = 0;
    std::string text;
    std::uint64_t lost = 0;
  };

  void deliver(const Event& e);
  void push(Event e);

  const std::thread::id owner_;
  DatagramFn datagram_;
  StatusFn status_;
  WakeFn wake_;
  LostFn lost_;
  mutable std::mutex mutex_;
  std::deque<Event> events_;
  bool draining_ = false;  // main thread only
};

// What the owner of a DirectCaptureSession supplies. Unset functions are skipped.
struct DirectCaptureOutputs {
  std::function<void(const std::string&)> status;     // the status line
  std::function<void(const std::string&)> errorLine;  // the error list
  std::function<void()> wake;                         // any thread: call Drain() on the main thread
  std::function<void()> cardsChanged;                 // the card list was refilled
};

// Error boxes of the captures, with the line that says how to grant the capture privilege
// added while the capturing process lacks it.
class CaptureGrantPrompt : public Prompt {
 public:
  CaptureGrantPrompt(Prompt& prompt, std::function<std::string()> grantLine)
      : prompt_(prompt), grantLine_(std::move(grantLine)) {}
  bool askYesNo(const std::string& c, const std::string& t, PromptIcon i, bool d) override {
    return prompt_.askYesNo(c, t, i, d);
  }
  void message(const std::string& caption, const std::string& text, PromptIcon icon) override;
  std::optional<std::string> chooseOpenFile(const std::string& c, const std::string& f,
                                            const std::string& p) override {
    return prompt_.chooseOpenFile(c, f, p);
  }
  std::optional<std::string> chooseSaveFile(const std::string& c, const std::string& f,
                                            const std::string& p) override {
    return prompt_.chooseSaveFile(c, f, p);
  }
  std::optional<std::string> chooseFolder(const std::string& c, const std::string& p) override {
    return prompt_.chooseFolder(c, p);
  }
  std::optional<std::string> input(const std::string& c, const std::string& l,
                                   const std::string& i) override {
    return prompt_.input(c, l, i);
  }
  std::optional<int> chooseColor(int initial) override { return prompt_.chooseColor(initial); }
  std::optional<Font> chooseFont(const Font& initial) override {
    return prompt_.chooseFont(initial);
  }

 private:
  Prompt& prompt_;
  std::function<std::string()> grantLine_;  // empty: the privilege is there
};

// The captures, the start and stop operations and the participation domain's capture hooks.
// Create it before the Participation that names it in its NetEnvironment, then Attach it.
//
// On Linux a process without the capture privilege captures through the capture helper
// (scrivlog-capture-helper, which alone holds it): the same operations run there, and what they
// report (kept datagrams, status texts, message boxes, the card's address) comes back in order
// and is handed on here as the in-process capture hands it on. A process that has the privilege
// captures itself; SCRIVLOG_CAPTURE_HELPER names a helper to use in any case.
class DirectCaptureSession : public CaptureHooks {
 public:
  DirectCaptureSession(Prompt& prompt, DirectCaptureOutputs outputs, DirectCaptureHooks hooks = {});
  ~DirectCaptureSession() override;
  DirectCaptureSession(const DirectCaptureSession&) = delete;
  DirectCaptureSession& operator=(const DirectCaptureSession&) = delete;

  // Where kept datagrams go; nullptr drops them.
  void Attach(Participation* participation) { net_ = participation; }

  // The filter settings the capture threads read; main thread.
  void UpdateSettings(const CaptureSettings& s);
  CaptureSettings settings() const { return settings_.get(); }

  // Drains what the capture threads (or the helper) kept; main thread.
  std::size_t Drain();

  // Starts the chosen capture on the chosen card or device; a capture that runs goes on.
  void StartCapture();
  // Stops the capture; everything kept before the threads ended reaches intake.
  void StopCapture();
  // The raw-socket variant, its card list refreshed.
  void UseRawSocket();
  // The packet-library variant, its device list searched.
  void UsePacketLibrary();

  // The card list (LanIFList) and the device list (ListBox1), wherever the capture runs.
  std::vector<std::string> cardEntries() const;
  const std::vector<CaptureCard>& cards() const;
  int selectedCard() const;
  void selectCard(int index);
  std::vector<std::string> deviceEntries() const;
  const std::vector<PcapDevice>& devices() const;
  int selectedDevice() const;
  void selectDevice(int index);
  bool rawRunning() const { return running() == CaptureKind::RawSocket; }
  bool pcapRunning() const { return running() == CaptureKind::Pcap; }
  // The helper program the capture runs in; empty when it runs in this process.
  const std::string& helperProgram() const { return helperProgram_; }
  // Packets the kernel or the packet library dropped before the capture could read them, in
  // this session's captures so far (as reported up to the last drain; the drop notice was shown
  // each time the count grew).
  std::uint64_t lostPackets() const { return lostPackets_; }

  // CaptureHooks.
  CaptureKind running() const override;
  void turnOff() override { StopCapture(); }
  void refreshCardList() override;

  // Where the capture threads hand their results (also for tests that stand in for them).
  // The in-process captures (unused while the helper captures).
  CaptureEventQueue& queue() { return queue_; }
  DirectCapture& direct() { return direct_; }
  RawCapture& raw() { return raw_; }
  PcapCapture& pcap() { return pcap_; }

 private:
  DirectCaptureHooks withOwnAddress(DirectCaptureHooks hooks);
  void intake(const std::string& source, int port, const std::string& text);
  std::string grantLine() const;
  // Sends one command to the helper (started when needed) and hands on what it caused.
  void call(const std::string& frame);
  bool ensureHelper();
  void helperLost();
  std::size_t drainHelper();

  DirectCaptureOutputs outputs_;
  Participation* net_ = nullptr;
  SharedCaptureSettings settings_;
  CaptureEventQueue queue_;
  std::string helperProgram_;
  bool selfPrivileged_ = true;
  CaptureGrantPrompt prompt_;
  DirectCaptureHooks hooks_;
  RawCapture raw_;
  PcapCapture pcap_;
  DirectCapture direct_;
  // The helper and what this process knows of its captures.
  std::unique_ptr<CaptureHelperClient> helper_;
  helper::State mirror_;
  std::string helperBroadcast_;
  bool drainingHelper_ = false;
  bool wakeAgain_ = false;  // a nested drain was refused while frames waited
  std::uint64_t lostPackets_ = 0;
};

}  // namespace scriv
