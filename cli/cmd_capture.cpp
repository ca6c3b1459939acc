// capture --raw|--pcap --device D --channel 1..12|all [--group A..L] [--one-person]
//         [--dup-except] [--seconds S] [--verbose] -o OUT.cap
// Direct capture without windows: the capture thread keeps what the filters keep, the main
// thread records it with the header records of a direct recording until S seconds have passed
// or SIGINT/SIGTERM arrives, then the thread is joined and the log saved (".cap" forced). A
// second signal ends it at once without saving. Packets the kernel or the packet library
// dropped are counted in a last line on stderr.

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <stdexcept>

#include "capture/capture_privilege.h"
#include "core/ipv4.h"
#include "cli/args.h"
#include "cli/commands.h"
#include "cli/wake_fd.h"
#include "core/checked_number.h"
#include "core/codec.h"
#include "cli/headless_host.h"
#include "core/data_folder.h"
#include "session/direct_capture_session.h"

namespace scriv::cli {

namespace {

constexpr const char* kUsage =
    "usage: scrivlog-cli capture --raw|--pcap --device D --channel 1..12|all [--group A..L] "
    "[--one-person] [--dup-except] [--seconds S] [--verbose] -o OUT.cap";

// Index of the card or device named by --device (interface name, address or description).
template <class List, class Match>
int FindDevice(const List& list, Match match) {
  for (std::size_t i = 0; i < list.size(); ++i)
    if (match(list[i])) return static_cast<int>(i);
  return -1;
}

int RunCapture(const std::vector<std::string>& argv) {
  Args args(argv, {"device", "channel", "group", "seconds", "out"},
            {"raw", "pcap", "one-person", "dup-except", "verbose"}, {{"-o", "out"}});
  if (!args.positional().empty()) throw UsageError(kUsage);
  if (args.flag("raw") == args.flag("pcap"))
    throw UsageError("capture needs exactly one of --raw and --pcap");
  const bool raw = args.flag("raw");
  const std::string device = args.required("device");
  const std::string output = args.required("out");
  const std::optional<int> channel = ParseChannel(args.required("channel"));
  if (!channel) throw UsageError("--channel must be 1..12 or all");
  int group = 0;
  if (auto g = args.value("group")) {
    auto parsed = ParseGroup(*g);
    if (!parsed) throw UsageError("--group must be A..L");
    group = *parsed;
  }
  std::optional<double> seconds = args.number("seconds");
  // A bound the clock's nanosecond count can hold (1e300 s would overflow it).
  if (seconds && !(WholeSeconds(*seconds) && *seconds > 0))
    throw UsageError("--seconds must be a positive number up to " +
                     std::to_string(static_cast<long long>(kMaxTimeSeconds)));
  CheckRecordingOutput(output);
  const bool verbose = args.flag("verbose");
  auto line = [verbose](const std::string& text) {
    if (verbose) std::cerr << DisplayText(text) << "\n";
  };

  StopSignals signals;
  const WakeFd wake;

  std::string lastStatus;
  DirectCaptureOutputs outputs;
  outputs.status = [&](const std::string& text) {
    lastStatus = text;
    line(text);
  };
  outputs.errorLine = line;
  outputs.wake = [&wake] { wake.Signal(); };
  HeadlessOptions options;
  options.channelIndex = *channel;
  options.groupIndex = group;
  options.onLine = line;
  options.directCapture = outputs;
  options.dataFolder = DefaultDataFolder();
  HeadlessHost host(options);
  DirectCaptureSession& capture = *host.directCapture();
  HeadlessPrompt& capturePrompt = host.prompt();
  host.participation().setOnlyOwnInput(args.flag("one-person"));

  CaptureSettings settings;
  settings.channelIndex = *channel;
  settings.dupExcept = args.flag("dup-except");
  settings.onlyOwnInput = args.flag("one-person");
  capture.UpdateSettings(settings);

  if (raw) {
    capture.UseRawSocket();
    if (capture.cards().empty() && lastStatus != "◆カード情報を取得しました。")
      throw std::runtime_error(
          "capture cards cannot be listed (" + lastStatus +
          "): capture needs the CAP_NET_RAW privilege " +
          CaptureGrantLine(capture.helperProgram().empty() ? "scrivlog-cli"
                                                            : capture.helperProgram()));
    const int index = FindDevice(capture.cards(), [&](const CaptureCard& c) {
      return c.interfaceName == device || Ipv4(c.address).ToString() == device;
    });
    if (index < 0)
      throw UsageError("no capture card " + device + " (an interface name or its IPv4 address)");
    capture.selectCard(index);
  } else {
    capture.UsePacketLibrary();
    const int index = FindDevice(capture.devices(), [&](const PcapDevice& d) {
      return d.name == device || d.description == device || d.firstAddress == device;
    });
    if (index < 0) {
      std::vector<std::string> failures = capturePrompt.TakeFailures();
      throw UsageError(failures.empty() ? "no capture device " + device : failures.front());
    }
    capture.selectDevice(index);
  }

  capturePrompt.TakeFailures();
  capture.StartCapture();
  if (capture.running() == CaptureKind::None) {
    std::vector<std::string> failures = capturePrompt.TakeFailures();
    throw std::runtime_error("capture did not start: " +
                             (failures.empty() ? lastStatus : failures.front()));
  }

  host.AddWakeSource(wake.fd(), [&capture, &wake] {
    wake.Drain();
    capture.Drain();
  });
  MentionOrphanedJournals(options.dataFolder);
  host.StartRecording();
  std::optional<std::chrono::steady_clock::time_point> deadline;
  if (seconds) {
    deadline = std::chrono::steady_clock::now() +
               std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                   std::chrono::duration<double>(*seconds));
  }
  host.RunUntil(deadline, signals.fd());

  // The thread is joined and what it kept is recorded before the recording ends.
  capture.StopCapture();
  host.StopRecording();
  const std::string written = host.SaveOrRescue(output);
  std::cerr << "wrote " << written << "\n";
  line("saved " + written + " (" + std::to_string(host.log().size()) + " records)");
  // Loss the kernel or the packet library counted is said even without --verbose.
  if (const std::uint64_t lost = capture.lostPackets(); lost > 0)
    std::cerr << "capture lost " << lost
              << " packets (dropped before they could be read; the count covers all traffic on "
                 "the card)\n";
  return 0;
}

const CommandRegistrar kCapture(
    "capture",
    "--raw|--pcap --device D --channel 1..12|all [--group A..L] [--one-person] [--dup-except] "
    "[--seconds S] -o OUT.cap    direct capture without windows",
    RunCapture);

}  // namespace

}  // namespace scriv::cli
