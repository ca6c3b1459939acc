// scrivlog-capture-helper: the one program that holds the capture privilege
// (setcap cap_net_raw,cap_net_admin+ep), so that the desktop program and scrivlog-cli run
// without it. It runs the direct captures (raw packet socket or libpcap) with their filters and
// start/stop operations, reads commands on standard input and writes kept datagrams, status
// texts, message boxes and its state on standard output (capture/helper_protocol.h). It ends
// when its input ends or its parent goes away, stopping any capture first.
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "capture/capture_privilege.h"
#include "capture/direct_capture.h"
#include "capture/filter.h"
#include "capture/helper_protocol.h"
#include "capture/pcap_capture.h"
#include "capture/raw_capture.h"
#include "core/prompt.h"
#include "scriv_version.h"

namespace scriv::helper {
namespace {

// Frames to standard output in the order they are handed in (main thread and capture threads).
// A thread of its own writes them, so that a capture thread never waits for the pipe: while the
// program is busy, kept datagrams wait here in memory, as they wait in the program's own queue
// when it captures itself, instead of in the card's socket buffer, which would overflow.
class Output {
 public:
  Output() : writer_([this] { WriteLoop(); }) {}
  ~Output() {
    {
      std::lock_guard lock(mutex_);
      closing_ = true;
    }
    ready_.notify_one();
    writer_.join();
  }
  void Write(const std::string& frame) {
    bool wasEmpty = false;
    {
      std::lock_guard lock(mutex_);
      wasEmpty = pending_.empty();
      pending_.append(frame);
    }
    // The writer waits only while nothing is pending (a wake per datagram would cost a system
    // call each under a flood).
    if (wasEmpty) ready_.notify_one();
  }

 private:
  void WriteLoop() {
    std::string batch;
    for (;;) {
      {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return closing_ || !pending_.empty(); });
        if (pending_.empty()) return;  // closing, everything written
        batch.swap(pending_);
        pending_.clear();
      }
      std::size_t done = 0;
      while (done < batch.size()) {
        const ssize_t n = ::write(STDOUT_FILENO, batch.data() + done, batch.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ::_exit(0);  // the program is gone: nothing is left to capture for
        done += static_cast<std::size_t>(n);
      }
      batch.clear();
    }
  }

  std::mutex mutex_;
  std::condition_variable ready_;
  std::string pending_;
  bool closing_ = false;
  std::thread writer_;  // last: starts once the rest is ready
};

class Sink : public DatagramSink, public StatusSink {
 public:
  explicit Sink(Output& out) : out_(out) {}
  void onDatagram(const std::string& source, int port, const std::string& text) override {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    out_.Write(EncodeDatagram(
        {std::chrono::duration_cast<std::chrono::nanoseconds>(now).count(), source, port, text}));
  }
  void status(const std::string& text) override { out_.Write(EncodeText(Type::Status, text)); }
  void lost(std::uint64_t packets) override { out_.Write(EncodeLost(packets)); }

 private:
  Output& out_;
};

// Message boxes are shown by the program; questions are never asked by the captures.
class ForwardingPrompt : public DecliningPrompt {
 public:
  explicit ForwardingPrompt(Output& out) : out_(out) {}
  void message(const std::string& caption, const std::string& text, PromptIcon icon) override {
    out_.Write(EncodeMessage({caption, text, icon}));
  }

 private:
  Output& out_;
};

int Run() {
  Output out;
  Sink sink(out);
  ForwardingPrompt prompt(out);
  SharedCaptureSettings settings;
  RawCapture raw(settings, sink, sink);
  PcapCapture pcap(settings, sink, sink, prompt);
  DirectCaptureHooks hooks;
  hooks.ownAddressFixed = [&](const std::string& address) {
    out.Write(EncodeOwnAddress({address, raw.subnetBroadcast()}));
  };
  hooks.checkDupExcept = [&] { out.Write(EncodeEmpty(Type::CheckDupExcept)); };
  DirectCapture direct(raw, pcap, prompt, sink, std::move(hooks));
  const bool privileged = CanOpenCaptureSocket();

  auto state = [&] {
    State s;
    s.privileged = privileged;
    s.useWinsock = direct.useWinsock();
    s.running = raw.running() ? Running::Raw : pcap.running() ? Running::Pcap : Running::None;
    s.cards = raw.cards();
    s.selectedCard = raw.selectedCard();
    s.devices = pcap.devices();
    s.selectedDevice = pcap.selectedDevice();
    out.Write(EncodeState(s));
  };

  FrameReader reader;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the program closed its end or went away
    reader.Feed(std::string_view(buffer, static_cast<std::size_t>(n)));
    Frame frame;
    for (;;) {
      const FrameReader::Result r = reader.Next(frame);
      if (r == FrameReader::Result::NeedMore) break;
      if (r == FrameReader::Result::Bad) {
        std::fprintf(stderr, "scrivlog-capture-helper: malformed command stream\n");
        raw.stop();
        pcap.StopPcapCapture();
        return 2;
      }
      switch (frame.type) {
        case Type::UseRaw:
          direct.setUseWinsock(true);
          raw.ListCaptureCards();
          break;
        case Type::UsePcap:
          direct.setUseWinsock(false);
          pcap.UseWinPCapEnter();
          break;
        case Type::RefreshCards: raw.ListCaptureCards(); break;
        case Type::SelectCard:
          if (auto i = DecodeIndex(frame.body)) raw.selectCard(*i);
          break;
        case Type::SelectDevice:
          if (auto i = DecodeIndex(frame.body)) pcap.selectDevice(*i);
          break;
        case Type::Settings:
          if (auto s = DecodeSettings(frame.body)) settings.set(*s);
          break;
        case Type::Start: direct.RawOnClick(); break;
        case Type::Stop: direct.RawOffClick(); break;
        default: break;  // an unknown command is answered with the state alone
      }
      state();
    }
  }
  raw.stop();
  pcap.StopPcapCapture();
  return 0;
}

}  // namespace
}  // namespace scriv::helper

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("scrivlog-capture-helper %s\n", SCRIV_VERSION_TEXT);
    return 0;
  }
  if (argc != 1 || ::isatty(STDIN_FILENO)) {
    std::fprintf(stderr,
                 "scrivlog-capture-helper: started by scrivlog and scrivlog-cli, not by hand\n");
    return 2;
  }
  // Ends with the program that started it, even when that one is killed outright.
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);
  ::signal(SIGPIPE, SIG_IGN);
  return scriv::helper::Run();
}
