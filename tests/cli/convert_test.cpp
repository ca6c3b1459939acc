// scrivlog-cli convert: the bytes it writes and how it fails.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <random>

#include "tests/support/cli_run.h"

namespace scriv::test {
namespace {

// Runs the command-line program as a child process on files made in a TempDir and checks its exit
// status, its stderr text and the bytes it leaves on disk. The first tests cover convert; the
// later ones cover help, replay and the argument checks of record. Calls go through RunCli or,
// where a stop signal is needed, RunCliSignalled, and come back as a CliResult. The tables share
// the expectations in their loops. Exit status 2 stands for a usage error, 1 for input or output
// that failed while the command ran.
TEST(CliConvert, LegacyLogBecomesCapInCp932WithCrLf) {
  TempDir dir;
  // "0:1:2:3:250 192.168.0.5:6711 a,b" then a line in Shift-JIS: "あ" is 0x82 0xA0.
  WriteBytes(dir.file("old.log"),
             "0:1:2:3:250 192.168.0.5:6711 a,b\r\n"
             "0:0:0:1:5 10.0.0.2:6721 x\x82\xA0\r\n"
             "short\r\n");
  // The extension given with -o is replaced, so new.txt becomes new.cap. The legacy time is
  // days:hours:minutes:seconds:milliseconds: 0:1:2:3:250 gives 3600 + 120 + 3 + 0.250 =
  // 3723.250000, and a last part of 5 gives .005, not .5. The comma in the text becomes @[CM]@
  // because a plain one separates fields in a .cap.
  CliResult r = RunCli({"convert", dir.file("old.log"), "-o", dir.file("new.txt")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_FALSE(std::filesystem::exists(dir.file("new.txt")));
  EXPECT_EQ(ReadBytes(dir.file("new.cap")),
            "3723.250000,192.168.0.5,6711,a@[CM]@b\r\n"
            "1.005000,10.0.0.2,6721,x\x82\xA0\r\n");
}

TEST(CliConvert, Utf8CapWithBomIsWrittenBackAsCp932WithoutShortLines) {
  TempDir dir;
  // The three lines end in LF, a lone CR and CRLF; each must count as a line end and come out as
  // CRLF. The middle line has 7 characters, under the minimum of 10, and is dropped.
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
  // Decoding and encoding again would settle on one code for a character, for example FB FC in
  // place of EE E0, so equality with the input shows that code page 932 bytes are carried over
  // unchanged.
  EXPECT_EQ(ReadBytes(dir.file("out.cap")), bytes);
}

// Bad arguments give 2 even when the input is missing too: missing.cap with -o is a file error
// (1), but without -o it is a usage error (2).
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
    // Must come before the next check: with an empty stderr, size() - 1 wraps round to npos, which
    // is also what find returns, and the comparison would pass.
    ASSERT_FALSE(r.err.empty());
    // The first line break is also the last byte, so the message is exactly one line.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir.file("o.cap")));
  }
}

TEST(CliConvert, OutputIntoMissingFolderFailsAndLeavesNothing) {
  TempDir dir;
  WriteBytes(dir.file("in.cap"), "1,192.168.0.9,6721,hello\r\n");
  CliResult r = RunCli({"convert", dir.file("in.cap"), "-o", dir.file("nope/out.cap")});
  EXPECT_NE(r.exitCode, 0);
  // The missing parent folder must not be created on the way to the failure.
  EXPECT_FALSE(std::filesystem::exists(dir.file("nope")));
}

// UTF-16 bytes of ASCII text, little or big endian, without a byte-order mark.
std::string Utf16(const std::string& ascii, bool bigEndian = false) {
  std::string out;
  for (char c : ascii) {
    if (bigEndian) out.push_back('\0');
    out.push_back(c);
    if (!bigEndian) out.push_back('\0');
  }
  return out;
}

std::string RandomBytes(std::size_t n) {
  // The seed is fixed and the output of mt19937 is set by the standard, so each run tests the same
  // bytes.
  std::mt19937 rng(12345);
  std::string out(n, '\0');
  for (char& c : out) c = static_cast<char>(rng() & 0xFF);
  return out;
}

// Every convert tells what it kept on stderr; a file without one record is refused.
// The first bytes of a PNG picture (signature and the start of its header chunk).
constexpr char kPngHead[] = "\x89PNG\r\n\x1A\n\0\0\0\rIHDR\0\0\x01\0\0\0\x01\0\x08\x06\0\0\0";

TEST(CliConvert, ReportsWhatWasKeptAndRefusesFilesWithoutRecords) {
  const std::string longField(601, 'a');
  struct Case {
    const char* name;
    const char* file;
    std::string bytes;
    int exitCode;
    std::string report;  // a part of stderr
    // Left empty on a successful case, it means that the bytes are not compared.
    std::string output;  // the .cap written (exit 0)
  } cases[] = {
      {"empty file", "e.cap", "", 1, "e.cap には記録が1行もありません。", ""},
      {"random bytes", "r.cap", RandomBytes(5000), 1, "r.cap はキャプチャーファイルではありません",
       ""},
      {"picture", "p.cap", std::string(kPngHead, sizeof kPngHead - 1) + RandomBytes(300), 1,
       "はキャプチャーファイルではありません", ""},
      {"times that are not numbers", "t.cap",
       "nan,192.168.0.9,6721,x\r\ninf,192.168.0.9,6721,x\r\n0x10,192.168.0.9,6721,x\r\nabc,192.168."
       "0.9,6721,x\r\n"
       "1e10,192.168.0.9,6721,x\r\n",
       1, "5 行のうち記録として読める行がありません", ""},
      {"only short lines", "s.cap", "0,1,2,3\r\nhello\r\n", 1,
       "はキャプチャーファイルではありません", ""},
      {"bad, short and unmappable lines", "m.cap",
       "\xEF\xBB\xBF"
       "1,192.168.0.9,6721,ok\r\nshort\r\nabc,192.168.0.9,6721,x\r\n"
       "2,192.168.0.9,6721,\xF0\x9F\x98\x80\xE2\x82\xAC\r\n",
       0,
       "読んだ行 4、記録 2、不正な行 1（最初は "
       "3行目：時刻「abc」が数値ではありません（「abc,192.168.0.9,6721,x」））、"
       "飛ばした行 1（最初は 2行目：10文字未満の行（「short」））、置き換えた文字 2（最初は "
       "4行目）、文字コード UTF-8",
       "1,192.168.0.9,6721,ok\r\nabc,192.168.0.9,6721,x\r\n2,192.168.0.9,6721,??\r\n"},
      {"a time beyond the range among records", "big.cap",
       "1,192.168.0.9,6721,ok\r\n1e10,192.168.0.9,6721,x\r\n", 0,
       "不正な行 1（最初は 2行目：時刻「1e10」が扱える範囲（±1000万秒）を超えています",
       "1,192.168.0.9,6721,ok\r\n1e10,192.168.0.9,6721,x\r\n"},
      {"bytes with no code page 932 meaning", "b.cap", "1,192.168.0.9,6721,\x82\xA0\xFF\r\n", 0,
       "置き換えた文字 1（最初は 1行目）", ""},
      {"UTF-16LE without a byte-order mark", "u.cap",
       Utf16("1.5,192.168.0.9,6721,abc\r\n2,192.168.0.9,6711,def\r\n"), 0,
       "読んだ行 2、記録 2、不正な行 0、飛ばした行 0、置き換えた文字 0、文字コード "
       "UTF-16LE（BOMなし）",
       "1.5,192.168.0.9,6721,abc\r\n2,192.168.0.9,6711,def\r\n"},
      {"UTF-16BE without a byte-order mark", "ube.cap", Utf16("1.5,192.168.0.9,6721,abc\r\n", true),
       0, "文字コード UTF-16BE（BOMなし）", "1.5,192.168.0.9,6721,abc\r\n"},
      {"legacy log with an upper-case extension", "old.LOG", "0:1:2:3:250 192.168.0.5:6711 a,b\r\n",
       0, "読んだ行 1、記録 1、", "3723.250000,192.168.0.5,6711,a@[CM]@b\r\n"},
      {"legacy lines out of range or too long", "old2.log",
       "0:0:0:1:0 10.0.0.1:6711 ok\r\n"
       "0:0:0:99999999999:0 10.0.0.1:6711 x\r\n"
       "0:0:0:1:0 10.0.0.1:6711 " +
           longField +
           "\r\n"
           "20000:0:0:0:0 10.0.0.1:6711 far\r\n",
       0,
       "読んだ行 4、記録 1、不正な行 0、飛ばした行 3（最初は "
       "2行目：数値が範囲（-2147483648～2147483647）を超えています",
       "1.000000,10.0.0.1,6711,ok\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder for each case, so that an out.cap written by an earlier case can't satisfy or
    // spoil the existence check.
    TempDir dir;
    WriteBytes(dir.file(c.file), c.bytes);
    CliResult r = RunCli({"convert", dir.file(c.file), "-o", dir.file("out.cap")});
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_NE(r.err.find(c.report), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;  // one line
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(std::filesystem::exists(dir.file("out.cap")), c.exitCode == 0);
    if (c.exitCode == 0 && !c.output.empty()) {
      EXPECT_EQ(ReadBytes(dir.file("out.cap")), c.output);
    }
  }
}

TEST(CliConvert, LineLongerThanSixteenMebibytesIsRefusedWithItsNumber) {
  TempDir dir;
  WriteBytes(dir.file("long.cap"),
             "1,192.168.0.9,6721,ok\r\n\r\n" + std::string((16u << 20) + 1, 'x'));
  CliResult r = RunCli({"convert", dir.file("long.cap"), "-o", dir.file("out.cap")});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("3行目が長すぎます（16 MiB を超えています）"), std::string::npos) << r.err;
  EXPECT_FALSE(std::filesystem::exists(dir.file("out.cap")));

  // A device without end: refused after 16 MiB, not read for ever.
  if (std::filesystem::exists("/dev/zero")) {
    r = RunCli({"convert", "/dev/zero", "-o", dir.file("out.cap")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("1行目が長すぎます"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir.file("out.cap")));
  }
}

TEST(Cli, EveryCommandGivesItsUsageForHelp) {
  for (const char* command : {"convert", "analyze", "replay", "record", "capture"}) {
    for (const char* help : {"--help", "-h"}) {
      CliResult r = RunCli({command, help});
      EXPECT_EQ(r.exitCode, 0) << command << " " << r.err;
      // rfind with position 0 tests for a prefix. Asked-for usage goes to stdout and leaves stderr
      // empty, unlike the usage errors.
      EXPECT_EQ(r.out.rfind(std::string("usage: scrivlog-cli ") + command + " ", 0), 0u) << r.out;
      EXPECT_EQ(r.err, "");
    }
  }
  // Anywhere among the arguments, without running the command.
  TempDir dir;
  // The missing input would give exit status 1 if convert ran, so 0 shows that --help is handled
  // first.
  CliResult r = RunCli({"convert", dir.file("missing.cap"), "-o", dir.file("o.cap"), "--help"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_FALSE(std::filesystem::exists(dir.file("o.cap")));
}

// replay on the loopback interface only: its sources are 127.0.0.1 and individual mode sends
// to the sources.
TEST(CliReplay, StopSignalsGiveTheShellsExitCodes) {
#ifdef _WIN32
  // The console's Ctrl+Break does not reach a child started without a console under Wine.
  GTEST_SKIP() << "stop requests are console control events on Windows";
#endif
  TempDir dir;
  // The second record is far beyond the 2 s before the signal plus the 10 s that RunCliSignalled
  // waits, so a replay that ignored the signal would be killed at about 12 s and not end by
  // itself.
  WriteBytes(dir.file("in.cap"), "0.2,127.0.0.1,6711,first\r\n30,127.0.0.1,6711,second\r\n");
  for (const auto& [sig, code] : {std::pair{SIGINT, 130}, std::pair{SIGTERM, 143}}) {
    CliResult r = RunCliSignalled(
        {"replay", dir.file("in.cap"), "--address", "127.0.0.1", "--mode", "individual", "--quiet"},
        // Late enough that a loaded machine has installed the stop handlers (the second
        // record is due at 30 s, so the replay is still running).
        sig, 2000);
    // Needed beside the exit code: CliResult also reports 128 + signal for a process that the
    // signal killed, so 130 (128 + 2) and 143 (128 + 15) alone don't show that the program exited
    // by itself.
    EXPECT_FALSE(r.killed) << sig;
    EXPECT_EQ(r.exitCode, code) << r.err;
  }
}

TEST(CliReplay, BadTimesAreUsageErrorsOrNamedLines) {
  TempDir dir;
  WriteBytes(dir.file("in.cap"), "0.2,127.0.0.1,6711,first\r\n");
  // Strings that a floating-point parser may accept, so the range has to be checked after parsing.
  // 0 is allowed here, unlike for --seconds of record.
  for (const char* from : {"inf", "nan", "-1", "1e10", "-inf"}) {
    CliResult r = RunCli({"replay", dir.file("in.cap"), "--address", "127.0.0.1", "--from", from});
    EXPECT_EQ(r.exitCode, 2) << from << r.err;
    EXPECT_NE(r.err.find("--from must be a number of seconds from 0 to 10000000"),
              std::string::npos)
        << r.err;
  }
  // A time of 1e10 s in the data: the load names the line instead of a replay length of
  // -2147483648 s.
  WriteBytes(dir.file("big.cap"), "0.2,127.0.0.1,6711,first\r\n1e10,127.0.0.1,6711,x\r\n");
  CliResult r =
      RunCli({"replay", dir.file("big.cap"), "--address", "127.0.0.1", "--mode", "individual"});
  // A bad time in the data is a load failure with status 1, while the same 1e10 given to --from is
  // a usage error with status 2.
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("読み込みエラー：2行目：時刻「1e10」が扱える範囲（±1000万秒）を超えています"
                       "（「1e10,127.0.0.1,6711,x」）"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find("-2147483648"), std::string::npos);
}

TEST(Cli, RecordingSecondsBeyondTheClockAreUsageErrors) {
  TempDir dir;
  for (const char* seconds : {"1e300", "inf", "nan", "0", "-5"}) {
    CliResult r = RunCli({"record", "--address", "127.0.0.1", "--channel", "1", "--group", "A",
                          "--seconds", seconds, "-o", dir.file("o.cap")});
    EXPECT_EQ(r.exitCode, 2) << seconds << r.err;
    EXPECT_NE(r.err.find("--seconds must be a positive number up to 10000000"), std::string::npos)
        << r.err;
    // The arguments are refused before an output file is made.
    EXPECT_FALSE(std::filesystem::exists(dir.file("o.cap")));
  }
}

TEST(CliReplay, FailedSendNamesTheReasonAndCutsThePayload) {
  TempDir dir;
  // A record with no source: individual mode has no address to send it to.
  const std::string payload(100000, 'p');
  // The empty second field is the missing source address.
  WriteBytes(dir.file("in.cap"), "0.1,,6711," + payload + "\r\n");
  CliResult r = RunCli(
      {"replay", dir.file("in.cap"), "--address", "127.0.0.1", "--mode", "individual", "--quiet"});
  EXPECT_EQ(r.exitCode, 1);
  const std::string want =
      "Play::Timer(4) / 送信モード3：送信に失敗。 data=" + std::string(80, 'p') +
      "… (no destination address or port out of range)\n";
  EXPECT_NE(r.err.find(want), std::string::npos) << r.err.substr(0, 400);
  // The 100000-byte payload must not appear elsewhere in stderr either; the message quotes its
  // first 80 characters.
  EXPECT_LT(r.err.size(), 1000u);
}

}  // namespace
}  // namespace scriv::test
