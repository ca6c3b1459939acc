#include "app/scriv_application.h"

#include <QEvent>
#include <QMetaEnum>
#include <clocale>
#include <ctime>

#include "app/translations.h"
#include "core/exception_reporter.h"

namespace scriv {

ScrivApplication::ScrivApplication(int& argc, char** argv) : QApplication(argc, argv) {
  // Qt's own dialogs, in Japanese: a desktop's native dialogs would speak the system's language.
  setAttribute(Qt::AA_DontUseNativeDialogs);
  japaneseQt_ = InstallJapaneseQtTranslations(*this);
  // QApplication sets the C library's locale from the environment; numbers in files, on the
  // wire and in the analysis are written with "." whatever the user's language.
  std::setlocale(LC_NUMERIC, "C");
}

void ScrivApplication::setErrorLogPath(const std::string& path) {
  errorLogPath_ = path;
  crash::InstallFatalSignalHandlers(path);
  crash::InstallTerminateHandler(path);
  // Exceptions that end a worker thread's work (capture, listeners, replay sending).
  auto reporter = std::make_unique<crash::FileErrorReporter>(path);
  SetErrorReporter(reporter.get());
  threadReporter_.swap(reporter);
}

ScrivApplication::~ScrivApplication() {
  if (CurrentErrorReporter() == threadReporter_.get()) SetErrorReporter(nullptr);
}

bool ScrivApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    Report(receiver, event);
    return false;
  }
}

void ScrivApplication::Report(QObject* receiver, QEvent* event) {
  ++reported_;
  if (!reporting_ || errorLogPath_.empty()) return;
  try {
    const crash::ExceptionInfo info = crash::DescribeCurrentException();
    std::string where;
    if (receiver) {
      where = receiver->metaObject()->className();
      const QString name = receiver->objectName();
      if (!name.isEmpty()) where += " \"" + name.toStdString() + "\"";
    }
    if (event) {
      const char* type = QMetaEnum::fromType<QEvent::Type>().valueToKey(event->type());
      where += ", event ";
      where += type ? type : std::to_string(static_cast<int>(event->type()));
    }
    crash::AppendReport(errorLogPath_, crash::FormatExceptionReport(std::time(nullptr), info, where,
                                                                    crash::CaptureStackTrace(1)));
  } catch (...) {
    // Reporting must never take the program down.
  }
}

}  // namespace scriv
