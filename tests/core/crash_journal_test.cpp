// The crash journal: the bytes it holds are the bytes the save writes, it is written without
// being asked, a live one is never taken for an orphan, and an orphan is recovered byte for
// byte, also after the process was killed outright.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "core/cap_file.h"
#include "core/capture_log.h"
#include "core/crash_journal.h"
#include "tests/support/temp_dir.h"

namespace scriv {
namespace {

namespace fs = std::filesystem;
using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

// Escapes, code page 932 characters, characters without a code page 932 form, a long line.
const std::vector<std::string> kLines = {
    "0,0.0.0.0,2,記録日=2015/06/12 10:00:00",
    "0.25,192.168.0.5,6721,ｱｲｳ①㈱髙纊@[YEN]@@[CM]@@[CR]@",
    "1.5,192.168.0.6,6711,😀 é ∑ 한",
    "2,192.168.0.7,6711," + std::string(5000, 'w'),
};

std::tm Start() {
  std::tm t{};
  t.tm_year = 126;
  t.tm_mon = 0;
  t.tm_mday = 2;
  t.tm_hour = 3;
  t.tm_min = 4;
  t.tm_sec = 5;
  return t;
}

std::string SavedBytes(const std::vector<std::string>& lines, const TempDir& dir) {
  return ReadBytes(SaveCapFile(LineStore(lines), dir.file("expected.cap")));
}

TEST(CrashJournal, HoldsWhatTheSaveWritesWithoutBeingAsked) {
  TempDir dir, out;
  CaptureLog log;
  auto journal = CrashJournal::Create(dir.path().string(), Start());
  EXPECT_EQ(
      fs::path(journal->path()).filename().string().rfind("Scrivlog_journal_260102_030405_", 0), 0u)
      << journal->path();
  log.setJournal(journal.get());
  log.setRecording(true);
  log.ResetTimeBase();
  for (const auto& l : kLines) log.append(l);
  log.AppendCaptureRecord("192.168.0.8", 6721, "a,b\\c\r\n");
  std::vector<std::string> all(log.lines().begin(), log.lines().end());
  // The writer thread writes on its own within its interval (100 ms); allow a slow machine.
  const std::string want = SavedBytes(all, out);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (ReadBytes(journal->path()) != want && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(ReadBytes(journal->path()), want);
  // Live: not an orphan, and not recoverable.
  EXPECT_TRUE(FindOrphanedJournals(dir.path().string()).empty());
  EXPECT_THROW(RecoverJournal(journal->path(), out.file("r.cap")), FileError);
  // Removed after a save: gone.
  const std::string path = journal->path();
  journal->Remove();
  EXPECT_FALSE(fs::exists(path));
  journal.reset();
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(CrashJournal, AKilledRecorderLeavesAJournalThatIsRecoveredByteForByte) {
  TempDir dir, out;
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto journal = CrashJournal::Create(dir.path().string(), Start());
    for (const auto& l : kLines) journal->add(l);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    ::raise(SIGKILL);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));

  auto found = FindOrphanedJournals(dir.path().string());
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].records, kLines.size());
  EXPECT_NE(found[0].path.find("_" + std::to_string(child) + ".journal"), std::string::npos);
  // A line cut short by the death is not a record; an empty orphan holds nothing and goes.
  WriteBytes(found[0].path, ReadBytes(found[0].path) + "3,1.2.3.4,67");
  WriteBytes(dir.file("Scrivlog_journal_260101_000000_1.journal"), "");

  EXPECT_THROW(RecoverJournal(found[0].path, ""), FileError);  // no file name: journal stays
  const std::string written = RecoverJournal(found[0].path, out.file("recovered.txt"));
  EXPECT_EQ(written, out.file("recovered.cap"));
  EXPECT_EQ(ReadBytes(written), SavedBytes(kLines, out));
  EXPECT_TRUE(FindOrphanedJournals(dir.path().string()).empty());
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

// A journal kept after a failed save, and the next recording's journal in the same second.
TEST(CrashJournal, TwoJournalsOfOneSecondKeepBothRecordings) {
  TempDir dir;
  auto first = CrashJournal::Create(dir.path().string(), Start());
  first->add(kLines[0]);
  auto second = CrashJournal::Create(dir.path().string(), Start());
  second->add(kLines[1]);
  EXPECT_NE(first->path(), second->path());
  first.reset();
  second.reset();
  const auto found = FindOrphanedJournals(dir.path().string());
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].records + found[1].records, 2u);
}

TEST(CrashJournal, RecoveredNameIsTheLastRecordTimeAndNeverAnExistingFile) {
  TempDir dir;
  OrphanedJournal j;
  std::tm t = Start();
  j.modified = std::mktime(&t);
  EXPECT_EQ(RecoveredFileName(dir.path().string(), j), dir.file("260102_030405.cap"));
  WriteBytes(dir.file("260102_030405.cap"), "x");
  EXPECT_EQ(RecoveredFileName(dir.path().string(), j), dir.file("260102_030405_2.cap"));
}

}  // namespace
}  // namespace scriv
