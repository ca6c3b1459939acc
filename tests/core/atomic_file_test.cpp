// Saving over what is already there: names that name no file, the mode and owner of a
// replaced file, links, nodes that are not files, Japanese reasons, and temporary files left
// by a stop signal.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "core/atomic_file.h"
#include "core/cap_file.h"
#include "core/system_error.h"
#include "tests/support/temp_dir.h"

namespace scriv {
namespace {

namespace fs = std::filesystem;
using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

const LineStore kOne{"1,2,3,4567890"};

std::size_t EntriesIn(const fs::path& dir) {
  return static_cast<std::size_t>(
      std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

std::string Message(const std::function<void()>& f) {
  try {
    f();
  } catch (const FileError& e) {
    return e.what();
  }
  return "(no error)";
}

// Runs in the scratch folder, so that relative names land there if they are wrongly taken.
class InFolder {
 public:
  explicit InFolder(const fs::path& dir) : old_(fs::current_path()) { fs::current_path(dir); }
  ~InFolder() { fs::current_path(old_); }

 private:
  fs::path old_;
};

TEST(SaveTarget, NamesThatNameNoFileAreRefused) {
  TempDir dir;
  fs::create_directory(dir.file("sub"));
  InFolder in(dir.path());
  for (const std::string name :
       {"", ".", "..", "/", "sub/", "sub/.", "sub/..", "./", ".cap", ".hidden", "sub/.x"}) {
    SCOPED_TRACE("-o \"" + name + "\"");
    const std::string m = Message([&] { SaveCapFile(kOne, name); });
    EXPECT_NE(m, "(no error)");
    EXPECT_TRUE(m.find("ファイル名") != std::string::npos) << m;
  }
  EXPECT_FALSE(fs::exists("/.cap"));
  EXPECT_EQ(EntriesIn(dir.path()), 1u);  // only "sub"
  EXPECT_TRUE(fs::is_empty(dir.file("sub")));
  // An ordinary name next to them still works, and the path written is returned.
  EXPECT_EQ(SaveCapFile(kOne, "sub/a.txt"), "sub/a.cap");
}

TEST(SaveTarget, ReplacedFileKeepsItsModeAndLinks) {
  TempDir dir;
  const mode_t oldMask = ::umask(022);
  for (const mode_t mode : {0600, 0640, 0604, 0660}) {
    SCOPED_TRACE(mode);
    const std::string target = dir.file("m.cap");
    WriteBytes(target, "old\r\n");
    ASSERT_EQ(::chmod(target.c_str(), mode), 0);
    SaveCapFile(kOne, target);
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode);
    EXPECT_EQ(ReadBytes(target), "1,2,3,4567890\r\n");
  }
  // Through a chain of two relative links: the file at the end is replaced, the links stay.
  WriteBytes(dir.file("real.cap"), "old\r\n");
  ::chmod(dir.file("real.cap").c_str(), 0600);
  fs::create_directory(dir.file("d"));
  fs::create_symlink("../real.cap", dir.file("d/link1.cap"));
  fs::create_symlink("d/link1.cap", dir.file("link2.cap"));
  SaveCapFile(kOne, dir.file("link2.cap"));
  EXPECT_TRUE(fs::is_symlink(dir.file("link2.cap")));
  EXPECT_TRUE(fs::is_symlink(dir.file("d/link1.cap")));
  EXPECT_EQ(ReadBytes(dir.file("real.cap")), "1,2,3,4567890\r\n");
  EXPECT_EQ(fs::status(dir.file("real.cap")).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  // A link to nothing yet: the file is made where it points.
  fs::create_symlink("new.cap", dir.file("dangling.cap"));
  SaveCapFile(kOne, dir.file("dangling.cap"));
  EXPECT_TRUE(fs::is_symlink(dir.file("dangling.cap")));
  EXPECT_EQ(ReadBytes(dir.file("new.cap")), "1,2,3,4567890\r\n");
  ::umask(oldMask);
}

TEST(SaveTarget, ReplacedFileKeepsItsOwnerWhenPermitted) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file away needs root";
  TempDir dir;
  const std::string target = dir.file("owned.cap");
  WriteBytes(target, "old\r\n");
  ASSERT_EQ(::chown(target.c_str(), 65534, 65534), 0);
  ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
  SaveCapFile(kOne, target);
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, 65534u);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST(SaveTarget, NodesThatAreNotFilesAreRefusedAndKept) {
  TempDir dir;
  ASSERT_EQ(::mkfifo(dir.file("fifo.cap").c_str(), 0600), 0);
  fs::create_symlink(dir.file("fifo.cap"), dir.file("tofifo.cap"));
  std::vector<std::string> nodes{"fifo.cap", "tofifo.cap"};
  if (::mknod(dir.file("null.cap").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
    fs::create_symlink(dir.file("null.cap"), dir.file("tonull.cap"));
    nodes.insert(nodes.end(), {"null.cap", "tonull.cap"});
  }
  const std::size_t before = EntriesIn(dir.path());
  for (const std::string& name : nodes) {
    SCOPED_TRACE(name);
    const std::string m = Message([&] { SaveCapFile(kOne, dir.file(name)); });
    EXPECT_NE(m.find("通常のファイルではない"), std::string::npos) << m;
    EXPECT_THROW(CheckWritableTarget(dir.file(name)), FileError);
  }
  EXPECT_EQ(fs::status(dir.file("fifo.cap")).type(), fs::file_type::fifo);
  if (nodes.size() > 2) {
    EXPECT_EQ(fs::status(dir.file("null.cap")).type(), fs::file_type::character);
  }
  EXPECT_EQ(EntriesIn(dir.path()), before);  // no temporary file left
  // A folder is named as one.
  fs::create_directory(dir.file("f.cap"));
  EXPECT_NE(Message([&] { SaveCapFile(kOne, dir.file("f.cap")); }).find("フォルダーです"),
            std::string::npos);
}

TEST(SaveTarget, SystemErrorsAreGivenInJapanese) {
  TempDir dir;
  const std::string missing = Message([&] { SaveCapFile(kOne, dir.file("missing/x.cap")); });
  EXPECT_NE(missing.find("見つかりません"), std::string::npos) << missing;
  EXPECT_EQ(missing.find("No such"), std::string::npos) << missing;
  const std::string folder = Message([&] { ReadCapFile(dir.path().string()); });
  EXPECT_NE(folder.find("フォルダーです"), std::string::npos) << folder;
  EXPECT_EQ(SystemErrorText(EACCES), "アクセスが拒否されました");
  EXPECT_EQ(SystemErrorText(ENOSPC), "ディスクの空き容量が足りません");
  EXPECT_EQ(SystemErrorText(EISDIR), "フォルダーです");
  EXPECT_NE(SystemErrorText(EPROTO).find(std::to_string(EPROTO)), std::string::npos);
}

// A stop signal in the middle of a save removes its temporary file and still ends the process
// by that signal.
TEST(SaveTarget, StopSignalDuringASaveLeavesNoTemporaryFile) {
  for (const int sig : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(sig);
    TempDir dir;
    WriteBytes(dir.file("big.cap"), "previous\r\n");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::signal(sig, SIG_DFL);
      RemoveTemporaryFilesOnStopSignals();
      AtomicFileWriter w(dir.file("big.cap"));
      w.write(std::string(3 << 20, 'x'));
      ::raise(sig);
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), sig);
    EXPECT_EQ(EntriesIn(dir.path()), 1u);
    EXPECT_EQ(ReadBytes(dir.file("big.cap")), "previous\r\n");
  }
}

}  // namespace
}  // namespace scriv
