#include "core/ini_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/file_error.h"
#include "core/codec.h"
#include "tests/support/temp_dir.h"

namespace scriv {
namespace {

using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

TEST(IniRead, AllowListBoundedByFilterCount) {
  const IniFile ini = IniFile::Parse(
      "[main]\r\nFilterCount=2\r\nFilterIP_000=192.168.0.5\r\nFilterIP_001=192.168.0.6\r\n"
      "FilterIP_002=192.168.0.7\r\n");
  std::vector<std::string> list;
  const int n = ini.readInt("main", "FilterCount", 0);
  for (int i = 0; i < n; ++i) {
    char key[32];
    std::snprintf(key, sizeof key, "FilterIP_%03d", i);
    list.push_back(ini.readString("main", key, ""));
  }
  EXPECT_EQ(list, (std::vector<std::string>{"192.168.0.5", "192.168.0.6"}));
}

TEST(IniRead, NamesIgnoreCaseAndValuesAreTrimmed) {
  const IniFile ini = IniFile::Parse(
      "top=1\n[MAIN]\n  onlyown = 1  \nPath= a=b = c \n;Kumomo=1\n[Play ]\nSpeed=50\n"
      "[main]\nKumomo=1\n");
  EXPECT_TRUE(ini.readBool("main", "OnlyOwn", false));
  EXPECT_EQ(ini.readString("Main", "PATH", "?"), "a=b = c");
  EXPECT_FALSE(ini.has("main", "top"));
  EXPECT_FALSE(ini.has("main", ";Kumomo"));  // comment line
  EXPECT_EQ(ini.readInt("play", "speed", 100), 50);
  EXPECT_TRUE(ini.readBool("main", "Kumomo", false));  // a repeated section still counts
  EXPECT_EQ(ini.readString("none", "x", "def"), "def");
}

TEST(IniRead, NumbersAndBooleansFallBackToDefault) {
  const IniFile ini = IniFile::Parse(
      "[s]\nA=12\nB=-7\nC=fast\nD=\nE=12abc\nF=99999999999\nG=2\nH=0\nI=yes\nJ= +3 \n");
  struct Case {
    const char* key;
    int asInt;
    bool asBool;
  } cases[] = {{"A", 12, true},  {"B", -7, true},  {"C", 100, true},      {"D", 100, true},
               {"E", 100, true}, {"F", 100, true}, {"G", 2, true},        {"H", 0, false},
               {"I", 100, true}, {"J", 3, true},   {"missing", 100, true}};
  for (const auto& c : cases) {
    EXPECT_EQ(ini.readInt("s", c.key, 100), c.asInt) << c.key;
    EXPECT_EQ(ini.readBool("s", c.key, true), c.asBool) << c.key;
  }
  EXPECT_FALSE(ini.readBool("s", "C", false));
}

TEST(IniWrite, KeepsOtherLinesAndAppendsWhereMissing) {
  IniFile ini = IniFile::Parse(
      "; settings\r\n[main]\r\nTop=1\r\nUnknown=keep me\r\n\r\n[play]\r\nSpeed=100\r\n");
  ini.writeInt("MAIN", "top", 42);
  ini.writeBool("main", "OnlyOwn", true);
  ini.writeString("ana", "ChasenPath", "/opt/茶筌/bin");
  ini.writeInt("play", "Speed", 150);
  EXPECT_EQ(ini.text(),
            "; settings\r\n[main]\r\ntop=42\r\nUnknown=keep me\r\nOnlyOwn=1\r\n\r\n"
            "[play]\r\nSpeed=150\r\n[ana]\r\nChasenPath=/opt/茶筌/bin\r\n");
  // A value stays on its line: a line break cannot start another key.
  ini.writeString("main", "FilterIP_000", "1.2.3.4\r\n[main]\r\nKumomo=1");
  const IniFile back = IniFile::Parse(ini.text());
  EXPECT_FALSE(back.has("main", "Kumomo"));
  EXPECT_EQ(back.readString("main", "FilterIP_000", ""), "1.2.3.4  [main]  Kumomo=1");
}

TEST(IniFileIo, SaveIsCp932CrLfAndLoadsEveryEncoding) {
  TempDir dir;
  IniFile ini = IniFile::Load(dir.file("Scrivlog.ini"));  // missing: defaults everywhere
  EXPECT_EQ(ini.readInt("play", "Speed", 100), 100);
  ini.writeString("ana", "ChasenPath", "茶筌");
  ini.writeInt("play", "Speed", 80);
  ini.Save(dir.file("Scrivlog.ini"));
  EXPECT_EQ(ReadBytes(dir.file("Scrivlog.ini")),
            "[ana]\r\nChasenPath=" + EncodeCp932("茶筌") + "\r\n[play]\r\nSpeed=80\r\n");
  EXPECT_EQ(IniFile::Load(dir.file("Scrivlog.ini")).readString("ana", "ChasenPath", ""), "茶筌");

  std::string utf16 = "\xFF\xFE";
  for (char c : std::string("[Play]\r\nSPEED=70\r\n")) {
    utf16.push_back(c);
    utf16.push_back('\0');
  }
  WriteBytes(dir.file("u16.ini"), utf16);
  EXPECT_EQ(IniFile::Load(dir.file("u16.ini")).readInt("play", "Speed", 100), 70);
  WriteBytes(dir.file("u8.ini"), "\xEF\xBB\xBF[ana]\nChasenPath=茶筌\n");
  EXPECT_EQ(IniFile::Load(dir.file("u8.ini")).readString("ana", "ChasenPath", ""), "茶筌");
  // Only the file's own mark is dropped: a second one is text and stays through every reading.
  WriteBytes(dir.file("two-marks.ini"), "\xEF\xBB\xBF\xEF\xBB\xBF[ana]\r\nChasenPath=x\r\n");
  const std::string twoMarks = IniFile::Load(dir.file("two-marks.ini")).text();
  EXPECT_EQ(twoMarks, "\xEF\xBB\xBF[ana]\r\nChasenPath=x\r\n");
  EXPECT_EQ(IniFile::Parse(twoMarks).text(), twoMarks);
  // A directory in place of the file reads as empty and cannot be written.
  std::filesystem::create_directory(dir.file("d.ini"));
  EXPECT_FALSE(IniFile::Load(dir.file("d.ini")).has("play", "Speed"));
  EXPECT_THROW(ini.Save(dir.file("d.ini")), FileError);
}

}  // namespace
}  // namespace scriv
