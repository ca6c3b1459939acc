#pragma once
// The application object. An exception that escapes an event handler is written to the system
// error log, with its type, message and stack, and the program goes on with the next event.
#include <QApplication>
#include <memory>
#include <string>

#include "adapters/error_log_switch.h"
#include "core/exception_reporter.h"

namespace scriv {

class ScrivApplication : public QApplication, public ErrorLogSwitch {
  Q_OBJECT
 public:
  ScrivApplication(int& argc, char** argv);
  ~ScrivApplication() override;

  // Where reports go; also points the fatal-signal handlers there.
  void setErrorLogPath(const std::string& path) override;
  const std::string& errorLogPath() const { return errorLogPath_; }
  void setReporting(bool on) override { reporting_ = on; }
  bool reporting() const { return reporting_; }
  int reportedCount() const { return reported_; }
  // Qt's Japanese translations were found and installed.
  bool japaneseQtTexts() const { return japaneseQt_; }

  bool notify(QObject* receiver, QEvent* event) override;

 private:
  void Report(QObject* receiver, QEvent* event);

  std::string errorLogPath_;
  std::unique_ptr<crash::FileErrorReporter> threadReporter_;
  bool reporting_ = false;
  int reported_ = 0;
  bool japaneseQt_ = false;
};

}  // namespace scriv
