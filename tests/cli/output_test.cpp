// Where the writing commands write: names that name no file, the mode of a replaced file,
// nodes that are not files, an output that cannot be written (read-only mount, no
// permission) found before recording, and a full disk at the end of a recording, which then
// lands in the data folder.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <regex>

#include "core/codec.h"
#include "tests/support/cli_run.h"

namespace scriv::test {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> Record(const std::string& out, const std::string& seconds = "1") {
  return {"record", "--address", "127.0.0.1", "--channel", "1", "--group",
          "A",      "--seconds", seconds,     "-o",        out};
}

const std::string kCap = "1.5,192.168.0.9,6721,\x82\xA0\x82\xA2\x82\xA4\r\n";

TEST(CliOutput, NamesThatNameNoFileAreRefusedBeforeAnythingHappens) {
  TempDir dir;
  WriteBytes(dir.file("in.cap"), kCap);
  fs::create_directory(dir.file("sub"));
  const fs::path oldCwd = fs::current_path();
  fs::current_path(dir.path());  // relative names would land here
  for (const std::string name : {"", ".", "..", "/", "sub/", "sub/.", "sub/..", ".cap"}) {
    for (const auto& args : {std::vector<std::string>{"convert", "in.cap", "-o", name},
                             Record(name), std::vector<std::string>{"recover", "-o", name}}) {
      SCOPED_TRACE(args[0] + " -o \"" + name + "\"");
      const CliResult r = RunCli(args);
      EXPECT_NE(r.exitCode, 0);
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
      EXPECT_NE(r.err.find("ファイル名"), std::string::npos) << r.err;
    }
  }
  fs::current_path(oldCwd);
  EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"in.cap", "sub"}));
  EXPECT_TRUE(fs::is_empty(dir.file("sub")));
  EXPECT_FALSE(fs::exists("/.cap"));
}

TEST(CliOutput, ConvertKeepsTheModeFollowsLinksRefusesNodesAndSaysWhatItWrote) {
  TempDir dir;
  WriteBytes(dir.file("in.cap"), kCap);
  WriteBytes(dir.file("private.cap"), "old\r\n");
  ::chmod(dir.file("private.cap").c_str(), 0600);
  fs::create_symlink("private.cap", dir.file("link.cap"));
  CliResult r = RunCli({"convert", dir.file("in.cap"), "-o", dir.file("link.cap")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.err.find("wrote " + dir.file("link.cap") + "\n"), std::string::npos) << r.err;
  EXPECT_TRUE(fs::is_symlink(dir.file("link.cap")));
  EXPECT_EQ(ReadBytes(dir.file("private.cap")), kCap);
  struct stat st {};
  ASSERT_EQ(::stat(dir.file("private.cap").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);

  ASSERT_EQ(::mkfifo(dir.file("fifo.cap").c_str(), 0600), 0);
  fs::create_symlink("fifo.cap", dir.file("tofifo.cap"));
  for (const std::string& target : {dir.file("fifo.cap"), dir.file("tofifo.cap")}) {
    SCOPED_TRACE(target);
    r = RunCli({"convert", dir.file("in.cap"), "-o", target});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("通常のファイルではない"), std::string::npos) << r.err;
    r = RunCli(Record(target, "30"));
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.err.find("通常のファイルではない"), std::string::npos) << r.err;
  }
  EXPECT_EQ(fs::status(dir.file("fifo.cap")).type(), fs::file_type::fifo);
  EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"fifo.cap", "in.cap", "link.cap",
                                                         "private.cap", "tofifo.cap"}));
}

// SIGINT or SIGTERM in the middle of a long save: the temporary file goes, the previous file
// stays, and the process ends by the signal.
TEST(CliOutput, StopSignalDuringConvertLeavesNoTemporaryFile) {
  TempDir dir;
  std::string big;
  for (int i = 0; big.size() < (24u << 20); ++i)
    big +=
        std::to_string(i) + ".5,192.168.0.9,6721,\x82\xA0\x82\xA2\x82\xA4 typing typing typing\r\n";
  WriteBytes(dir.file("in.cap"), big);
  for (const int sig : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(sig);
    fs::create_directory(dir.file("out"));
    WriteBytes(dir.file("out/o.cap"), "previous\r\n");
    const pid_t pid =
        scriv::test::StartCli({"convert", dir.file("in.cap"), "-o", dir.file("out/o.cap")});
    // Waits for the temporary file beside the target, then stops the program.
    bool seen = false;
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         !seen && std::chrono::steady_clock::now() < until;) {
      for (const std::string& n : Names(dir.file("out")))
        if (n != "o.cap") seen = true;
      if (!seen) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) break;  // done before it could be caught
        usleep(500);
      }
    }
    if (!seen) {
      waitpid(pid, nullptr, 0);
      GTEST_SKIP() << "the save ended before it could be interrupted";
    }
    ::kill(pid, sig);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    if (WIFSIGNALED(status)) {
      EXPECT_EQ(WTERMSIG(status), sig);
      EXPECT_EQ(ReadBytes(dir.file("out/o.cap")), "previous\r\n");
    }
    EXPECT_EQ(Names(dir.file("out")), std::vector<std::string>{"o.cap"});
    fs::remove_all(dir.file("out"));
  }
}

// A folder the program may not write: found at start, before a second is recorded.
TEST(CliOutput, RecordRefusesAnOutputItCannotWriteBeforeRecording) {
  if (::geteuid() != 0 || RunShell("unshare -m true").exitCode != 0)
    GTEST_SKIP() << "needs root and mount namespaces";
  TempDir dir;
  fs::create_directory(dir.file("ro"));
  fs::create_directory(dir.file("closed"));
  ::chmod(dir.path().c_str(), 0755);
  ::chmod(dir.file("closed").c_str(), 0755);
  const std::string cli = scriv::test::CliPath();
  const bool nobodyCanRun =
      RunShell("setpriv --reuid=65534 --regid=65534 --clear-groups " + cli + " --version")
          .exitCode == 0;
  struct Case {
    std::string script, reason;
  };
  std::vector<Case> cases{
      {"unshare -m sh -c 'mount --bind " + dir.file("ro") + " " + dir.file("ro") +
           " && mount -o remount,bind,ro " + dir.file("ro") + " && exec " + cli +
           " record --address 127.0.0.1 --channel 1 --group A --seconds 30 -o " +
           dir.file("ro/x.cap") + "'",
       "書き込み禁止の場所です"},
  };
  if (nobodyCanRun)
    cases.push_back({"setpriv --reuid=65534 --regid=65534 --clear-groups " + cli +
                         " record --address 127.0.0.1 --channel 1 --group A --seconds 30 -o " +
                         dir.file("closed/x.cap"),
                     "アクセスが拒否されました"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    const auto start = std::chrono::steady_clock::now();
    const CliResult r = RunShell(c.script);
    EXPECT_LT(std::chrono::steady_clock::now() - start,
              std::chrono::seconds(20));  // not recorded first
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
  }
  EXPECT_TRUE(fs::is_empty(dir.file("ro")));
  EXPECT_TRUE(fs::is_empty(dir.file("closed")));
}

// The disk fills during the recording: the save at the end fails, the recording is written in
// the data folder instead, and the exit status and the message say so. Runs in private mount
// and network namespaces (a full tmpfs; loopback of its own).
TEST(CliOutput, FullDiskAtTheEndSavesTheRecordingInTheDataFolder) {
  if (::geteuid() != 0 || RunShell("unshare -mn true").exitCode != 0)
    GTEST_SKIP() << "needs root and mount and network namespaces";
  TempDir dir;
  const std::string full = dir.file("full"), home = dir.file("home"),
                    data = home + "/Documents/Scrivlog";
  fs::create_directory(full);
  fs::create_directories(data);
  // An older recording's journal, left by a process that died: mentioned, not touched.
  const std::string orphan = data + "/Scrivlog_journal_260101_000000_1.journal";
  WriteBytes(orphan, "1.5,192.168.0.9,6721,abcdefghij\r\n");
  const CliResult r = RunShell(
      "XDG_CONFIG_HOME= HOME=" + home +
      " unshare -mn sh -c 'ip link set lo up && mount -t tmpfs -o size=16k tmpfs " + full +
      " && (dd if=/dev/zero of=" + full + "/fill bs=1k count=64 2>/dev/null; true) && " +
      scriv::test::CliPath() + " record --address 127.0.0.1 --channel 1 --group A --seconds 1 -o " +
      full + "/out.cap; rc=$?; ls -A " + full + " >&2; exit $rc'");
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_NE(r.err.find("the recording was not written to " + full + "/out.cap"), std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("ディスクの空き容量が足りません"), std::string::npos) << r.err;
  std::smatch m;
  const std::string err = r.err;
  ASSERT_TRUE(std::regex_search(
      err, m, std::regex("saved to (" + data + "/[0-9]{6}_[0-9]{6}\\.cap) instead")))
      << r.err;
  EXPECT_NE(ReadBytes(m[1]).find(EncodeCp932("記録日=")), std::string::npos);
  EXPECT_NE(r.err.find("left its journal " + orphan + " (1 records)"), std::string::npos) << r.err;
  // The recording and the older journal; this recording's own journal went with the save.
  EXPECT_EQ(Names(data), (std::vector<std::string>{fs::path(m[1].str()).filename().string(),
                                                   "Scrivlog_journal_260101_000000_1.journal"}));
  EXPECT_NE(r.err.find("\nfill\n"), std::string::npos) << r.err;  // nothing else in the full folder
  EXPECT_EQ(r.err.find("out.cap."), std::string::npos) << r.err;
}

}  // namespace
}  // namespace scriv::test
