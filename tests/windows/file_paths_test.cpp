// Files under Japanese folder names, and the documents folder, on Windows.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/atomic_file.h"
#include "core/data_folder.h"
#include "core/mecab_reading.h"
#include "core/sys_io.h"
#include "tests/support/temp_dir.h"

namespace scriv {
namespace {

TEST(WindowsPaths, JapaneseFolderAndFileNamesSaveReplaceAndRead) {
  test::TempDir tmp;
  const std::string folder = PathToUtf8(tmp.path()) + "/字幕の記録";
  ASSERT_TRUE(std::filesystem::create_directory(PathFromUtf8(folder)));
  const std::string file = folder + "/研修１.cap";
  const std::string bytes("\x93\xFA\x96\x7B\r\n\0end", 9);
  WriteFileAtomically(file, bytes);
  EXPECT_EQ(ReadWholeFile(file), bytes);
  WriteFileAtomically(file, "second");  // replaces the file, as rename does on Linux
  EXPECT_EQ(ReadWholeFile(file), "second");
  // The wide-character name on disk is the UTF-8 name's.
  EXPECT_TRUE(std::filesystem::exists(tmp.path() / L"字幕の記録" / L"研修１.cap"));
  std::size_t entries = 0;
  for (auto& e : std::filesystem::directory_iterator(PathFromUtf8(folder))) {
    EXPECT_EQ(PathToUtf8(e.path().filename()), "研修１.cap");
    ++entries;
  }
  EXPECT_EQ(entries, 1u);  // no temporary file left behind
}

TEST(WindowsPaths, DocumentsFolderComesFromTheShell) {
  const std::string documents = DocumentsFolder();
  ASSERT_FALSE(documents.empty());
  EXPECT_TRUE(std::filesystem::is_directory(PathFromUtf8(documents))) << documents;
  EXPECT_EQ(documents.find('\\'), std::string::npos) << documents;
}

// Wine has no Japanese input method: readings are empty, as the recorder and the analysis allow.
TEST(WindowsReadings, WithoutTheInputMethodReadingsAreEmpty) {
  if (ReadingAvailable()) GTEST_SKIP() << "a Japanese input method is installed";
  EXPECT_EQ(GetReading("日本語"), "");
}

}  // namespace
}  // namespace scriv
