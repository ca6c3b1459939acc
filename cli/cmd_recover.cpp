// recover [--list] [-o OUT.cap]: the journals that recordings whose process died (killed, out
// of memory, a crash) left in the data folder. --list prints one line per journal, oldest
// first: path, records, bytes, the local time of its last record. Otherwise the newest journal
// is saved as a .cap file, byte for byte what the recording's own save would have written for
// those records: to OUT, or without -o under the automatic name of its last record's time in
// the data folder. The journal is removed once the file is written; the path written is printed.
#include <ctime>
#include <iostream>

#include "cli/args.h"
#include "cli/commands.h"
#include "core/cap_file.h"
#include "core/crash_journal.h"
#include "core/data_folder.h"
#include "net/recording_control.h"

namespace scriv::cli {

namespace {

constexpr const char* kUsage = "usage: scrivlog-cli recover [--list] [-o OUT.cap]";

int RunRecover(const std::vector<std::string>& argv) {
  Args args(argv, {"out"}, {"list"}, {{"-o", "out"}});
  if (!args.positional().empty()) throw UsageError(kUsage);
  const std::optional<std::string> out = args.value("out");
  if (args.flag("list") && out) throw UsageError("--list and -o do not go together");
  if (out) {
    try {
      CapOutputPath(*out);
    } catch (const FileError& e) {
      throw UsageError(std::string("-o: ") + e.what());
    }
  }
  const std::string dataFolder = DefaultDataFolder();
  const std::vector<OrphanedJournal> journals = FindOrphanedJournals(dataFolder);
  if (args.flag("list")) {
    for (const OrphanedJournal& j : journals) {
      std::tm t{};
      localtime_r(&j.modified, &t);
      std::cout << j.path << "\t" << j.records << " records\t" << j.bytes << " bytes\t"
                << FormatRecordDate(t) << "\n";
    }
    return 0;
  }
  if (journals.empty()) throw std::runtime_error("no journal to recover in " + dataFolder);
  const OrphanedJournal& newest = journals.back();
  const std::string written =
      RecoverJournal(newest.path, out ? *out : RecoveredFileName(dataFolder, newest));
  std::cerr << "wrote " << written << " (" << newest.records << " records from " << newest.path
            << ")\n";
  if (journals.size() > 1)
    std::cerr << journals.size() - 1 << " older journal(s) remain (see recover --list)\n";
  return 0;
}

const CommandRegistrar kRecover(
    "recover",
    "[--list] [-o OUT.cap]    list or recover the journal of a recording "
    "whose process died",
    RunRecover);

}  // namespace

}  // namespace scriv::cli
