#pragma once
// A start folder and a home with a documents folder of its own for each test, and the whole
// set of windows started in them as the program starts.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "adapters/app_paths.h"
#include "tests/support/scripted_prompt.h"
#include "ui/Scriv_main.h"
#include "ui/Scriv_windows.h"

class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmp_.isValid());
    root_ = tmp_.path().toStdString();
    start_ = root_ + "/start";
    home_ = root_ + "/home";
    std::filesystem::create_directories(start_);
    std::filesystem::create_directories(home_ + "/Documents");
    oldHome_ = qgetenv("HOME");
    qputenv("HOME", QByteArray::fromStdString(home_));
    qunsetenv("XDG_CONFIG_HOME");
    oldCwd_ = QDir::currentPath();
    QDir::setCurrent(QString::fromStdString(start_));
  }
  void TearDown() override {
    windows_.reset();
    QDir::setCurrent(oldCwd_);
    qputenv("HOME", oldHome_);
  }

  // Creates every window, shows the main window and runs the settings step.
  TForm1& Start() {
    windows_.reset();
    prompt_.clear();
    windows_ = std::make_unique<ScrivWindows>(prompt_, scriv::AppPaths::FromEnvironment());
    windows_->Form1->show();
    windows_->Form1->LoadiniTimer();
    return *windows_->Form1;
  }
  // Closes the main window the way the user does; returns whether it closed.
  bool Close() { return windows_->Form1->close(); }

  std::string IniPath() const { return start_ + "/Scrivlog.ini"; }
  void WriteIni(const std::string& text) { std::ofstream(IniPath(), std::ios::binary) << text; }
  static std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
  }

  QTemporaryDir tmp_;
  std::string root_, start_, home_;
  QByteArray oldHome_;
  QString oldCwd_;
  scriv::test::ScriptedPrompt prompt_;
  std::unique_ptr<ScrivWindows> windows_;
};
