// The spreadsheet export: the five columns in the workbook, and a failed write.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "core/file_error.h"
#include "tests/support/cli_run.h"
#include "tests/support/temp_dir.h"
#include "views/xlsx_export.h"

namespace scriv::test {
namespace {

TEST(XlsxExport, FiveColumnsInSheet1) {
  TempDir dir;
  PlayData d;
  d.lines.push_back("3723.25,192.168.0.5,6711,あいう");
  d.lines.push_back("3724,192.168.0.5,6711,");
  d.ColorList = {{"IP", "名前", ""}, {"192.168.0.5", "a", ""}};
  EXPECT_EQ(WriteXlsxExport(d, dir.file("book.csv")), dir.file("book.xlsx"));
  const CliResult sheet =
      RunShell("unzip -p '" + dir.file("book.xlsx") + "' xl/worksheets/sheet1.xml xl/workbook.xml");
  ASSERT_EQ(sheet.exitCode, 0) << sheet.err;
  EXPECT_TRUE(sheet.out.find("01:02:03\"250") != std::string::npos ||
              sheet.out.find("01:02:03&quot;250") != std::string::npos)
      << sheet.out;
  EXPECT_NE(sheet.out.find("あいう"), std::string::npos);
  EXPECT_NE(sheet.out.find("表出までの時間"), std::string::npos);
  EXPECT_NE(sheet.out.find("name=\"Sheet1\""), std::string::npos);
  EXPECT_NE(sheet.out.find("<v>3</v>"), std::string::npos);  // three full-width characters
}

TEST(XlsxExport, MissingFolderOrFolderInPlaceFails) {
  TempDir dir;
  PlayData d;
  d.lines.push_back("1,192.168.0.5,6711,x");
  EXPECT_THROW(WriteXlsxExport(d, dir.file("none/book.xlsx")), FileError);
  std::filesystem::create_directory(dir.file("book.xlsx"));
  EXPECT_THROW(WriteXlsxExport(d, dir.file("book")), FileError);
  EXPECT_TRUE(std::filesystem::is_directory(dir.file("book.xlsx")));
}

TEST(XlsxExport, ReadOnlyFolderKeepsThePreviousFile) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
  TempDir dir;
  PlayData d;
  d.lines.push_back("1,192.168.0.5,6711,x");
  WriteBytes(dir.file("book.xlsx"), "old");
  ::chmod(dir.path().c_str(), 0555);
  EXPECT_THROW(WriteXlsxExport(d, dir.file("book.xlsx")), FileError);
  ::chmod(dir.path().c_str(), 0755);
  EXPECT_EQ(ReadBytes(dir.file("book.xlsx")), "old");
}

}  // namespace
}  // namespace scriv::test
