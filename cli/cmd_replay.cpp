// replay INPUT --address A [options]: replays a capture log onto the network with its recorded
// timing, through the same loader, send engine and send thread as the Replay window.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/args.h"
#include "cli/commands.h"
#include "cli/stop_signals.h"
#include "core/cap_file.h"
#include "core/record_text.h"
#include "core/checked_number.h"
#include "core/datagram_sender.h"
#include "net/udp.h"
#include "replay/forwarding.h"
#include "replay/play_data.h"
#include "replay/replay_engine.h"
#include "session/link_state.h"
#include "session/replay_session.h"

namespace scriv::cli {

namespace {

constexpr const char* kUsage =
    "INPUT --address A [--mode individual|all|limited] [--speed 1..200] [--from SECONDS]\n"
    "      [--all-ch-copy] [--ignore-add-group yes|no] [--rubi] [--color] [--no-own-echo]\n"
    "      [--kumomo] [--voxbridge] [--no-telop] [--no-contact] [--repeat] [--select-ch 1..12]\n"
    "      [--fwd FILE] [--broadcast ADDR] [--quiet] [--stats]\n"
    "      replay a .cap or .log file from local address A with its recorded timing";

// The one sending socket: leaves from the chosen local address, broadcast option per send.
// Keeps the destination and the reason of its last failure for the error line.
class SocketSender : public DatagramSender {
 public:
  explicit SocketSender(const std::string& localAddress) : socket_(localAddress) {}
  const UdpStatus& status() const { return socket_.status(); }
  bool sendDatagram(std::string_view bytes, const std::string& address, int port, bool broadcast,
                    int /*fromListenerPort*/) override {
    if (port <= 0 || port > 65535) return Failed(address, port, "port out of range");
    const UdpStatus s = socket_.SendTo(address, static_cast<std::uint16_t>(port), bytes, broadcast);
    return s.ok() || Failed(address, port,
                            s.message.empty() ? "error " + std::to_string(s.error) : s.message);
  }
  using DatagramSender::sendDatagram;

  // "to ADDRESS:PORT: REASON" of the failure since the last call; the engine refuses an empty
  // address or a port out of range before it reaches the socket.
  std::string TakeFailure() {
    std::string out = failure_.empty() ? "no destination address or port out of range" : failure_;
    failure_.clear();
    return out;
  }

 private:
  bool Failed(const std::string& address, int port, const std::string& reason) {
    failure_ = "to " + (address.empty() ? std::string("(none)") : address) + ":" +
               std::to_string(port) + ": " + reason;
    return false;
  }
  UdpSender socket_;
  std::string failure_;
};

// An error line of the engine with its payload cut to 80 characters (a record can be megabytes)
// and the destination and reason of the failed send.
std::string SendFailureLine(const std::string& line, const std::string& failure) {
  constexpr std::string_view kData = " data=";
  const std::size_t at = line.find(kData);
  std::string out = line;
  if (at != std::string::npos) {
    out = line.substr(0, at + kData.size()) +
          PrintableExcerpt(std::string_view(line).substr(at + kData.size()), 80);
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out + " (" + failure + ")";
}

SendMode ParseMode(const std::string& text) {
  if (text == "individual") return SendMode::Individual;
  if (text == "all") return SendMode::All;
  if (text == "limited") return SendMode::Limited;
  throw UsageError("--mode must be individual, all or limited, not \"" + text + "\"");
}

bool ParseYesNo(const std::string& name, const std::string& text) {
  if (text == "yes") return true;
  if (text == "no") return false;
  throw UsageError("--" + name + " must be yes or no, not \"" + text + "\"");
}

int RunReplay(const std::vector<std::string>& argv) {
  Args args(
      argv,
      {"address", "mode", "speed", "from", "ignore-add-group", "select-ch", "fwd", "broadcast"},
      {"all-ch-copy", "rubi", "color", "no-own-echo", "kumomo", "voxbridge", "no-telop",
       "no-contact", "repeat", "quiet", "stats"});
  if (args.positional().size() != 1)
    throw UsageError(std::string("usage: scrivlog-cli replay ") + kUsage);
  const std::string input = args.positional()[0];
  const std::string address = args.required("address");
  if (!IsIpv4Address(address))
    throw UsageError("--address is not an IPv4 address: \"" + address + "\"");
  const auto local = FindLocalIpv4(address);
  if (!local) throw UsageError("--address " + address + " is not an address of this machine");

  SendOptions send;
  send.mode = ParseMode(args.value("mode").value_or("all"));
  const long long speed = args.integer("speed").value_or(100);
  if (speed < 1 || speed > 200) throw UsageError("--speed must be 1 to 200");
  const double from = args.number("from").value_or(0.0);
  if (!WholeSeconds(from) || from < 0)
    throw UsageError("--from must be a number of seconds from 0 to " +
                     std::to_string(static_cast<long long>(kMaxTimeSeconds)));
  send.AllCHCopySend = args.flag("all-ch-copy");
  send.EnabledRubi = args.flag("rubi");
  send.EnabledColor = args.flag("color");
  send.Send8mon_Client = !args.flag("no-own-echo");
  send.UseKumomo = args.flag("kumomo");
  send.VoxbridgeMode = args.flag("voxbridge");
  send.SendTeropMk = !args.flag("no-telop");
  send.SendRenrakuMk = !args.flag("no-contact");
  send.PlayRepeat = args.flag("repeat");
  send.ownAddress = address;
  send.broadcastAddress = args.value("broadcast").value_or(local->broadcast);
  if (!IsIpv4Address(send.broadcastAddress))
    throw UsageError("--broadcast is not an IPv4 address: \"" + send.broadcastAddress + "\"");
  if (send.mode == SendMode::All && send.broadcastAddress == address)
    throw UsageError("the interface of " + address +
                     " has no broadcast address; give one with --broadcast");

  // What the session's send thread reaches lives longer than the session.
  LineStore captureLog;
  std::optional<SocketSender> sender;
  std::atomic<std::uint64_t> sendErrors{0};
  std::vector<std::int64_t> lateSamples;
  // The command line holds no master role and links with nobody.
  const LinkState link;
  ReplaySession session(link);
  bool forwarding = false;
  if (auto file = args.value("fwd")) {
    KeyValueList map = ReadForwardingMapFile(*file);
    session.EditForwarding([&map](ForwardingLists& fwd) {
      fwd.FwdList = std::move(map);
      fwd.EnabledFwd = true;
      fwd.ListLock = true;  // the map file's values hold across the load
    });
    forwarding = true;
  }
  // Forwarded addresses must be announced to the groups around, as the window enforces.
  const auto ignoreText = args.value("ignore-add-group");
  const bool ignoreAddGroup =
      ignoreText ? ParseYesNo("ignore-add-group", *ignoreText) : !forwarding;
  if (ignoreAddGroup && forwarding)
    throw UsageError("--fwd needs group composition to be sent: drop --ignore-add-group yes");
  session.setIgnoreAddGroup(ignoreAddGroup);

  LoadOptions load;
  load.fileName = input;
  if (auto ch = args.integer("select-ch")) {
    if (*ch < 1 || *ch > 12) throw UsageError("--select-ch must be 1 to 12");
    load.SelectCH = true;
    load.UseCh = static_cast<int>(*ch - 1);
  }

  ReadReport report;
  captureLog = LoadLogFile(input, report);
  if (!report.clean() && !args.flag("quiet"))
    std::fprintf(stderr, "replay: %s: %s\n", input.c_str(), DescribeReadReport(report).c_str());

  sender.emplace(address);
  if (!sender->status().ok()) throw std::runtime_error(sender->status().message);
  session.setSender(&*sender);
  session.setCaptureLog(&captureLog);

  EngineHooks hooks;
  // Runs on the send thread, right after the failed send of that thread.
  hooks.errorLine = [&sendErrors, &sender](const std::string& line) {
    ++sendErrors;
    std::fprintf(stderr, "%s\n", SendFailureLine(line, sender->TakeFailure()).c_str());
  };
  // With --stats every datagram's lateness is kept (8 bytes each) for the percentiles.
  if (args.flag("stats"))
    hooks.lateness = [&lateSamples](std::int64_t ns) { lateSamples.push_back(ns); };

  std::string loadStatus;
  LoadHooks loadHooks;
  loadHooks.setStatus = [&loadStatus](const std::string& s) { loadStatus = s; };
  session.setLoadHooks(std::move(loadHooks));
  if (!session.Load(true, load)) throw std::runtime_error(input + ": " + loadStatus);
  const std::shared_ptr<const PlayData> data = session.snapshot();
  if (from > data->PlayPosMax)
    throw UsageError("--from " + std::to_string(static_cast<long long>(from)) +
                     " lies beyond the end of the data (" + std::to_string(data->PlayPosMax) +
                     " s)");
  if (args.flag("stats")) lateSamples.reserve(data->lines.size());
  session.setEngineHooks(std::move(hooks));

  const bool quiet = args.flag("quiet");
  const bool tty = isatty(STDERR_FILENO) != 0;
  StopSignals signals;
  session.SetSpeed(static_cast<int>(speed));
  const std::int64_t startNs = session.PlayFrom(static_cast<int>(from), send);
  if (!quiet)
    std::fprintf(stderr, "replay: %s, %zu records, %s, speed %lld %%, from %s\n", input.c_str(),
                 data->lines.size(), HmsText(data->PlayPosMax).c_str(), speed,
                 HmsText(static_cast<long long>(from)).c_str());

  int stopSignal = 0;
  std::string lastProgress;
  while (session.playing()) {
    if ((stopSignal = signals.Wait(250)) != 0) {
      session.Stop();
      break;
    }
    if (quiet) continue;
    const auto [pos, sent] = session.Read([](ReplayEngine& e) {
      return std::pair{e.playPos(), e.latenessStats().datagrams};
    });
    std::string line = "replay: " + HmsText(pos) + " / " + HmsText(data->PlayPosMax) + ", " +
                       std::to_string(sent) + " datagrams sent";
    if (line != lastProgress) {
      std::fprintf(stderr, tty ? "\r%s" : "%s\n", line.c_str());
      lastProgress = line;
    }
  }
  const LatenessStats stats = session.latenessStats();
  if (!quiet) {
    if (tty && !lastProgress.empty()) std::fputc('\n', stderr);
    std::fprintf(stderr, "replay: %s, %llu datagrams sent, %llu send errors\n",
                 stopSignal ? "stopped" : "end of data",
                 static_cast<unsigned long long>(stats.datagrams),
                 static_cast<unsigned long long>(sendErrors.load()));
  }
  if (args.flag("stats")) {
    const double mean = stats.datagrams ? static_cast<double>(stats.sumNs / stats.datagrams) : 0.0;
    std::sort(lateSamples.begin(), lateSamples.end());
    const auto pct = [&lateSamples](double q) -> long long {
      if (lateSamples.empty()) return 0;
      return lateSamples[std::min(lateSamples.size() - 1,
                                  static_cast<std::size_t>(q * lateSamples.size()))];
    };
    std::printf(
        "start_ns=%lld datagrams=%llu send_late_max_ns=%lld send_late_mean_ns=%.0f "
        "send_late_p50_ns=%lld "
        "send_late_p99_ns=%lld\n",
        static_cast<long long>(startNs), static_cast<unsigned long long>(stats.datagrams),
        static_cast<long long>(stats.maxNs), mean, pct(0.5), pct(0.99));
    // Where the send thread's cycles spent their time.
    const CycleTimings timings = session.cycleTimings();
    std::printf("cycle_wake %s\ncycle_send %s\ncycle_work %s\nkeep_warm_steps=%llu\n",
                timings.wake.Describe().c_str(), timings.send.Describe().c_str(),
                timings.work.Describe().c_str(),
                static_cast<unsigned long long>(timings.keepWarmSteps));
  }
  // Scripts tell an interrupted replay by the shell's codes: 130 after SIGINT, 143 after SIGTERM.
  if (stopSignal) return 128 + stopSignal;
  return sendErrors.load() == 0 ? 0 : 1;
}

const CommandRegistrar kReplay("replay", kUsage, RunReplay);

}  // namespace

}  // namespace scriv::cli
