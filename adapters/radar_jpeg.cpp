#include "adapters/radar_jpeg.h"

#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>

#include <stdexcept>

#include "adapters/radar_chart.h"

namespace scriv {

namespace {

// Text needs a GUI application; a program without one (the command-line tool) gets an
// offscreen one the first time a picture is drawn.
void EnsureGuiApplication() {
  if (QCoreApplication::instance()) return;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "scrivlog-cli";
  static char* argv[] = {name, nullptr};
  static QGuiApplication app(argc, argv);
}

}  // namespace

void QtRadarPictures::SaveMemberJpeg(const AnalysisEngine& engine, int row,
                                     const std::string& path) {
  EnsureGuiApplication();
  // The analysis window's radar geometry, one member alone (the HTML report's picture).
  const QImage image =
      radar::MemberImage(engine, row, engine.options().overCharLine, QSize(400, 400));
  QImageWriter writer(QString::fromStdString(path), "jpeg");
  writer.setQuality(100);
  writer.setProgressiveScanWrite(true);
  if (!writer.write(image))
    throw std::runtime_error(path + ": " + writer.errorString().toStdString());
}

namespace {
struct Registrar {
  Registrar() {
    static QtRadarPictures pictures;
    SetLinkedRadarPictures(&pictures);
  }
} const kRegistrar;
}  // namespace

}  // namespace scriv
