#pragma once
// The crash journal of a recording: every record the capture log takes while a recording runs
// is also appended to a file in the data folder, in the .cap line format (code page 932, each
// line followed by CR LF: the bytes the save would write for those lines). A thread writes the
// gathered lines every 100 ms, so a process that is killed loses at most the last moments.
// The recording process holds an exclusive lock on its journal; a journal whose lock can be
// taken was left by a process that died, and is offered for recovery.
//
// File names: "Scrivlog_journal_yymmdd_hhnnss_PID.journal" (local start time, process id);
// not ".cap", so that lists of the data folder's logs do not take a running journal for one.
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/capture_log.h"

namespace scriv {

inline constexpr const char* kJournalPrefix = "Scrivlog_journal_";
inline constexpr const char* kJournalExtension = ".journal";

class CrashJournal final : public LineJournal {
 public:
  // Creates and locks a new journal in folder. Throws FileError.
  static std::unique_ptr<CrashJournal> Create(
      const std::string& folder, const std::tm& localStart,
      std::chrono::milliseconds flushInterval = std::chrono::milliseconds(100));
  // Writes what is gathered and closes the file, which stays (and is then unlocked).
  ~CrashJournal() override;
  CrashJournal(const CrashJournal&) = delete;
  CrashJournal& operator=(const CrashJournal&) = delete;

  // Gathers one line; called on the recording thread, never waits for the disk.
  void add(std::string_view line) override;
  // Writes what is gathered now. Returns false once a write has failed (a full disk): the
  // journal then stops growing and holds the records before the failure.
  bool Flush();
  // Removes the file (after the recording was saved) and closes it.
  void Remove();

  const std::string& path() const { return path_; }
  bool failed() const;

 private:
  CrashJournal(std::string path, int fd, std::chrono::milliseconds interval);
  void Run();
  bool WritePending();

  const std::string path_;
  int fd_;
  const std::chrono::milliseconds interval_;
  mutable std::mutex mutex_;  // guards pending_, stop_, failed_
  std::mutex writeMutex_;     // one writer of the file at a time
  std::condition_variable wake_;
  std::string pending_;  // UTF-8 lines, each with CR LF
  bool stop_ = false;
  bool failed_ = false;
  std::thread writer_;
};

struct OrphanedJournal {
  std::string path;
  std::uint64_t bytes = 0;
  std::size_t records = 0;   // complete lines
  std::time_t modified = 0;  // the time of the last record written
};

// The journals in folder that no running process holds, oldest first. Empty ones hold no
// record and are removed.
std::vector<OrphanedJournal> FindOrphanedJournals(const std::string& folder);

// Saves the complete lines of an orphaned journal, byte for byte, as the .cap file out
// (CapOutputPath), then removes the journal. Returns the path written. Throws FileError (the
// journal then stays), also when a running process holds it.
std::string RecoverJournal(const std::string& journalPath, const std::string& out);

// The automatic save name for a recovered journal: AutoSaveFileName for its last record's time.
std::string RecoveredFileName(const std::string& dataFolder, const OrphanedJournal& journal);

}  // namespace scriv
