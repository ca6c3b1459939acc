// Scrivlog: records, replays and analyses the traffic of a captioning team. No arguments.
#include <QDir>
#include <QMessageBox>
#include <exception>

#include "adapters/app_paths.h"
#include "adapters/qt_prompt.h"
#include "app/scriv_application.h"
#include "ui/Scriv_main.h"
#include "ui/Scriv_windows.h"

int main(int argc, char** argv) {
  // The start folder and the data folder are fixed before anything else runs.
  const scriv::AppPaths paths = scriv::AppPaths::FromEnvironment();
  scriv::ScrivApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Scrivlog2"));
  app.setQuitOnLastWindowClosed(false);
  try {
    scriv::QtPrompt prompt;
    ScrivWindows windows(prompt, paths);
    prompt.setParent(windows.Form1.get());
    QObject::connect(windows.Form1.get(), &TForm1::closed, &app, &QApplication::quit);
    windows.Form1->show();
    return app.exec();
  } catch (const std::exception& e) {
    QMessageBox::critical(nullptr, QStringLiteral("Scrivlog2"), QString::fromUtf8(e.what()));
  } catch (...) {
    QMessageBox::critical(nullptr, QStringLiteral("Scrivlog2"), QString());
  }
  return 1;
}
