#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "core/cap_file.h"
#include "core/capture_log.h"
#include "core/codec.h"
#include "tests/support/temp_dir.h"

namespace scriv {
namespace {

using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

const std::vector<std::string> kLines = {
    "1.5,0.0.0.0,2,記録日=2015/06/12 10:00:00",
    "2.25,192.168.0.5,6721,ｱｲｳ①㈱髙纊@[YEN]@@[CM]@",
};

std::string Cp932File(const std::vector<std::string>& lines, const char* br = "\r\n") {
  std::string s;
  for (const auto& l : lines) s += EncodeCp932(l) + br;
  return s;
}

TEST(CapText, ShortLinesDroppedByCharacterCount) {
  // "0,1,2,3" has 7 characters; "1,2,3,日本語あい" has 11; "1,2,3,日本" has only 8, though
  // it is 10 bytes in CP932 and 12 in UTF-8 (a byte count would wrongly keep it).
  const std::vector<std::string> lines = {kLines[0], "0,1,2,3",   "1,2,3,日本", "1,2,3,日本語あい",
                                          "",        "123456789", "1234567890"};
  EXPECT_EQ(ParseCapText(Cp932File(lines)),
            (std::vector<std::string>{kLines[0], "1,2,3,日本語あい", "1234567890"}));
}

TEST(CapText, EveryLineBreakFormAndBomVariant) {
  const std::string a = "1.0,a,6711,first", b = "2.0,b,6711,second", c = "3.0,c,6711,third";
  const std::vector<std::string> want = {a, b, c};
  EXPECT_EQ(ParseCapText(a + "\r\n" + b + "\r" + c + "\n"), want);
  EXPECT_EQ(ParseCapText(a + "\n" + b + "\r\n" + c), want);  // no break after the last line
  EXPECT_EQ(ParseCapText(a + "\r\r\n\n" + b + "\n\r" + c), want);

  // The UTF-8 and UTF-16 twins of a CP932 file give the same log.
  const std::string cp932 = Cp932File(kLines);
  std::string utf8 = "\xEF\xBB\xBF";
  for (const auto& l : kLines) utf8 += l + "\r\n";
  ASSERT_EQ(ParseCapText(cp932), kLines);
  EXPECT_EQ(ParseCapText(utf8), kLines);
  std::string utf16le = "\xFF\xFE";
  for (unsigned char ch : std::string("1.5,0.0.0.0,2,abcdef\r\n")) {
    utf16le.push_back(static_cast<char>(ch));
    utf16le.push_back('\0');
  }
  EXPECT_EQ(ParseCapText(utf16le), (std::vector<std::string>{"1.5,0.0.0.0,2,abcdef"}));
}

TEST(CapText, LargeFilesSplitCorrectlyAtEveryOffset) {
  // Files beyond 1 MB are decoded in pieces: a double-byte character or a CR LF cut by the
  // end of a piece must come out whole.
  std::vector<std::string> body;
  for (int i = 0; i < 30000; ++i)
    body.push_back(std::to_string(i) + ".5,192.168.0.9,6721,日本語ｱ①");
  bool cutLead = false, cutCrLf = false;
  for (std::size_t shift = 0; shift < 40 && !(cutLead && cutCrLf); ++shift) {
    std::vector<std::string> lines = body;
    lines.insert(lines.begin(), "0,a,1," + std::string(shift, 'x') + "padding");
    const std::string bytes = Cp932File(lines);
    ASSERT_GT(bytes.size(), std::size_t{1} << 20);
    // The last byte of the first piece: a lead byte of 日, 本, 語 or ①, or the CR of a CR LF.
    const auto last = static_cast<unsigned char>(bytes[(std::size_t{1} << 20) - 1]);
    const bool lead = last == 0x93 || last == 0x96 || last == 0x8C || last == 0x87;
    const bool cr = last == '\r';
    if ((!lead || cutLead) && (!cr || cutCrLf)) continue;
    cutLead |= lead;
    cutCrLf |= cr;
    ASSERT_EQ(ParseCapText(bytes), lines) << shift;
  }
  EXPECT_TRUE(cutLead && cutCrLf);
}

TEST(CapFile, SaveWritesCp932WithCrLfAndForcedExtension) {
  TempDir dir;
  const LineStore lines(kLines);
  const std::string written = SaveCapFile(lines, dir.file("minutes.txt"));
  EXPECT_EQ(written, dir.file("minutes.cap"));
  EXPECT_FALSE(std::filesystem::exists(dir.file("minutes.txt")));
  EXPECT_EQ(ReadBytes(written), Cp932File(kLines));
  EXPECT_EQ(ReadCapFile(written), kLines);
  EXPECT_EQ(ReadLogFile(written), kLines);

  // An empty log gives an empty file; no temporary file is left behind.
  SaveCapFile({}, dir.file("empty"));
  EXPECT_EQ(ReadBytes(dir.file("empty.cap")), "");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            2);
}

TEST(CapFile, FailedSaveKeepsThePreviousFile) {
  TempDir dir;
  const std::string target = dir.file("keep.cap");
  WriteBytes(target, "previous content\r\n");
  const LineStore lines(kLines);

  // Over a directory: the rename fails, even for root.
  std::filesystem::create_directory(dir.file("isdir.cap"));
  try {
    SaveCapFile(lines, dir.file("isdir.cap"));
    FAIL() << "saving over a directory succeeded";
  } catch (const FileError& e) {
    EXPECT_NE(std::string(e.what()).find("isdir.cap"), std::string::npos) << e.what();
  }
  EXPECT_TRUE(std::filesystem::is_directory(dir.file("isdir.cap")));
  EXPECT_TRUE(std::filesystem::is_empty(dir.file("isdir.cap")));

  // Into a folder that does not exist.
  EXPECT_THROW(SaveCapFile(lines, dir.file("missing/x.cap")), FileError);

  // Into a read-only folder (not enforceable when running as root).
  std::filesystem::permissions(
      dir.path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  if (::access(dir.path().c_str(), W_OK) != 0) {
    EXPECT_THROW(SaveCapFile(lines, target), FileError);
  }
  std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_all);

  EXPECT_EQ(ReadBytes(target), "previous content\r\n");
  // Only the two entries made here remain: no temporary files.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            2);
}

TEST(CapFile, SaveReplacesThroughSymlinkAndHonoursUmask) {
  TempDir dir;
  WriteBytes(dir.file("real.cap"), "old\r\n");
  std::filesystem::create_symlink(dir.file("real.cap"), dir.file("link.cap"));
  const mode_t old = ::umask(022);
  SaveCapFile(LineStore{"1,2,3,4567890"}, dir.file("link.cap"));
  ::umask(old);
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("link.cap")));
  EXPECT_EQ(ReadBytes(dir.file("real.cap")), "1,2,3,4567890\r\n");
  struct stat st {};
  ASSERT_EQ(::stat(dir.file("real.cap").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST(CapFile, ReadErrorsThrowFileError) {
  TempDir dir;
  EXPECT_THROW(ReadCapFile(dir.file("nope.cap")), FileError);
  EXPECT_THROW(ReadLogFile(dir.file("nope.log")), FileError);
  EXPECT_THROW(ReadCapFile(dir.path().string()), FileError);
}

TEST(LegacyLog, ConvertsMatchingLinesAndSkipsTheRest) {
  const std::string longField(601, 'a');
  const std::string text = EncodeCp932(
      "0:1:2:3:250 192.168.0.5:6711 a,b\r\n"
      "1:0:0:0:0?10.0.0.1:6721?日本語,あ\\\r\n"
      "short\r\n"
      "0:0:0:1:0 10.0.0.1:6711 \r\n"  // empty payload: no match
      "x:0:0:1:0 10.0.0.1:6711 payload\r\n"
      "0:0:0:1:0 10.0.0.1 6711 payload\r\n"  // no ':' before the port
      "0:0:0:1:0 " +
      longField +
      ":6711 p\r\n"
      "0:0:0:1:0 10.0.0.1:6711 " +
      longField +
      "\r\n"
      "0:0:0:1:0 10.0.0.1:6711 " +
      longField.substr(1) +
      "\n"
      "0:0:0:0:5 1.2.3.4:-1 x");
  const auto lines = ParseLegacyLogText(text);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "3723.250000,192.168.0.5,6711,a@[CM]@b");
  EXPECT_EQ(lines[1], "86400.000000,10.0.0.1,6721,日本語@[CM]@あ\\");
  EXPECT_EQ(lines[2], "1.000000,10.0.0.1,6711," + longField.substr(1));
  EXPECT_EQ(lines[3], "0.005000,1.2.3.4,-1,x");
}

// Characters with two codes (EE E0 / FB FC "髙", ED 95 / FA B1 "﨑", 87 90 / 81 E0 "≒"), bytes
// without meaning and a lead byte at the end of a line keep their bytes through load and save,
// also where a pair straddles the reader's 1 MiB pieces.
TEST(CapFile, LoadAndSaveKeepEveryByte) {
  TempDir dir;
  const std::string odd = "\xEE\xE0\xED\x95\x87\x90|\x80|\xFF|\x85\x40|\xFB\xFC";
  std::string bytes = "1.5,0.0.0.0,2,\x8B\x4C\x98\x5E\x93\xFA=" + odd + "\r\n";
  bytes += "2.25,192.168.0.5,6721," + odd + "@[CM]@\x81\r\n";
  const std::string filler = "3,192.168.0.5,6711,";
  bytes += filler + std::string((1u << 20) - 1 - bytes.size() - filler.size(), 'x');
  bytes += "\xEE\xE0\r\n";  // EE at the last byte of the first piece
  bytes += "4,192.168.0.5,6711,\x87\x90\r\n";
  WriteBytes(dir.file("in.cap"), bytes);
  const LineStore lines = ReadLogFile(dir.file("in.cap"));
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(DisplayText(lines[3]), "4,192.168.0.5,6711,≒");
  EXPECT_EQ(ReadBytes(SaveCapFile(lines, dir.file("out.cap"))), bytes);

  // The legacy reader keeps a payload's bytes too.
  WriteBytes(dir.file("old.log"), "0:0:0:1:0 10.0.0.1:6711 " + odd + "\r\n");
  EXPECT_EQ(ReadBytes(SaveCapFile(ReadLogFile(dir.file("old.log")), dir.file("old.cap"))),
            "1.000000,10.0.0.1,6711," + odd + "\r\n");
}

TEST(LegacyLog, ChosenForLogExtensionInAnyCase) {
  TempDir dir;
  const std::string legacy = "0:1:2:3:250 192.168.0.5:6711 a,b\r\n";
  for (const char* name : {"x.log", "x.LOG", "y.Log"}) {
    WriteBytes(dir.file(name), legacy);
    EXPECT_EQ(ReadLogFile(dir.file(name)),
              (std::vector<std::string>{"3723.250000,192.168.0.5,6711,a@[CM]@b"}))
        << name;
  }
  WriteBytes(dir.file("x.logs"), legacy);
  EXPECT_EQ(ReadLogFile(dir.file("x.logs")),
            (std::vector<std::string>{"0:1:2:3:250 192.168.0.5:6711 a,b"}));
}

std::string Utf16Le(const std::string& ascii) {
  std::string out;
  for (char c : ascii) {
    out.push_back(c);
    out.push_back('\0');
  }
  return out;
}

// The counts and first line numbers each reader reports, for the window and convert alike.
TEST(ReadReports, CountsAndFirstLineOfEachKind) {
  struct Case {
    const char* name;
    bool legacy;
    std::string bytes;
    std::size_t read, records, bad, firstBad, skipped, firstSkipped, replaced, firstReplaced;
    std::string encoding;
    std::size_t linesInLog;
  } cases[] = {
      {"clean cap", false, Cp932File(kLines), 2, 2, 0, 0, 0, 0, 0, 0, "CP932", 2},
      {"empty file", false, "", 0, 0, 0, 0, 0, 0, 0, 0, "CP932", 0},
      {"empty and short lines", false, "\r\n" + EncodeCp932(kLines[0]) + "\r\nshort\r\n", 3, 1, 0,
       0, 2, 1, 0, 0, "CP932", 1},
      {"bad lines stay", false,
       "abc,192.168.0.9,6711,x\r\n1,192.168.0.9,6711,x\r\nno commas at all\r\n", 3, 1, 2, 1, 0, 0,
       0, 0, "CP932", 3},
      {"invalid CP932 bytes", false,
       "1,192.168.0.9,6711,ok\r\n2,192.168.0.9,6711,\x82\xA0\xFF\x85\x40\r\n", 2, 2, 0, 0, 0, 0, 2,
       2, "CP932", 2},
      {"UTF-8 without CP932 form", false,
       "\xEF\xBB\xBF"
       "1,192.168.0.9,6711,\xE2\x82\xAC\xE2\x82\xAC\xE3\x81\x82\n",
       1, 1, 0, 0, 0, 0, 2, 1, "UTF-8", 1},
      {"UTF-16LE without BOM", false, Utf16Le("1,192.168.0.9,6711,abc\r\nx\r\n"), 2, 1, 0, 0, 1, 2,
       0, 0, "UTF-16LE（BOMなし）", 1},
      {"legacy", true,
       "0:1:2:3:250 192.168.0.5:6711 a,b\r\nshort\r\n0:0:0:1:99999999999 1.2.3.4:6711 x\r\n"
       "200:0:0:0:0 1.2.3.4:6711 far away\r\n0:0:0:1:0 1.2.3.4:6711 \x82\xA0\xFF\r\n",
       5, 2, 0, 0, 3, 2, 1, 5, "CP932", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReadReport r;
    r.linesRead = 99;  // a reader starts the report afresh
    const LineStore lines = c.legacy ? ParseLegacyLogText(c.bytes, &r) : ParseCapText(c.bytes, &r);
    EXPECT_EQ(lines.size(), c.linesInLog);
    EXPECT_EQ(r.linesRead, c.read);
    EXPECT_EQ(r.recordsKept, c.records);
    EXPECT_EQ(r.badLines, c.bad);
    EXPECT_EQ(r.firstBadLine, c.firstBad);
    EXPECT_EQ(r.linesSkipped, c.skipped);
    EXPECT_EQ(r.firstSkippedLine, c.firstSkipped);
    EXPECT_EQ(r.charsReplaced, c.replaced);
    EXPECT_EQ(r.firstReplacedLine, c.firstReplaced);
    EXPECT_EQ(r.encoding, c.encoding);
    EXPECT_EQ(r.linesRead, r.recordsKept + r.badLines + r.linesSkipped);
    // The lines are the same with or without a report.
    EXPECT_EQ(c.legacy ? ParseLegacyLogText(c.bytes) : ParseCapText(c.bytes), lines);
  }
}

TEST(ReadReports, DescribedInOneLine) {
  ReadReport r;
  ParseLegacyLogText(
      "0:0:0:1:0 1.2.3.4:6711 ok\r\n0:0:0:1:0 " + std::string(601, 'a') + ":6711 p\r\n", &r);
  EXPECT_EQ(DescribeReadReport(r),
            "読んだ行 2、記録 1、不正な行 0、飛ばした行 1（最初は "
            "2行目：アドレスが600文字を超えています（「0:0:0:1:0 " +
                std::string(30, 'a') + "…」））、置き換えた文字 0");
  ParseCapText("abc,1,2,3456789\r\n", &r);
  EXPECT_EQ(DescribeReadReport(r),
            "読んだ行 1、記録 0、不正な行 1（最初は "
            "1行目：時刻「abc」が数値ではありません（「abc,1,2,3456789」））、"
            "飛ばした行 0、置き換えた文字 0");
}

TEST(ReadReports, BinaryWithNulBytesIsNotTakenForUtf16) {
  // NUL bytes at both positions (a binary) or none (code page 932): no UTF-16 guess.
  std::string binary;
  for (int i = 0; i < 600; ++i) binary += std::string("\0\0\x01\x02\0\x7F\x10\0", 8);
  ReadReport r;
  ParseCapText(binary, &r);
  EXPECT_EQ(r.encoding, "CP932");
  ParseCapText(Cp932File(kLines), &r);
  EXPECT_EQ(r.encoding, "CP932");
}

TEST(LoadLogFile, RefusesFilesWithoutRecordsNamingThem) {
  TempDir dir;
  WriteBytes(dir.file("empty.cap"), "");
  WriteBytes(dir.file("pic.cap"), std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR\0\0\x01\0", 20));
  WriteBytes(dir.file("times.cap"), "nan,192.168.0.9,6721,x\r\n1e10,192.168.0.9,6721,x\r\n");
  WriteBytes(dir.file("text.log"), "this is a diary, not a log\r\n");
  const std::pair<const char*, const char*> cases[] = {
      {"empty.cap", " には記録が1行もありません。"},
      {"pic.cap",
       " はキャプチャーファイルではありません（4 行のうち記録として読める行がありません）。"},
      {"times.cap",
       " はキャプチャーファイルではありません（2 行のうち記録として読める行がありません）。"},
      {"text.log",
       " はキャプチャーファイルではありません（1 行のうち記録として読める行がありません）。"},
  };
  for (const auto& [name, message] : cases) {
    ReadReport r;
    try {
      LoadLogFile(dir.file(name), r);
      ADD_FAILURE() << name << " was loaded";
    } catch (const NotARecordingError& e) {
      EXPECT_EQ(std::string(e.what()), dir.file(name) + message);
    }
  }
  WriteBytes(dir.file("ok.cap"), Cp932File(kLines));
  ReadReport r;
  EXPECT_EQ(LoadLogFile(dir.file("ok.cap"), r), kLines);
  EXPECT_TRUE(r.clean());
}

TEST(LoadLogFile, LongLineIsRefusedWithItsNumber) {
  TempDir dir;
  // Exactly the limit is taken; one byte more is not. In UTF-16 the limit counts file bytes.
  const std::string head = "1,192.168.0.9,6721,ok\r\n";
  WriteBytes(dir.file("max.cap"), head + "2,a,1," + std::string(kMaxFileLineBytes - 6, 'x'));
  EXPECT_EQ(ReadCapFile(dir.file("max.cap")).size(), 2u);
  WriteBytes(dir.file("over.cap"), head + "\r\n\n\r" + std::string(kMaxFileLineBytes + 1, 'x'));
  try {
    ReadCapFile(dir.file("over.cap"));
    ADD_FAILURE();
  } catch (const FileError& e) {
    EXPECT_EQ(std::string(e.what()),
              dir.file("over.cap") + ": 5行目が長すぎます（16 MiB を超えています）。");
  }
  WriteBytes(dir.file("over16.cap"),
             Utf16Le("1,192.168.0.9,6721,ok\r\n") + std::string(kMaxFileLineBytes + 2, 'x'));
  EXPECT_THROW(ReadCapFile(dir.file("over16.cap")), FileError);
  WriteBytes(dir.file("over.log"), std::string(kMaxFileLineBytes + 1, 'x'));
  EXPECT_THROW(ReadLogFile(dir.file("over.log")), FileError);
}

TEST(CaptureLogFiles, ReplaceAndSaveRoundTrip) {
  TempDir dir;
  CaptureLog log;
  log.append("stale line that goes away");
  log.replace(ParseCapText(Cp932File(kLines)));
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log.line(1), kLines[1]);
  const std::string path = SaveCapFile(log.lines(), dir.file("r.cap"));
  EXPECT_EQ(ReadCapFile(path), kLines);
}

}  // namespace
}  // namespace scriv
