// scrivlog-cli export: the bytes of each format, the Lua run without a window, and failures.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <filesystem>

#include "tests/support/cli_run.h"

namespace scriv::test {
namespace {

// A header, "あいう" (82 A0 82 A2 82 A4) by .5, a typing update and a committed line by .6,
// and an edit command with an escaped comma and a space by .5.
const char* const kLog =
    "0,0.0.0.0,2,A=B\r\n"
    "3723.25,192.168.0.5,6711,\x82\xA0\x82\xA2\x82\xA4\r\n"
    "3724.5,192.168.0.6,6721,192.168.0.6,abc def\r\n"
    "3725,192.168.0.6,6711,abc\r\n"
    "3726,192.168.0.5,6723,a@[CM]@b c\r\n";

// One export format with the name it must write and the exact content. The name differs from the
// one passed to --out, since these formats set their own extension.
struct Golden {
  const char* format;
  const char* file;
  const char* bytes;
};

// csv-all quotes a text with a space or comma, and csv-raw leaves out the header and the typing
// update. In csv-accuracy the second column is the gap to the previous committed line: 3725 -
// 3723.25 = 1.75, then 3726 - 3725 = 1. The three kana count as 3 characters, while abc counts as
// 1 and "a,b c" as 2, which is half of 3 and of 5, rounded down.
TEST(CliExport, FormatsWriteTheirExactBytes) {
  TempDir dir;
  WriteBytes(dir.file("in.cap"), kLog);
  const Golden cases[] = {
      {"cap", "o.cap", kLog},
      {"csv-all", "o.csv",
       "0,0.0.0.0,2,A=B\r\n"
       "3723.25,192.168.0.5,6711,\x82\xA0\x82\xA2\x82\xA4\r\n"
       "3724.5,192.168.0.6,6721,\"abc def\"\r\n"
       "3725,192.168.0.6,6711,abc\r\n"
       "3726,192.168.0.5,6723,\"a,b c\"\r\n"},
      {"csv-raw", "o.csv",
       "3723.25,192.168.0.5,6711,\x82\xA0\x82\xA2\x82\xA4\r\n"
       "3725,192.168.0.6,6711,abc\r\n"
       "3726,192.168.0.5,6723,\"a,b c\"\r\n"},
      {"csv-accuracy", "o.csv",
       "\x8E\x9E\x8D\x8F,\x95\x5C\x8F\x6F\x82\xDC\x82\xC5\x82\xCC\x8E\x9E\x8A\xD4,"
       "\x93\xFC\x97\xCD\x8E\xD2,\x95\xB6\x8E\x9A\x90\x94,\x93\xFC\x97\xCD\x95\xB6\x8E\x9A\r\n"
       "\"01:02:03\"\"250\",0.000000,A,3,\x82\xA0\x82\xA2\x82\xA4\r\n"
       "\"01:02:05\"\"000\",1.750000,B,1,abc\r\n"
       "\"01:02:06\"\"000\",1.000000,A,2,a,b c\r\n"},
  };
  for (const Golden& g : cases) {
    SCOPED_TRACE(g.format);
    // The csv formats share o.csv, so the file of the previous case has to go, or a run that wrote
    // nothing would be compared with old bytes.
    std::filesystem::remove(dir.file(g.file));
    const CliResult r =
        RunCli({"export", dir.file("in.cap"), "--format", g.format, "--out", dir.file("o.txt")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(ReadBytes(dir.file(g.file)), g.bytes);
  }
  const CliResult x =
      RunCli({"export", dir.file("in.cap"), "--format", "xlsx", "--out", dir.file("o")});
  ASSERT_EQ(x.exitCode, 0) << x.err;
  // An .xlsx file is a zip archive, which starts with PK; the rest isn't compared.
  EXPECT_EQ(ReadBytes(dir.file("o.xlsx")).substr(0, 2), "PK");
}

TEST(CliExport, LuaScriptRunsWithoutAWindow) {
  TempDir dir;
  WriteBytes(dir.file("in.cap"), kLog);
  WriteBytes(dir.file("s.lua"),
             "function ExportFile()\n"
             "  local f = io.open(Scrivlog.SaveDialog(), 'wb')\n"
             "  for i = 0, Scrivlog.CountLine() - 1 do\n"
             "    local t, ip, port, text = Scrivlog.ReadLine(i)\n"
             "    f:write(port, '=', text or '', '\\n')\n"
             "  end\n"
             "  f:close()\n"
             "  Scrivlog.Message('\x8A\xAE\x97\xB9')\n"  // "完了"
             "end\n");
  const CliResult r = RunCli({"export", dir.file("in.cap"), "--format", "lua", "--script",
                              dir.file("s.lua"), "--out", dir.file("out.txt")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(ReadBytes(dir.file("out.txt")),
            "2=A=B\n6711=\x82\xA0\x82\xA2\x82\xA4\n6721=192.168.0.6\n6711=abc\n6723=a,b\n");
  // The script passes code page 932 bytes, and the message arrives on stderr as UTF-8.
  EXPECT_NE(r.err.find("メッセージ (from Scrivlog/Lua): 完了"), std::string::npos) << r.err;
}

TEST(CliExport, LuaFailuresAndAStoppedLoop) {
  TempDir dir;
  WriteBytes(dir.file("in.cap"), kLog);
  WriteBytes(dir.file("syntax.lua"), "function ExportFile(\n");
  CliResult r = RunCli({"export", dir.file("in.cap"), "--format", "lua", "--script",
                        dir.file("syntax.lua"), "--out", dir.file("o")});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("読み込み時、問題が発生しました。: Luaスクリプトが開けないか"),
            std::string::npos)
      << r.err;
  WriteBytes(dir.file("loop.lua"), "function ExportFile() while true do end end\n");
  for (int sig : {SIGINT, SIGTERM}) {
    r = RunCliSignalled({"export", dir.file("in.cap"), "--format", "lua", "--script",
                         dir.file("loop.lua"), "--out", dir.file("o")},
                        // Late enough that a loaded sanitizer build has started the script
                        // (which loops for ever) and installed its stop handlers.
                        sig, 2000);
    // An exit code of 128 + sig is also reported for a process killed by the signal, so this check
    // is what shows that the endless script was interrupted and the program exited by itself.
    EXPECT_FALSE(r.killed);
    EXPECT_EQ(r.exitCode, 128 + sig) << r.err;
  }
}

TEST(CliExport, HtmlReportOfAFolder) {
  TempDir dir;
  std::filesystem::create_directory(dir.file("logs"));
  WriteBytes(dir.file("logs/a.cap"), kLog);
  // For html the input is a folder, and .html is added to the name given.
  const CliResult r =
      RunCli({"export", dir.file("logs"), "--format", "html", "--out", dir.file("report")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string html = ReadBytes(dir.file("report.html"));
  EXPECT_EQ(html.rfind("<html>", 0), 0u);
  EXPECT_NE(html.find("<tr><td> a.cap</td></tr>"), std::string::npos);
  // The closing tags are 8 + 7 = 15 characters, so nothing may follow them, not even a line break.
  EXPECT_EQ(html.substr(html.size() - 15), "</table></html>");
}

// Status 2 covers arguments that don't fit together, such as lua without --script or --script with
// another format; status 1 covers files and folders that can't be read or written.
TEST(CliExport, BadInputExitsNonZeroWithoutOutput) {
  TempDir dir;
  WriteBytes(dir.file("in.cap"), kLog);
  WriteBytes(dir.file("empty.cap"), "");
  struct Case {
    std::vector<std::string> args;
    int exitCode;
  };
  const Case cases[] = {
      {{"export", dir.file("in.cap"), "--format", "pdf", "--out", dir.file("o")}, 2},
      {{"export", dir.file("in.cap"), "--format", "lua", "--out", dir.file("o")}, 2},
      {{"export", dir.file("in.cap"), "--format", "csv-all", "--script", "x", "--out",
        dir.file("o")},
       2},
      {{"export", dir.file("in.cap"), "--format", "csv-all"}, 2},
      {{"export", dir.file("missing.cap"), "--format", "csv-all", "--out", dir.file("o")}, 1},
      {{"export", dir.file("empty.cap"), "--format", "csv-all", "--out", dir.file("o")}, 1},
      {{"export", dir.file("in.cap"), "--format", "csv-all", "--out", dir.file("none/o")}, 1},
      {{"export", dir.file("missing"), "--format", "html", "--out", dir.file("o")}, 1},
  };
  for (const Case& c : cases) {
    // Index 3 is the format name in each row, so a new row must keep the order of input, --format,
    // value.
    SCOPED_TRACE(c.args[3]);
    const CliResult r = RunCli(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
  // Looks at the whole folder and not for one name, because the extension of a stray output
  // depends on the format.
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    EXPECT_TRUE(e.path().filename() == "in.cap" || e.path().filename() == "empty.cap") << e.path();
}

// A read-only folder and a full disk (private mount namespaces: a read-only bind mount, a
// small tmpfs): exit 1, one line, and the previous export of that name intact.
TEST(CliExport, ReadOnlyFolderAndFullDiskKeepThePreviousFile) {
  // Tries unshare as well, since root inside a container may still be refused a mount namespace.
  if (::geteuid() != 0 || RunShell("unshare -m true").exitCode != 0)
    GTEST_SKIP() << "needs root and mount namespaces";
  TempDir dir;
  std::string big;
  // About 335 kB in total, so the export can't fit in the 64 kB tmpfs and runs out of space while
  // writing.
  for (int i = 0; i < 4000; ++i)
    big += std::to_string(i) + ",192.168.0.5,6711," + std::string(60, 'x') + "\r\n";
  WriteBytes(dir.file("in.cap"), big);
  const std::string cli = CliPath();
  const std::string out = dir.file("out");
  std::filesystem::create_directory(out);
  // The folder is bound to itself first, so that the read-only remount applies to that mount
  // alone.
  const std::string ro = "mount --bind " + out + " " + out + " && mount -o remount,bind,ro " + out;
  const std::string full = "mount -t tmpfs -o size=64k tmpfs " + out;
  for (const std::string& setup : {ro, full}) {
    SCOPED_TRACE(setup);
    // Both cases start on the tmpfs, and the old file is written before the folder turns
    // read-only, as it couldn't be afterwards. The exit status is kept in rc because cat and ls
    // would overwrite it. cat puts the surviving file on stdout, while ls writes to stderr after
    // the program's message.
    const CliResult r =
        RunShell("unshare -m sh -c '" + full + " && printf old > " + out + "/o.csv && " +
                 (setup == ro ? ro : std::string("true")) + " && " + cli + " export " +
                 dir.file("in.cap") + " --format csv-all --out " + out + "/o.csv; rc=$?; cat " +
                 out + "/o.csv; ls " + out + " >&2; exit $rc'");
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(r.out, "old");
    EXPECT_NE(r.err.find("scrivlog-cli: "), std::string::npos) << r.err;
    EXPECT_EQ(r.err.substr(r.err.find('\n') + 1), "o.csv\n") << r.err;  // no temporary file left
  }
}

}  // namespace
}  // namespace scriv::test
