// The parts of the application layer that need no window.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "adapters/app_paths.h"
#include "adapters/settings_table.h"
#include "app/scriv_application.h"
#include "core/exception_reporter.h"

namespace {

TEST(AppPaths, DataFolderFollowsTheDocumentsFolder) {
  QTemporaryDir tmp;
  const std::string root = tmp.path().toStdString();
  std::filesystem::create_directories(root + "/docs");
  struct Case {
    const char* name;
    std::string docs;
    std::string data;
  };
  for (const Case& c : {Case{"documents", root + "/docs", root + "/docs/Scrivlog"},
                        Case{"again, folder present", root + "/docs", root + "/docs/Scrivlog"},
                        Case{"no documents folder", "", root},
                        Case{"documents folder missing", root + "/nowhere", root}}) {
    SCOPED_TRACE(c.name);
    const scriv::AppPaths p = scriv::AppPaths::Resolve(root, c.docs);
    EXPECT_EQ(p.startFolder, root);
    EXPECT_EQ(p.dataFolder, c.data);
    EXPECT_EQ(p.sysErrorLog, c.data + "/Scrivlog_SysError.Log");
    EXPECT_TRUE(std::filesystem::is_directory(p.dataFolder));
  }
  EXPECT_FALSE(std::filesystem::exists(root + "/nowhere"));
}

// Qt's own texts are Japanese whatever language the system is set to: the standard buttons
// of every message box, and the labels and buttons of the file dialogs.
TEST(QtTexts, StandardButtonsAndFileDialogsAreJapanese) {
  auto* app = qobject_cast<scriv::ScrivApplication*>(QCoreApplication::instance());
  ASSERT_NE(app, nullptr);
  ASSERT_TRUE(app->japaneseQtTexts());
  EXPECT_TRUE(QCoreApplication::testAttribute(Qt::AA_DontUseNativeDialogs));
  QMessageBox box(QMessageBox::Question, QStringLiteral("c"), QStringLiteral("t"),
                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Ok | QMessageBox::Cancel);
  const std::pair<QMessageBox::StandardButton, const char*> buttons[] = {
      {QMessageBox::Yes, "はい(&Y)"},
      {QMessageBox::No, "いいえ(&N)"},
      {QMessageBox::Ok, "OK"},
      {QMessageBox::Cancel, "キャンセル"}};
  for (const auto& [which, text] : buttons)
    EXPECT_EQ(box.button(which)->text().toStdString(), text);

  for (const auto mode : {QFileDialog::AcceptOpen, QFileDialog::AcceptSave}) {
    QFileDialog dialog(nullptr, QStringLiteral("c"));
    dialog.setAcceptMode(mode);
    auto* lookIn = dialog.findChild<QLabel*>(QStringLiteral("lookInLabel"));
    ASSERT_NE(lookIn, nullptr);
    EXPECT_EQ(lookIn->text().toStdString(), "アドレス:");
    auto* box = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->button(QDialogButtonBox::Cancel)->text().toStdString(), "キャンセル");
    const bool open = mode == QFileDialog::AcceptOpen;
    QAbstractButton* accept = box->button(open ? QDialogButtonBox::Open : QDialogButtonBox::Save);
    ASSERT_NE(accept, nullptr);
    EXPECT_EQ(accept->text().toStdString(), open ? "開く(&O)" : "保存(&S)");
  }
  EXPECT_EQ(
      QCoreApplication::translate("QFileDialog", "%1 already exists.\nDo you want to replace it?")
          .toStdString(),
      "%1 は既に存在します。\n置き換えますか?");
}

TEST(ExceptionReporter, ReportHoldsTypeMessageAndDemangledStack) {
  scriv::crash::ExceptionInfo info;
  std::string stack;
  try {
    throw std::out_of_range("index 7");
  } catch (...) {
    info = scriv::crash::DescribeCurrentException();
    stack = scriv::crash::CaptureStackTrace();
  }
  EXPECT_EQ(info.type, "std::out_of_range");
  EXPECT_EQ(info.message, "index 7");
  // The test binary exports its symbols: its frames are named and demangled.
  EXPECT_NE(stack.find("(testing::Test::Run()+0x"), std::string::npos) << stack;

  try {
    throw 42;
  } catch (...) {
    info = scriv::crash::DescribeCurrentException();
  }
  EXPECT_EQ(info.type, "int");
  EXPECT_EQ(info.message, "");

  const std::string report = scriv::crash::FormatExceptionReport(0, {"T", "m"}, "here", "  #1 f\n");
  EXPECT_NE(report.find("Exception: T\nMessage: m\nWhere: here\nStack:\n  #1 f\n"),
            std::string::npos);
  EXPECT_EQ(scriv::crash::DemangleFrame("./a.out(_ZN5scriv3fooEv+0x1f) [0x1234]"),
            "./a.out(scriv::foo()+0x1f) [0x1234]");
  EXPECT_EQ(scriv::crash::DemangleFrame("./a.out(+0x1f) [0x1234]"), "./a.out(+0x1f) [0x1234]");
}

TEST(ExceptionReporter, AppendKeepsEarlierReportsAndFailsQuietly) {
  QTemporaryDir tmp;
  const std::string path = tmp.path().toStdString() + "/log";
  EXPECT_TRUE(scriv::crash::AppendReport(path, "one\n"));
  EXPECT_TRUE(scriv::crash::AppendReport(path, "two\n"));
  std::ifstream f(path);
  std::stringstream ss;
  ss << f.rdbuf();
  EXPECT_EQ(ss.str(), "one\ntwo\n");
  EXPECT_FALSE(scriv::crash::AppendReport(tmp.path().toStdString() + "/no/such/dir/log", "x"));
}

TEST(ExceptionReporter, FatalSignalWritesStackThenEndsTheProcess) {
  QTemporaryDir tmp;
  const std::string path = tmp.path().toStdString() + "/fatal.log";
  EXPECT_EXIT(
      {
        scriv::crash::InstallFatalSignalHandlers(path);
        std::raise(SIGFPE);
      },
      ::testing::KilledBySignal(SIGFPE), "");
  std::ifstream f(path);
  std::stringstream ss;
  ss << f.rdbuf();
  EXPECT_NE(ss.str().find("Fatal signal 8\nStack:\n"), std::string::npos) << ss.str();
}

// A worker thread's exception and std::terminate are written to the system error log, whose
// folder is made when the first report comes.
TEST(ExceptionReporter, ThreadExceptionsAndTerminateAreWrittenToTheLog) {
  QTemporaryDir tmp;
  const std::string path = tmp.path().toStdString() + "/Scrivlog/Scrivlog_SysError.Log";
  auto read = [&] {
    std::ifstream f(path);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
  };
  {
    scriv::crash::FileErrorReporter reporter(path);
    scriv::SetErrorReporter(&reporter);
    bool stopped = false;
    std::thread([&] {
      scriv::RunGuarded(
          "worker thread", [] { throw std::runtime_error("thread failed"); },
          [&] { stopped = true; });
    }).join();
    scriv::SetErrorReporter(nullptr);
    EXPECT_TRUE(stopped);
  }
  const std::string threadReport = read();
  EXPECT_NE(
      threadReport.find(
          "Exception: std::runtime_error\nMessage: thread failed\nWhere: worker thread\nStack:\n"),
      std::string::npos)
      << threadReport;

  EXPECT_EXIT(
      {
        scriv::crash::InstallTerminateHandler(path);
        std::thread([] { throw std::logic_error("nobody caught it"); }).join();
      },
      ::testing::KilledBySignal(SIGABRT), "");
  const std::string all = read();
  EXPECT_EQ(all.rfind(threadReport, 0), 0u);
  EXPECT_NE(all.find("Exception: std::logic_error\nMessage: nobody caught it\nWhere: "
                     "std::terminate\nStack:\n"),
            std::string::npos)
      << all;
  EXPECT_EQ(all.find("Fatal signal"), std::string::npos);  // one report, not two
}

TEST(SettingsTable, ListCountIsBoundedAndNegativeCountGivesAnEmptyList) {
  for (const auto& [count, expected] :
       {std::pair{"-3", 0}, std::pair{"2147483647", scriv::SettingsTable::kMaxListEntries}}) {
    scriv::SettingsTable t;
    std::vector<std::string> got{"old"};
    t.addList(
        "main", "FilterCount", "FilterIP_%03d", [] { return std::vector<std::string>{}; },
        [&](std::vector<std::string> v) { got = std::move(v); });
    t.Load(scriv::IniFile::Parse(std::string("[main]\nFilterCount=") + count +
                                 "\nFilterIP_000=1.2.3.4\n"));
    EXPECT_EQ(static_cast<int>(got.size()), expected) << count;
  }
}

}  // namespace
