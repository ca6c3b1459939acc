// record --address A --channel 1..12|all --group A..L [--name N] [--seconds S] -o OUT.cap:
// participation recording without windows. Binds the listener set, joins the group, writes
// the header records, records until S seconds have passed or SIGINT/SIGTERM arrives, stops,
// leaves the group and saves (".cap" forced, written atomically).
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <iostream>

#include "cli/args.h"
#include "cli/commands.h"
#include "core/codec.h"
#include "cli/headless_host.h"

namespace scriv::cli {

namespace {

constexpr const char* kUsage =
    "usage: scrivlog-cli record --address A --channel 1..12|all --group A..L [--name N] "
    "[--seconds S] [--verbose] -o OUT.cap";

// Self-pipe: the handler only writes one byte; the loop sees the read end become readable.
int g_signalPipe[2] = {-1, -1};

extern "C" void OnStopSignal(int) {
  const int saved = errno;
  const char byte = 1;
  [[maybe_unused]] ssize_t n = write(g_signalPipe[1], &byte, 1);
  errno = saved;
}

class StopSignals {
 public:
  StopSignals() {
    if (pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("cannot create the signal pipe");
    struct sigaction sa {};
    sa.sa_handler = OnStopSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGINT, &sa, &oldInt_);
    sigaction(SIGTERM, &sa, &oldTerm_);
  }
  ~StopSignals() {
    sigaction(SIGINT, &oldInt_, nullptr);
    sigaction(SIGTERM, &oldTerm_, nullptr);
    close(g_signalPipe[0]);
    close(g_signalPipe[1]);
    g_signalPipe[0] = g_signalPipe[1] = -1;
  }
  int fd() const { return g_signalPipe[0]; }

 private:
  struct sigaction oldInt_ {}, oldTerm_ {};
};

int RunRecord(const std::vector<std::string>& argv) {
  Args args(argv, {"address", "channel", "group", "name", "seconds", "out"}, {"verbose"},
            {{"-o", "out"}});
  if (!args.positional().empty()) throw UsageError(kUsage);
  HeadlessOptions options;
  options.address = args.required("address");
  const auto channel = ParseChannel(args.required("channel"));
  if (!channel) throw UsageError("--channel must be 1..12 or all");
  const auto group = ParseGroup(args.required("group"));
  if (!group) throw UsageError("--group must be a letter A..L");
  options.channelIndex = *channel;
  options.groupIndex = *group;
  if (auto name = args.value("name")) {
    if (name->empty()) throw UsageError("--name must not be empty");
    options.userName = *name;
  }
  std::optional<double> seconds = args.number("seconds");
  if (seconds && !(std::isfinite(*seconds) && *seconds > 0))
    throw UsageError("--seconds must be a positive number");
  const std::string out = args.required("out");
  {
    // Checked before anything is bound, so that a recording is never made for nowhere.
    const std::filesystem::path target(ForceCapExtension(out));
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) throw UsageError("no such folder: " + folder.string());
    if (std::filesystem::is_directory(target, ec)) throw UsageError("output is a folder: " + target.string());
  }
  if (args.flag("verbose")) options.onLine = [](const std::string& line) { std::cerr << DisplayText(line) << "\n"; };

  StopSignals signals;
  HeadlessHost host(options);
  try {
    host.Bind();
  } catch (const HostError& e) {
    throw std::runtime_error(e.what());
  }
  host.StartRecording();
  std::optional<std::chrono::steady_clock::time_point> deadline;
  if (seconds)
    deadline = std::chrono::steady_clock::now() +
               std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(*seconds));
  host.RunUntil(deadline, signals.fd());
  host.StopRecording();
  const std::string written = host.Save(out);
  if (args.flag("verbose"))
    std::cerr << written << ": " << host.log().size() << " records, " << host.datagramsHandled()
              << " datagrams\n";
  return 0;
}

const CommandRegistrar kRecord("record",
                               "--address A --channel 1..12|all --group A..L [--name N] [--seconds S] "
                               "-o OUT.cap    participation recording",
                               RunRecord);

}  // namespace

}  // namespace scriv::cli
