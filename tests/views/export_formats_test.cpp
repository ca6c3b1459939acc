// The export formats: the CSV variants' bytes, the spreadsheet rows, and what a failed write
// leaves behind.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <unistd.h>
#endif

#include <filesystem>

#include "core/codec.h"
#include "core/file_error.h"
#include "tests/support/temp_dir.h"
#include "views/export_formats.h"

namespace scriv::test {
namespace {

// A play data list with ColorList rows for .5 (A) and .6 (B); other sources have no row.
PlayData Data(std::initializer_list<std::string_view> lines) {
  PlayData d;
  for (auto l : lines) d.lines.push_back(l);
  d.ColorList = {{"IP", "名前", ""}, {"192.168.0.5", "a", ""}, {"192.168.0.6", "b", ""}};
  return d;
}

TEST(ExportCsv, AccuracyColumnsCountsLettersAndTimes) {
  const PlayData d = Data({
      "0,0.0.0.0,2,記録日=2015",                     // header: left out
      "3723.25,192.168.0.5,6711,あいう",             // three full-width: 3
      "3724.5,192.168.0.6,6721,192.168.0.6,typing",  // typing update: left out
      "3725,192.168.0.6,6711,abc",                   // three half-width: 1
      "3726,10.0.0.9,6723,x@[LF]@@[CR]@y",           // no ColorList row: '@'; CR LF -> ■
      "3720,192.168.0.5,6711,",                      // backwards: negative difference
  });
  EXPECT_EQ(RenderAccuracyCsv(d),
            "時刻,表出までの時間,入力者,文字数,入力文字\r\n"
            "\"01:02:03\"\"250\",0.000000,A,3,あいう\r\n"
            "\"01:02:05\"\"000\",1.750000,B,1,abc\r\n"
            "\"01:02:06\"\"000\",1.000000,@,2,x■y\r\n"
            "\"01:02:00\"\"000\",-6.000000,A,0,\r\n");
  EXPECT_EQ(RenderAccuracyCsv(Data({})), "時刻,表出までの時間,入力者,文字数,入力文字\r\n");
}

TEST(ExportCsv, RecordsQuotingAndTypingUpdates) {
  const PlayData d = Data({
      "0,0.0.0.0,2,A=B",
      "1.5,192.168.0.6,6721,192.168.0.6,text alone",  // typing update: the text after the address
      "2,192.168.0.6,6721,nocomma",                   // typing update without a comma: empty
      "3,192.168.0.5,6711,a@[CM]@b c",                // comma and space: one quoted field
      "4,192.168.0.5,6723,say \"hi\"",                // quotes doubled
      "5,192.168.0.5,6711,tab\there",                 // control character
      "6,192.168.0.5,6711,@[YEN]@",                   // backslash, as it is
  });
  EXPECT_EQ(RenderRecordsCsv(d, ExportFormat::CsvAll),
            "0,0.0.0.0,2,A=B\r\n"
            "1.5,192.168.0.6,6721,\"text alone\"\r\n"
            "2,192.168.0.6,6721,\r\n"
            "3,192.168.0.5,6711,\"a,b c\"\r\n"
            "4,192.168.0.5,6723,\"say \"\"hi\"\"\"\r\n"
            "5,192.168.0.5,6711,\"tab\there\"\r\n"
            "6,192.168.0.5,6711,\\\r\n");
  EXPECT_EQ(RenderRecordsCsv(d, ExportFormat::CsvRaw),
            "3,192.168.0.5,6711,\"a,b c\"\r\n"
            "4,192.168.0.5,6723,\"say \"\"hi\"\"\"\r\n"
            "5,192.168.0.5,6711,\"tab\there\"\r\n"
            "6,192.168.0.5,6711,\\\r\n");
  EXPECT_EQ(RenderRecordsCsv(Data({}), ExportFormat::CsvAll), "");
  EXPECT_EQ(RenderRecordsCsv(Data({}), ExportFormat::CsvRaw), "");
}

TEST(ExportSheet, RowsOfTheSpreadsheet) {
  const PlayData d = Data({
      "3723.25,192.168.0.5,6711,あいう",
      "3724,192.168.0.6,6721,192.168.0.6,x",  // typing update: left out
      "3725,192.168.0.6,6711,",               // empty text: 0.00
      "3726.5,10.0.0.9,6711,$改行$",          // counted from the previous line's time
      "3726,192.168.0.5,6723,a@[CR]@b",       // backwards: 0.00; CR escapes removed
  });
  const std::vector<SheetRow> rows = BuildSheetRows(d);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].time, "01:02:03\"250");
  EXPECT_EQ(rows[0].shown, "0.00");
  EXPECT_EQ(rows[0].member, "A");
  EXPECT_EQ(rows[0].chars, 3);
  EXPECT_EQ(rows[1].shown, "0.00");
  EXPECT_EQ(rows[1].text, "");
  EXPECT_EQ(rows[2].shown, "1.50");
  EXPECT_EQ(rows[2].member, "@");
  EXPECT_EQ(rows[2].text, "■");
  EXPECT_EQ(rows[2].chars, 3);  // "$改行$": 6 bytes
  EXPECT_EQ(rows[3].shown, "0.00");
  EXPECT_EQ(rows[3].text, "ab");
  EXPECT_EQ(rows[3].chars, 1);
}

TEST(ExportFile, WritesCp932WithTheExtensionChanged) {
  TempDir dir;
  const PlayData d = Data({"3723.25,192.168.0.5,6711,あ"});
  EXPECT_EQ(WriteExport(d, ExportFormat::CsvRaw, dir.file("out.txt")), dir.file("out.csv"));
  EXPECT_EQ(ReadBytes(dir.file("out.csv")), "3723.25,192.168.0.5,6711,\x82\xA0\r\n");
  EXPECT_EQ(WriteExport(d, ExportFormat::Cap, dir.file("log")), dir.file("log.cap"));
  EXPECT_EQ(ReadBytes(dir.file("log.cap")), "3723.25,192.168.0.5,6711,\x82\xA0\r\n");
}

// A read-only folder and a folder in the target's place: FileError, and the
// previous file of that name is untouched.
TEST(ExportFile, FailedWriteKeepsThePreviousFile) {
  TempDir dir;
  const PlayData d = Data({"1,192.168.0.5,6711,new"});
  const std::string ro = dir.file("ro");
  std::filesystem::create_directory(ro);
  WriteBytes(ro + "/out.csv", "old");
#ifndef _WIN32
  // (A folder's read-only attribute does not stop writes on Windows.)
  namespace fs = std::filesystem;
  fs::permissions(ro, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                          fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  if (::geteuid() != 0) {
    EXPECT_THROW(WriteExport(d, ExportFormat::CsvAll, ro + "/out.csv"), FileError);
    EXPECT_EQ(ReadBytes(ro + "/out.csv"), "old");
  }
  fs::permissions(ro, fs::perms::owner_all, fs::perm_options::add);
#endif
  std::filesystem::create_directory(dir.file("folder.csv"));
  EXPECT_THROW(WriteExport(d, ExportFormat::CsvAll, dir.file("folder.csv")), FileError);
  EXPECT_THROW(WriteExport(d, ExportFormat::CsvAll, ""), FileError);
}

}  // namespace
}  // namespace scriv::test
