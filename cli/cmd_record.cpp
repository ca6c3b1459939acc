// record --address A --channel 1..12|all --group A..L [--name N] [--seconds S] -o OUT.cap:
// participation recording without windows. Binds the listener set, joins the group, writes
// the header records, records until S seconds have passed or SIGINT/SIGTERM arrives, stops,
// leaves the group and saves (".cap" forced, written atomically). A crash journal in the data
// folder holds the records while it runs; a file that cannot be written at the end is saved in
// the data folder instead (exit 1, the message says where).
// --linked: also follows a linked master's words (go_Rec, go_Stop, go_Clear, go_Save2,
// run_MARK_..., go_Mem, ...); their file names are bare names in the working folder.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <iostream>

#include "cli/args.h"
#include "cli/commands.h"
#include "core/checked_number.h"
#include "core/codec.h"
#include "cli/headless_host.h"
#include "core/data_folder.h"

namespace scriv::cli {

namespace {

constexpr const char* kUsage =
    "usage: scrivlog-cli record --address A --channel 1..12|all --group A..L [--name N] "
    "[--seconds S] [--linked] [--verbose] -o OUT.cap";

int RunRecord(const std::vector<std::string>& argv) {
  Args args(argv, {"address", "channel", "group", "name", "seconds", "out"}, {"verbose", "linked"},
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
  // A bound the clock's nanosecond count can hold (1e300 s would overflow it).
  if (seconds && !(WholeSeconds(*seconds) && *seconds > 0))
    throw UsageError("--seconds must be a positive number up to " +
                     std::to_string(static_cast<long long>(kMaxTimeSeconds)));
  const std::string out = args.required("out");
  // Checked before anything is bound, so that a recording is never made for nowhere.
  CheckRecordingOutput(out);
  options.dataFolder = DefaultDataFolder();
  // Linked: the master's words are followed; their file names are those of the working folder.
  options.linked = args.flag("linked");
  if (args.flag("verbose"))
    options.onLine = [](const std::string& line) { std::cerr << DisplayText(line) << "\n"; };

  StopSignals signals;
  HeadlessHost host(options);
  try {
    host.Bind();
  } catch (const HostError& e) {
    throw std::runtime_error(e.what());
  }
  host.StartRecording();
  // Once the recording runs: binding joined the group, and a member's answer to the join must
  // find the recording started, not a scan of the data folder under way (what arrives meanwhile
  // waits in the listeners).
  MentionOrphanedJournals(options.dataFolder);
  std::optional<std::chrono::steady_clock::time_point> deadline;
  if (seconds)
    deadline = std::chrono::steady_clock::now() +
               std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                   std::chrono::duration<double>(*seconds));
  host.RunUntil(deadline, signals.fd());
  host.StopRecording();
  const std::string written = host.SaveOrRescue(out);
  std::cerr << "wrote " << written << "\n";
  if (args.flag("verbose"))
    std::cerr << written << ": " << host.log().size() << " records, " << host.datagramsHandled()
              << " datagrams\n";
  return 0;
}

const CommandRegistrar kRecord(
    "record",
    "--address A --channel 1..12|all --group A..L [--name N] [--seconds S] "
    "-o OUT.cap    participation recording",
    RunRecord);

}  // namespace

}  // namespace scriv::cli
