#pragma once
// The application object's reporting of exceptions that escape an event handler, as the main
// window switches it: pointed at the system error log and turned on when the window is created,
// turned off when it goes. The application object of the shell (app/scriv_application.h)
// implements it; the windows reach it through OfApplication() and never include the shell.
#include <string>

namespace scriv {

class ErrorLogSwitch {
 public:
  virtual ~ErrorLogSwitch() = default;

  // Where reports go; also points the fatal-signal handlers there.
  virtual void setErrorLogPath(const std::string& path) = 0;
  virtual void setReporting(bool on) = 0;

  // The running application object's switch, or nullptr when the application has none.
  static ErrorLogSwitch* OfApplication();
};

}  // namespace scriv
