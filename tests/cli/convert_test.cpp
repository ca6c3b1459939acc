// scrivlog-cli convert: the bytes it writes and how it fails.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/cli/cli_run.h"

namespace scriv::test {
namespace {

TEST(CliConvert, LegacyLogBecomesCapInCp932WithCrLf) {
  TempDir dir;
  // "0:1:2:3:250 192.168.0.5:6711 a,b" then a line in Shift-JIS: "あ" is 0x82 0xA0.
  WriteBytes(dir.file("old.log"),
             "0:1:2:3:250 192.168.0.5:6711 a,b\r\n"
             "0:0:0:1:5 10.0.0.2:6721 x\x82\xA0\r\n"
             "short\r\n");
  CliResult r = RunCli({"convert", dir.file("old.log"), "-o", dir.file("new.txt")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_FALSE(std::filesystem::exists(dir.file("new.txt")));
  EXPECT_EQ(ReadBytes(dir.file("new.cap")),
            "3723.250000,192.168.0.5,6711,a@[CM]@b\r\n"
            "1.005000,10.0.0.2,6721,x\x82\xA0\r\n");
}

TEST(CliConvert, Utf8CapWithBomIsWrittenBackAsCp932WithoutShortLines) {
  TempDir dir;
  WriteBytes(dir.file("in.cap"),
             "\xEF\xBB\xBF"
             "1.5,0.0.0.0,2,\xE8\xA8\x98\xE9\x8C\xB2\xE6\x97\xA5=2015/06/12 10:00:00\n"
             "0,1,2,3\r"
             "2,192.168.0.9,6721,\xE3\x81\x82\r\n");
  CliResult r = RunCli({"convert", dir.file("in.cap"), "--out", dir.file("out.cap")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(ReadBytes(dir.file("out.cap")),
            "1.5,0.0.0.0,2,\x8B\x4C\x98\x5E\x93\xFA=2015/06/12 10:00:00\r\n"
            "2,192.168.0.9,6721,\x82\xA0\r\n");
}

// Second codes of a character (EE E0 "髙", ED 95 "﨑", 87 90 "≒"), a byte without meaning and
// a lead byte before the line end come out as they went in.
TEST(CliConvert, CapKeepsEveryByte) {
  TempDir dir;
  const std::string bytes =
      "1.5,0.0.0.0,2,\x8B\x4C\x98\x5E\x93\xFA=2015/06/12 10:00:00\r\n"
      "2.25,192.168.0.9,6711,\xEE\xE0\xED\x95\x87\x90\x80\x85\x40\x81\r\n";
  WriteBytes(dir.file("in.cap"), bytes);
  CliResult r = RunCli({"convert", dir.file("in.cap"), "-o", dir.file("out.cap")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(ReadBytes(dir.file("out.cap")), bytes);
}

TEST(CliConvert, FailuresExitNonZeroWithOneLineAndNoOutput) {
  TempDir dir;
  struct Case {
    std::vector<std::string> args;
    int exitCode;
  } cases[] = {
      {{"convert", dir.file("missing.cap"), "-o", dir.file("o.cap")}, 1},
      {{"convert", dir.file("missing.cap")}, 2},
      {{"convert"}, 2},
      {{"convert", "a", "b", "-o", dir.file("o.cap")}, 2},
      {{"convert", dir.file("x.cap"), "--bogus", "-o", dir.file("o.cap")}, 2},
      {{"nosuchcommand"}, 2},
  };
  for (const auto& c : cases) {
    CliResult r = RunCli(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.args[0];
    ASSERT_FALSE(r.err.empty());
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir.file("o.cap")));
  }
}

TEST(CliConvert, OutputIntoMissingFolderFailsAndLeavesNothing) {
  TempDir dir;
  WriteBytes(dir.file("in.cap"), "1,192.168.0.9,6721,hello\r\n");
  CliResult r = RunCli({"convert", dir.file("in.cap"), "-o", dir.file("nope/out.cap")});
  EXPECT_NE(r.exitCode, 0);
  EXPECT_FALSE(std::filesystem::exists(dir.file("nope")));
}

}  // namespace
}  // namespace scriv::test
